// Every routine takes any bytes: random texts over the whole byte range, with the bytes
// the rules treat specially made frequent. Run under the sanitizers this finds any read
// out of bounds; here it checks what must hold for every input.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "text/codepage.hpp"
#include "text/extract.hpp"
#include "text/text.hpp"

namespace {

// Seeded with the fixed value 7, so every run draws the same inputs and a failure, printed by
// SCOPED_TRACE, comes back on a rerun.
class AnyBytes {
 public:
  // A Text: no zero byte.
  std::string text(int max_length) { return bytes(max_length, 1); }
  // The length is uniform in 0..max_length; each byte is drawn from kSpecial half the time, else
  // uniform in lowest..255, and kSpecial holds no zero, so text() never yields one.
  std::string bytes(int max_length, int lowest = 0) {
    static const unsigned char kSpecial[] = {' ', 0xA1, 0xA3, 0xB0, 'A', 'a', 0x80, 0xFF,
                                             0xC3, 0xE4, 0xED, 0xF0, '-', '7', '[', ']'};
    std::string out(pick(0, max_length), ' ');
    for (char& c : out)
      c = static_cast<char>(pick(0, 1) ? kSpecial[pick(0, 15)] : pick(lowest, 255));
    return out;
  }
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

 private:
  std::mt19937 random_{7};
};

bool holds_zero(const Text& text) { return text.str().find('\0') != std::string::npos; }

}  // namespace

TEST(AnyBytes, TextRoutinesKeepTheirShape) {
  AnyBytes any;
  for (int round = 0; round < 5000; ++round) {
    const Text t(any.text(40));
    SCOPED_TRACE(testing::PrintToString(t.str()));
    const Text trimmed = trim_both_ends(t);
    // Trimming only removes from the ends, so the result must still occur inside t.
    EXPECT_NE(t.str().find(trimmed.str()), std::string::npos);
    EXPECT_LE(text_length(remove_all_spaces(t)), text_length(t));
    EXPECT_EQ(text_length(to_lower_case(t)), text_length(t));
    (void)to_int(t);
    const Text sought(any.text(3));
    // Start positions run from -2 to 42, past both ends of a text of at most 40 bytes.
    const int found = find_text(t, sought, any.pick(-2, 42), any.pick(0, 1) == 1);
    // Positions are 1-based; -1 means not found.
    EXPECT_TRUE(found == -1 || (found >= 1 && found <= text_length(t)));
    const int last = find_text_reverse(t, sought, any.pick(-2, 42));
    EXPECT_TRUE(last == -1 || (last >= 1 && last <= text_length(t)));
    EXPECT_FALSE(holds_zero(replace_subtext(t, sought, any.text(3))));
    for (const Text& part : split_text(t, sought)) EXPECT_LE(text_length(part), text_length(t));
  }
}

TEST(AnyBytes, ExtractionEndsOnEveryInput) {
  AnyBytes any;
  for (int round = 0; round < 5000; ++round) {
    const Text t(any.text(60)), left(any.text(2)), right(any.text(2));
    SCOPED_TRACE(testing::PrintToString(t.str()) + " between " +
                 testing::PrintToString(left.str()) + " and " +
                 testing::PrintToString(right.str()));
    EXPECT_LE(text_length(text_between(t, left, right, any.pick(-1, 61))), text_length(t));
    // items starts with one entry, yet count must equal its size afterwards, so collecting
    // replaces the list's contents rather than appending.
    TextList items = {"old"};
    CollectOptions options;
    options.match_case = any.pick(0, 1) == 1;
    options.max_length = any.pick(0, 3);
    options.start_position = any.pick(-1, 61);
    const int count = collect_all_between(t, left, right, items, options);
    EXPECT_EQ(count, list_size(items));
    EXPECT_LE(count, text_length(t));
  }
}

TEST(AnyBytes, ConversionsTakeAnyBytes) {
  AnyBytes any;
  // 0 is the locale's character set, which the ICU test pins down.
  const int code_pages[] = {65001, 936, 0};
  for (int round = 0; round < 3000; ++round) {
    const Text t(any.text(40));
    const Bytes wide(any.bytes(40));
    SCOPED_TRACE(testing::PrintToString(t.str()) + " / " + testing::PrintToString(wide.str()));
    EXPECT_FALSE(holds_zero(utf8_to_gbk(t)));
    for (int code_page : code_pages) {
      const Bytes units = multibyte_to_wide(t, code_page);
      // Whole UTF-16 units, and a zero unit at the end whenever anything came out.
      EXPECT_EQ(units.size() % 2, 0u);
      if (!units.empty()) {
        EXPECT_EQ(units.str().substr(units.size() - 2), std::string(2, '\0'));
      }
      EXPECT_FALSE(holds_zero(wide_to_multibyte(wide, code_page)));
    }
  }
}
