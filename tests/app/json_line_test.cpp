// One resolved sound as one JSON line.
#include <gtest/gtest.h>

#include <string>

#include "app/cli/json_line.hpp"

namespace {

TEST(JsonString, EscapesWhatJsonForbidsAndKeepsTheRest) {
  const struct {
    std::string text;
    std::string json;
  } cases[] = {
      {"", R"("")"},
      {"1001", R"("1001")"},
      {"a\"b", R"("a\"b")"},
      {R"(..\..\x)", R"("..\\..\\x")"},
      {"a/b", R"("a/b")"},  // a slash may stand as it is
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\x01\x1f", 2), R"("\u0001\u001f")"},
      {"\x7f", "\"\x7f\""},
      {"運河東岸的雨夜錦書", "\"運河東岸的雨夜錦書\""},
      {"（来自@TavroAPP）", "\"（来自@TavroAPP）\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(json_string(c.text), c.json);
  }
}

// The fields go in as code, title, file and segments, and come out in that order, with one newline
// after the closing brace.
TEST(JsonLine, HoldsTheFourFieldsInOrderOnOneLine) {
  EXPECT_EQ(json_line({"1001", "運河東岸的雨夜錦書", "運河東岸的雨夜錦書.ts",
                       {"http://h/hls/1001/0.ts", "http://h/hls/1001/1.ts"}}),
            "{\"code\":\"1001\",\"title\":\"運河東岸的雨夜錦書\",\"file\":\"運河東岸的雨夜錦書.ts\","
            "\"segments\":[\"http://h/hls/1001/0.ts\",\"http://h/hls/1001/1.ts\"]}\n");
}

// An empty title still leaves the extension in the file field.
TEST(JsonLine, NothingResolvedGivesEmptyFields) {
  EXPECT_EQ(json_line({"", "", ".ts", {}}),
            "{\"code\":\"\",\"title\":\"\",\"file\":\".ts\",\"segments\":[]}\n");
}

// The title's newline is written as the two characters \n, so the line's only real newline is its
// last byte.
TEST(JsonLine, ATitleWithQuotesAndBackslashesStaysOnOneLine) {
  const std::string line = json_line({"x", "a\\b\"c\nd", "a_b_c_d.ts", {}});
  EXPECT_EQ(line, "{\"code\":\"x\",\"title\":\"a\\\\b\\\"c\\nd\",\"file\":\"a_b_c_d.ts\","
                  "\"segments\":[]}\n");
  EXPECT_EQ(line.find('\n'), line.size() - 1);
}

}  // namespace
