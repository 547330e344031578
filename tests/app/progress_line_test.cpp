// The progress lines of the command line.
#include <gtest/gtest.h>

#include <string>

#include "app/cli/progress_line.hpp"

namespace {

TEST(ByteCount, SwitchesUnitAtEach1024) {
  const struct {
    long long bytes;
    std::string text;
  } cases[] = {
      {0, "0 B"},           {1023, "1023 B"},           {1024, "1.0 KiB"},
      {96632, "94.4 KiB"},  {1048575, "1024.0 KiB"},    {1048576, "1.0 MiB"},
      {1610612736, "1.5 GiB"}, {68719476736, "64.0 GiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(byte_count(c.bytes), c.text);
  }
}

TEST(ClockTime, MinutesAndSecondsThenHours) {
  const struct {
    double seconds;
    std::string text;
  } cases[] = {
      {-3, "0:00"}, {0, "0:00"},       {0.4, "0:00"},       {0.5, "0:01"},
      {59.4, "0:59"}, {61, "1:01"},    {3599, "59:59"},     {3600, "1:00:00"},
      {3725, "1:02:05"}, {360000, "100:00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(clock_time(c.seconds), c.text);
  }
}

TEST(ProgressLine, ShowsCountBytesRateAndTimeLeft) {
  const struct {
    Progress progress;
    std::string line;
  } cases[] = {
      // Nothing measured yet: no rate, no time left.
      {{0, 6, 0, 0}, "a.ts  0/6  0 B  -  - left"},
      {{0, 6, 0, 2.5}, "a.ts  0/6  0 B  -  - left"},
      {{1, 6, 100, 0}, "a.ts  1/6  100 B  -  - left"},
      // Two of six in 4 s: 2 s a segment, 8 s for the four left.
      {{2, 6, 20480, 4}, "a.ts  2/6  20.0 KiB  5.0 KiB/s  0:08 left"},
      {{6, 6, 96632, 2}, "a.ts  6/6  94.4 KiB  47.2 KiB/s  0:00 left"},
      {{1, 10000, 188, 0.1}, "a.ts  1/10000  188 B  1.8 KiB/s  16:40 left"},
      {{3, 4, 300, 2}, "a.ts  3/4  300 B  150 B/s  0:01 left"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(progress_line("a.ts", c.progress), c.line);
  }
}

TEST(FinishedLine, SaysWhatCameInWhatTime) {
  EXPECT_EQ(finished_line("運河東岸的雨夜錦書.ts", {6, 6, 96632, 1.2}),
            "運河東岸的雨夜錦書.ts: 6/6 segments, 94.4 KiB in 0:01");
  EXPECT_EQ(finished_line(".ts", {0, 0, 0, 0}), ".ts: 0/0 segments, 0 B in 0:00");
}

// A failed segment is not counted as come, on a terminal and in a pipe alike.
TEST(FinishedLine, CountsWhatCameAndWhatFailed) {
  EXPECT_EQ(finished_line("缺失的分段.ts", {6, 6, 80488, 0.2, 1}),
            "缺失的分段.ts: 5/6 segments, 1 failed, 78.6 KiB in 0:00");
  EXPECT_EQ(finished_line("a.ts", {6, 6, 0, 0, 6}), "a.ts: 0/6 segments, 6 failed, 0 B in 0:00");
  EXPECT_EQ(progress_line("a.ts", {6, 6, 80488, 2, 1}),
            "a.ts  5/6  1 failed  78.6 KiB  39.3 KiB/s  0:00 left");
  EXPECT_EQ(progress_line("a.ts", {3, 6, 300, 3, 2}), "a.ts  1/6  2 failed  300 B  100 B/s  0:03 left");
}

// A segment waiting for another try: the terminal's line ends with the wait; elsewhere a
// line of its own says which segment failed, why, and the wait.
TEST(RetryWait, ShownOnTheLineAndInALineOfItsOwn) {
  const struct {
    Progress progress;
    std::string progress_line;
    std::string retry_line;
  } cases[] = {
      {{2, 6, 20480, 4, 0, 1, 2, 4, 503, false},
       "a.ts  2/6  20.0 KiB  5.0 KiB/s  0:08 left  retry 1 of 2 in 4 s",
       "a.ts: segment 3 of 6 failed (HTTP 503), retry 1 of 2 in 4 s"},
      {{0, 6, 0, 0, 0, 3, 3, 0, 0, false}, "a.ts  0/6  0 B  -  - left  retry 3 of 3 in 0 s",
       "a.ts: segment 1 of 6 failed (no answer), retry 3 of 3 in 0 s"},
      // A cut body says so, whatever its status; failed ones still count.
      {{5, 6, 300, 3, 1, 2, 100, 30, 200, true},
       "a.ts  4/6  1 failed  300 B  100 B/s  0:01 left  retry 2 of 100 in 30 s",
       "a.ts: segment 6 of 6 failed (cut short), retry 2 of 100 in 30 s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.retry_line);
    EXPECT_EQ(progress_line("a.ts", c.progress), c.progress_line);
    EXPECT_EQ(retry_line("a.ts", c.progress), c.retry_line);
  }
}

TEST(DisplayColumns, CountsWideCharactersTwice) {
  const struct {
    std::string text;
    int columns;
  } cases[] = {
      {"", 0},         {"abc", 3},          {"運河", 4},          {"a（b）", 6},
      {"é", 1},        {"😀", 1},           {"\xff", 1},          {"運河東岸的雨夜錦書.ts", 21},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(display_columns(c.text), c.columns);
  }
}

TEST(Redraw, ReturnsToTheLineStartAndBlanksWhatIsLeftOver) {
  EXPECT_EQ(redraw("abc", 0), "\rabc");
  EXPECT_EQ(redraw("abc", 3), "\rabc");
  EXPECT_EQ(redraw("abc", 6), "\rabc   ");
  EXPECT_EQ(redraw("運河", 6), "\r運河  ");
}

}  // namespace
