// The ICU side of the conversion seam: the platform calls as the portable code relies on
// them, and code page 0 following the locale's character set.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "text/codepage.hpp"
#include "text/codepage_platform.hpp"

// A null buffer of size 0 asks for the size including the terminator: "ab" is 2 units plus 1 = 3,
// and one GBK character is 2 bytes plus 1 = 3.
TEST(CodePageIcu, SizeQueryCountsTheTerminator) {
  EXPECT_EQ(platform_multibyte_to_wide(65001, "ab", nullptr, 0), 3);
  EXPECT_EQ(platform_multibyte_to_wide(65001, "", nullptr, 0), 1);
  EXPECT_EQ(platform_wide_to_multibyte(936, u"\u4e2d", nullptr, 0), 3);
  EXPECT_EQ(platform_wide_to_multibyte(936, u"", nullptr, 0), 1);
}

TEST(CodePageIcu, NullSourceOrUnknownCodePageFails) {
  EXPECT_EQ(platform_multibyte_to_wide(65001, nullptr, nullptr, 0), 0);
  EXPECT_EQ(platform_wide_to_multibyte(936, nullptr, nullptr, 0), 0);
  EXPECT_EQ(platform_multibyte_to_wide(4242, "a", nullptr, 0), 0);
  EXPECT_EQ(platform_wide_to_multibyte(4242, u"a", nullptr, 0), 0);
}

// "ab" needs 3 units, so a 2-unit buffer fails with 0; for the narrow side 2 bytes fail and 3 give
// D6 D0 and the zero.
TEST(CodePageIcu, ConversionFailsWhenTheTerminatorHasNoRoom) {
  char16_t wide[2] = {u'#', u'#'};
  EXPECT_EQ(platform_multibyte_to_wide(65001, "ab", wide, 2), 0);
  char narrow[3] = {'#', '#', '#'};
  EXPECT_EQ(platform_wide_to_multibyte(936, u"\u4e2d", narrow, 2), 0);
  EXPECT_EQ(platform_wide_to_multibyte(936, u"\u4e2d", narrow, 3), 3);
  EXPECT_EQ(std::string(narrow, 3), std::string("\xD6\xD0\0", 3));
}

TEST(CodePageIcu, CodePageZeroIsTheLocaleCharacterSet) {
  // The LC_CTYPE locale is saved and put back at the end, since it is process-wide.
  const std::string saved = std::setlocale(LC_CTYPE, nullptr);
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  EXPECT_EQ(multibyte_to_wide("\xC3\xA9", 0).str(), std::string("\xE9\0\0\0", 4));
  EXPECT_EQ(wide_to_multibyte(Bytes(std::string("\xE9\0\0\0", 4)), 0), Text("\xC3\xA9"));
  ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);  // ASCII
  // Under the ASCII "C" locale the é has no byte, so it comes out as '?'.
  EXPECT_EQ(wide_to_multibyte(Bytes(std::string("A\0\xE9\0\0\0", 6)), 0), Text("A?"));
  std::setlocale(LC_CTYPE, saved.c_str());
}
