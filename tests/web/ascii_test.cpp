// The ASCII helpers the wire code shares: case folding that leaves bytes from 0x80 alone,
// and line splitting.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "web/ascii.hpp"

namespace {

TEST(Ascii, FoldsTheCaseOfAsciiLettersOnly) {
  EXPECT_EQ(to_ascii_lower("Other.TEST:80/A"), "other.test:80/a");
  EXPECT_EQ(to_ascii_lower("\xC0\xD6\xD0\xDE"), "\xC0\xD6\xD0\xDE");  // bytes from 0x80 stay
  EXPECT_TRUE(equals_ignoring_case("Set-COOKIE", "set-cookie"));
  EXPECT_FALSE(equals_ignoring_case("\xC0", "\xE0"));  // one case in Latin-1, two bytes here
  EXPECT_FALSE(equals_ignoring_case("Cookie", "Cookie2"));
  EXPECT_FALSE(equals_ignoring_case("[", "{"));  // 0x5B and 0x7B differ by the case bit only
  EXPECT_TRUE(starts_with_ignoring_case("HTTPS://h", "https://"));
  EXPECT_FALSE(starts_with_ignoring_case("http:", "https://"));
  EXPECT_TRUE(starts_with_ignoring_case("anything", ""));
}

TEST(Ascii, SplitsLinesAtEachBreak) {
  using Lines = std::vector<std::string_view>;
  struct Case {
    std::string_view text;
    LineBreaks breaks;
    Lines lines;
  };
  const Case cases[] = {
      {"", LineBreaks::crlf, {}},
      {"a", LineBreaks::crlf, {"a"}},
      {"a\r\nb", LineBreaks::crlf, {"a", "b"}},
      {"a\r\n", LineBreaks::crlf, {"a"}},  // no line after a final break
      {"\r\n\r\na", LineBreaks::crlf, {"", "", "a"}},
      {"a\nb\rc", LineBreaks::crlf, {"a\nb\rc"}},  // a lone "\n" or "\r" is no break here
      {"a\r\nb", LineBreaks::cr_or_lf, {"a", "", "b"}},
      {"a\nb\rc\n", LineBreaks::cr_or_lf, {"a", "b", "c"}},
      {"\n", LineBreaks::cr_or_lf, {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(split_lines(c.text, c.breaks), c.lines);
  }
  EXPECT_EQ(first_line("HTTP/1.1 200 OK\r\nA: b"), "HTTP/1.1 200 OK");
  EXPECT_EQ(first_line("no break"), "no break");
}

}  // namespace
