// The searches find character starts without walking every byte. These tests hold them
// against a plain character walk, written as the rules read, over many random texts made
// of bytes that stress the walk: lead bytes, trail bytes that look like ASCII letters,
// blanks and the ideographic space.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "text/text.hpp"

namespace {

// Any byte from 0x80 up counts as the lead of a two-byte character; the reference walk has no
// other rule.
bool lead(char c) { return static_cast<unsigned char>(c) >= 0x80; }

// Every character start of the walk from `first`; a final lone lead byte is one.
std::vector<int> starts(const std::string& t, int first) {
  std::vector<int> out;
  // A lead byte steps two, unless it is the last byte, and then it stands alone; bytes B0 41 B0
  // walked from 0 give starts 0 and 2.
  for (int i = first; i < static_cast<int>(t.size());
       i += lead(t[i]) && i + 1 < static_cast<int>(t.size()) ? 2 : 1)
    out.push_back(i);
  return out;
}

// Only ASCII capitals fold; every other byte, including those from 0x80, compares unchanged.
char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c; }

bool same(const std::string& t, int at, const std::string& s, bool ignore_case) {
  if (at + s.size() > t.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char a = t[at + i], b = s[i];
    if (ignore_case ? fold(a) != fold(b) : a != b) return false;
  }
  return true;
}

// Gives a 1-based position or -1. A start below 1 counts as 1, and a start past the end finds
// nothing. An empty s is otherwise found at 1 whatever the start, so "ab" sought "" from 2 gives
// 1.
int walk_find(const std::string& t, const std::string& s, int start, bool ignore_case) {
  const int first = std::max(start, 1);
  if (first > static_cast<int>(t.size())) return -1;
  if (s.empty()) return 1;
  // The walk pairs bytes from first-1 onward as if a character began there, even when that byte
  // trails a lead in the whole text.
  for (int p : starts(t, first - 1))
    if (same(t, p, s, ignore_case)) return p + 1;
  return -1;
}

int walk_find_reverse(const std::string& t, const std::string& s, std::optional<int> start) {
  const int n = static_cast<int>(t.size());
  // With no start the whole text counts; otherwise a match must end before byte start-1, clamped
  // to 0..n, so start 3 allows matches ending at byte 1.
  const int limit = std::clamp(start ? *start - 1 : n, 0, n);
  // An empty s is found at 1 unless the limit leaves no bytes at all.
  if (s.empty()) return limit > 0 ? 1 : -1;
  int last = -1;
  // The walk always runs from byte 0, whatever the start, and keeps the last start whose match
  // fits under the limit.
  for (int p : starts(t, 0))
    if (p + static_cast<int>(s.size()) <= limit && same(t, p, s, false)) last = p + 1;
  return last;
}

std::string walk_replace(const std::string& t, const std::string& s, const std::string& r) {
  if (t.empty() || s.empty()) return t;
  std::string out;
  std::size_t i = 0;
  while (i < t.size()) {
    // When fewer bytes are left than s needs, the tail is copied as it stands, a final lone lead
    // byte included, unlike the case below.
    if (t.size() - i < s.size()) return out + t.substr(i);
    if (same(t, static_cast<int>(i), s, false)) {
      out += r;
      i += s.size();
    } else if (lead(t[i]) && i + 1 == t.size()) {
      return out;  // a final lone lead byte that does not match is left out
    } else {
      // A non-match copies one whole character, so a match is never tried at a trail byte.
      const std::size_t size = lead(t[i]) ? 2 : 1;
      out += t.substr(i, size);
      i += size;
    }
  }
  return out;
}

std::vector<std::string> walk_split(const std::string& t, const std::string& s) {
  if (t.empty()) return {};
  if (s.empty()) return {t};
  std::vector<std::string> parts;
  std::size_t part = 0, i = 0;
  // The scan stops once s can no longer fit. The rest from `part` becomes the last piece, and a
  // trailing separator leaves no empty final piece, because `part` then equals the size.
  while (i < t.size() && t.size() - i >= s.size()) {
    if (same(t, static_cast<int>(i), s, false)) {
      parts.push_back(t.substr(part, i - part));
      part = i = i + s.size();
    } else {
      // A lead byte at the very end steps past the size, which ends the loop.
      i += lead(t[i]) ? 2 : 1;
    }
  }
  if (part < t.size()) parts.push_back(t.substr(part));
  return parts;
}

class RandomTexts {
 public:
  std::string next(int max_length) {
    // Eight bytes, some ASCII and some from 0x80, so random texts often put a lead byte before a
    // letter or a blank.
    static const char kBytes[] = {'a', 'A', 'b', ' ', '\xB0', '\xA1', '\xC1', 'B'};
    std::string out(std::uniform_int_distribution<int>(0, max_length)(random_), ' ');
    for (char& c : out) c = kBytes[std::uniform_int_distribution<int>(0, 7)(random_)];
    return out;
  }
  int number(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

 private:
  // A fixed seed draws the same texts on every run, so a failing case repeats.
  std::mt19937 random_{20240601};
};

std::vector<std::string> items_of(const TextList& list) {
  std::vector<std::string> out;
  for (const Text& item : list) out.push_back(item.str());
  return out;
}

}  // namespace

TEST(WalkReference, FindTextAgreesWithThePlainWalk) {
  RandomTexts random;
  for (int round = 0; round < 20000; ++round) {
    const std::string t = random.next(24), s = random.next(3);
    // Starts run from one below 0 to two past the end, so the clamping and past-the-end branches
    // are reached.
    const int start = random.number(-1, static_cast<int>(t.size()) + 2);
    const bool ignore_case = random.number(0, 1) == 1;
    SCOPED_TRACE(testing::PrintToString(t) + " sought " + testing::PrintToString(s) +
                 " start " + std::to_string(start) + (ignore_case ? " ignoring case" : ""));
    ASSERT_EQ(find_text(t, s, start, ignore_case), walk_find(t, s, start, ignore_case));
  }
}

TEST(WalkReference, FindTextReverseAgreesWithThePlainWalk) {
  RandomTexts random;
  for (int round = 0; round < 20000; ++round) {
    const std::string t = random.next(24), s = random.next(3);
    const std::optional<int> start =
        random.number(0, 3) == 0 ? std::nullopt
                                 : std::optional<int>(random.number(-1, t.size() + 2));
    SCOPED_TRACE(testing::PrintToString(t) + " sought " + testing::PrintToString(s) +
                 " start " + (start ? std::to_string(*start) : "left out"));
    ASSERT_EQ(find_text_reverse(t, s, start), walk_find_reverse(t, s, start));
  }
}

TEST(WalkReference, ReplaceAndSplitAgreeWithThePlainWalk) {
  RandomTexts random;
  for (int round = 0; round < 20000; ++round) {
    const std::string t = random.next(24), s = random.next(3);
    SCOPED_TRACE(testing::PrintToString(t) + " sought " + testing::PrintToString(s));
    ASSERT_EQ(replace_subtext(t, s, "<>").str(), walk_replace(t, s, "<>"));
    ASSERT_EQ(items_of(split_text(t, s)), walk_split(t, s));
  }
}

TEST(WalkReference, LongRunsOfLeadBytes) {
  // Starts alternate through a run of any length; an ASCII byte resets the pairing.
  const std::string run(4001, '\xB0');
  // 4001 lead bytes pair into 2000 characters, and the last lead takes "A" as its trail, so "A" is
  // never a start. One more lead byte makes "A" a start at byte 4002, position 4003.
  EXPECT_EQ(find_text(run + "A", "A"), -1);
  EXPECT_EQ(find_text(run + "\xB0" "A", "A"), 4003);
  // "x" sits at byte 0. Walking from byte 1 pairs the last lead with "A"; walking from byte 2
  // shifts the pairing by one, so "A" is a start again.
  EXPECT_EQ(find_text("x" + run + "A", "A", 2), -1);
  EXPECT_EQ(find_text("x" + run + "A", "A", 3), 4003);
  // Starts fall on 0, 2 up to 4000, and the last one that fits is byte 4000, position 4001.
  EXPECT_EQ(find_text_reverse(run, "\xB0"), 4001);
}
