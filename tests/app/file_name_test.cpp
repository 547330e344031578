// The safe file name of a download, on every platform.
#include <gtest/gtest.h>

#include <string>

#include "app/core/file_name.hpp"
#include "text/codepage.hpp"

namespace {

Text gbk(const char* utf8) { return utf8_to_gbk(utf8); }

int utf8_length(const Text& cp936) {
  return wide_to_multibyte(multibyte_to_wide(cp936, 936), 65001).size();
}

TEST(OutputFileName, ReplacesWhatAFileNameCantHold) {
  const struct {
    Text title;
    Text name;
  } cases[] = {
      {"", ".ts"},
      {"abc", "abc.ts"},
      {"a\\b/c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j.ts"},
      {"..\\..\\up", ".._.._up.ts"},
      {"\x01tab\there\x1f", "_tab_here_.ts"},
      {"x\x7fy", "x\x7fy.ts"},
      // 運 (DF 5C), 東 (96 7C) and 錦 (E5 5C): trail bytes belong to their characters.
      {gbk("運河東岸的雨夜錦書"), concat_text(gbk("運河東岸的雨夜錦書"), ".ts")},
      {concat_text(gbk("運"), "\\"), concat_text(gbk("運"), "_.ts")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title.str());
    EXPECT_EQ(output_file_name(c.title), c.name);
  }
}

// The file system reads the name as code page 936, where 0x80 (the euro sign) and 0xFF
// are one byte and a lead byte needs a trail byte 0x40-0xFE: a byte the program would pair
// with the next must not hand that next byte to the file system on its own.
TEST(OutputFileName, ReplacesBytesThatAreNoWholeCharacterOfTheCodePage) {
  const struct {
    Text title;
    Text name;
  } cases[] = {
      {"\x80\\x", "__x.ts"},  // the euro sign and a backslash
      {"\xFF/x", "__x.ts"},
      {"a\x81/..", "a__...ts"},  // no trail byte: the slash stands alone
      {"\x81:x", "__x.ts"},
      {"\xA1\x7F", "_\x7F.ts"},
      {" a.\xED", " a._.ts"},  // a last lead byte would take the extension's dot
      {"\x81\x40\xFE\xFE\xB0\x80", "\x81\x40\xFE\xFE\xB0\x80.ts"},  // whole characters
      {concat_text("\x80", gbk("運")), concat_text("_", gbk("運"), ".ts")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title.str());
    EXPECT_EQ(output_file_name(c.title), c.name);
  }
}

TEST(OutputFileName, PrefixesReservedDeviceNames) {
  const struct {
    Text title;
    Text name;
  } cases[] = {
      {"CON", "_CON.ts"},          {"con", "_con.ts"},         {"Prn", "_Prn.ts"},
      {"AUX", "_AUX.ts"},          {"nul", "_nul.ts"},         {"COM1", "_COM1.ts"},
      {"com9", "_com9.ts"},        {"LPT1", "_LPT1.ts"},       {"lpt9", "_lpt9.ts"},
      {"NUL.tar", "_NUL.tar.ts"},  {"CONSOLE", "CONSOLE.ts"},  {"COM0", "COM0.ts"},
      {"COM10", "COM10.ts"},       {"LPT", "LPT.ts"},          {"xCON", "xCON.ts"},
      {"CON ", "_CON .ts"},        {"aux  .x", "_aux  .x.ts"}, {".CON", ".CON.ts"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title.str());
    EXPECT_EQ(output_file_name(c.title), c.name);
  }
}

// A long title that names no device can become one once cut to length: "CON", blanks,
// and a last character that the cut drops.
TEST(OutputFileName, PrefixesADeviceNameThatTheCutLeaves) {
  const Text title(std::string("CON") + std::string(300, ' ') + "x");
  EXPECT_EQ(output_file_name(title), Text("_CON" + std::string(248, ' ') + ".ts"));
}

TEST(OutputFileName, CutsLongTitlesAtACharacterBoundaryTo255Utf8Bytes) {
  std::string chinese;  // 3 bytes each in UTF-8, 2 in code page 936
  for (int i = 0; i < 300; ++i) chinese += "长";
  const struct {
    Text title;
    int expected_stem_bytes;  // in code page 936
  } cases[] = {
      {Text(std::string(300, 'a')), 252},
      {Text(std::string(252, 'a')), 252},
      {gbk(chinese.c_str()), 84 * 2},                                   // 84 x 3 = 252
      {concat_text(Text(std::string(251, 'a')), gbk("长")), 251},      // 254 would not fit
      {concat_text(Text(std::string(249, 'a')), gbk("长长")), 249 + 2},  // 252 exactly
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title.size());
    const Text name = output_file_name(c.title);
    EXPECT_EQ(name.size(), c.expected_stem_bytes + 3);
    EXPECT_EQ(name, concat_text(text_left(c.title, c.expected_stem_bytes), ".ts"));
    EXPECT_LE(utf8_length(name), 255);
  }
}

// An M4A file's name keeps the same rules with its longer extension: one byte less of the
// title fits.
TEST(OutputFileName, TheM4aNameFollowsTheSameRules) {
  const struct {
    Text title;
    Text name;
  } cases[] = {
      {"a:b", "a_b.m4a"},
      {"CON", "_CON.m4a"},
      {"", ".m4a"},
      {Text(std::string(300, 'a')), Text(std::string(251, 'a') + ".m4a")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title.str());
    EXPECT_EQ(output_file_name(c.title, SoundFormat::m4a), c.name);
  }
}

}  // namespace
