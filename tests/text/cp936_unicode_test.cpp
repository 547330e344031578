// The edge conversions over the platform's real code page 936.
#include <gtest/gtest.h>

#include <string>

#include "text/cp936_unicode.hpp"

namespace {

TEST(Utf16Edge, RoundTripsThroughCodePage936) {
  const struct {
    const char* cp936;
    std::u16string utf16;
    std::string utf8;
  } cases[] = {
      {"", u"", ""},
      {"code 1001\r\n", u"code 1001\r\n", "code 1001\r\n"},
      {"\xD6\xD0\xCE\xC4", u"\u4E2D\u6587", "\xE4\xB8\xAD\xE6\x96\x87"},  // 中文
      // 運 ends in the byte 0x5C, which must not turn into a "\".
      {"\xDF\x5C", u"\u904B", "\xE9\x81\x8B"},
      {"\xA1\xA1", u"\u3000", "\xE3\x80\x80"},  // the ideographic space
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cp936);
    EXPECT_EQ(cp936_to_utf16(c.cp936), c.utf16);
    EXPECT_EQ(utf16_to_cp936(c.utf16), Text(c.cp936));
    EXPECT_EQ(cp936_to_utf8(c.cp936), c.utf8);
  }
}

TEST(Utf16Edge, CharactersOutsideCodePage936BecomeOneQuestionMarkPerUnit) {
  EXPECT_EQ(utf16_to_cp936(u"a\u0E01b"), Text("a?b"));           // Thai
  EXPECT_EQ(utf16_to_cp936(u"a\U0001F600b"), Text("a??b"));      // a surrogate pair
}

TEST(Utf16Edge, StopsAtTheFirstZeroUnit) {
  EXPECT_EQ(utf16_to_cp936(std::u16string_view(u"ab\0cd", 5)), Text("ab"));
  EXPECT_EQ(utf16_to_cp936(std::u16string_view(u"\0cd", 3)), Text());
}

}  // namespace
