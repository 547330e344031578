// The pacing of progress values between a worker and the window's thread.
#include <gtest/gtest.h>

#include "app/gui/progress_pacer.hpp"

namespace {

auto set_to(int value) {
  return [value](int& latest) { latest = value; };
}

// A flood of values while the window's thread ticks wakes it once, and each take shows
// only the latest; a tick that finds nothing new stops the ticking, and the next value
// wakes the thread again.
TEST(ProgressPacer, AFloodWakesOnceAndShowsTheLatest) {
  ProgressPacer<int> pacer;
  EXPECT_EQ(pacer.take(), std::nullopt);  // nothing offered yet
  EXPECT_TRUE(pacer.update(set_to(1), false));
  for (int value = 2; value <= 5000; ++value) EXPECT_FALSE(pacer.update(set_to(value), false));
  EXPECT_EQ(pacer.take(), 5000);
  EXPECT_FALSE(pacer.update(set_to(5001), false));  // still ticking
  EXPECT_EQ(pacer.take(), 5001);
  EXPECT_EQ(pacer.take(), std::nullopt);  // quiet: the ticking stops
  EXPECT_TRUE(pacer.update(set_to(5002), false));
  EXPECT_EQ(pacer.take(), 5002);
}

// The start and end of a download wake the window's thread even while it ticks, and each
// is shown in its turn, though the values between give way to the latest.
TEST(ProgressPacer, UrgentValuesWakeAtOnceAndAreEachShown) {
  ProgressPacer<int> pacer;
  EXPECT_TRUE(pacer.update(set_to(0), true));
  EXPECT_FALSE(pacer.update(set_to(1), false));
  EXPECT_FALSE(pacer.update(set_to(2), false));
  EXPECT_TRUE(pacer.update(set_to(6), true));
  EXPECT_EQ(pacer.take(), 0);
  EXPECT_EQ(pacer.take(), 6);
  EXPECT_EQ(pacer.take(), std::nullopt);  // 6 was the latest too: nothing more to show
  EXPECT_TRUE(pacer.update(set_to(0), true));
  EXPECT_FALSE(pacer.update(set_to(3), false));
  EXPECT_EQ(pacer.take(), 0);
  EXPECT_EQ(pacer.take(), 3);
}

}  // namespace
