// find_text, find_text_reverse and split_text over any bytes.
// Input: text, sought (also the separator), options: [0] start, [1] bit 0 ignore_case,
// bit 1 start given to find_text_reverse.
#include <algorithm>
#include <optional>

#include "tests/fuzz/fuzz_support.hpp"
#include "text/text.hpp"

namespace {

using fuzz::require;

// The first match at a character start of the walk from `first` (0-based), or npos.
std::size_t first_match(std::string_view text, std::string_view sought, std::size_t first,
                        bool ignore_case) {
  // The walk begins at `first` itself, so character starts are counted from the start position and
  // not from byte 0.
  for (std::size_t at : fuzz::char_starts(text, first))
    if (fuzz::holds_at(text, at, sought, ignore_case)) return at;
  return std::string_view::npos;
}

void check_find(const Text& text, const Text& sought, int start, bool ignore_case) {
  const int found = find_text(text, sought, start, ignore_case);
  const int first = std::max(start, 1);
  // Starts of 0 or below count as 1, so only a start past the last byte is out of range; with "ab"
  // and start 3, first is 3 and nothing may be found.
  if (first > text.size()) return require(found == -1, "find_text: start past the end finds nothing");
  // Once the start lies inside the text, an empty sought text is expected at 1 whatever that start
  // is.
  if (sought.empty()) return require(found == 1, "find_text: the empty text is found at 1");
  if (found == -1) {
    require(first_match(text.view(), sought.view(), first - 1, ignore_case) == std::string_view::npos,
            "find_text: -1 only when no character start holds the text");
    return;
  }
  require(found >= first && found + sought.size() - 1 <= text.size(),
          "find_text: the hit lies inside the text, at or after the start");
  // Positions are 1-based here and 0-based in the helpers; with "\x81AB" and start 2, the walk
  // from byte 1 gives starts 1 and 2, so a hit 3 (byte 2) passes.
  require(fuzz::is_char_start(text.view(), first - 1, found - 1),
          "find_text: the hit is at a character start");
  require(fuzz::holds_at(text.view(), found - 1, sought.view(), ignore_case),
          "find_text: the text at the hit is the sought text");
  // A plain scan of every character start must agree that no earlier one matches.
  require(first_match(text.view(), sought.view(), first - 1, ignore_case) ==
              static_cast<std::size_t>(found - 1),
          "find_text: the hit is the first one");
}

void check_find_reverse(const Text& text, const Text& sought, std::optional<int> start) {
  const int found = find_text_reverse(text, sought, start);
  // With no start the whole text is searched; otherwise a hit must end by byte start - 1, clamped
  // to the text. With "abab", "ab" and start 4, limit is 3, so only the hit at byte 0 fits and 1
  // is expected.
  const int limit = std::clamp(start ? *start - 1 : text.size(), 0, text.size());
  if (sought.empty())
    return require(found == (limit > 0 ? 1 : -1), "find_text_reverse: the empty text");
  std::optional<std::size_t> last;
  // This walk always begins at byte 0 and compares case-sensitively.
  for (std::size_t at : fuzz::char_starts(text.view())) {
    if (at + sought.size() <= static_cast<std::size_t>(limit) &&
        fuzz::holds_at(text.view(), at, sought.view(), false))
      last = at;
  }
  require(found == (last ? static_cast<int>(*last) + 1 : -1),
          "find_text_reverse: the last hit at a character start that ends before start");
}

void check_split(const Text& text, const Text& separator) {
  const TextList parts = split_text(text, separator);
  if (text.empty()) return require(list_size(parts) == 0, "split_text: the empty text has no part");
  if (separator.empty())
    return require(parts == TextList{text}, "split_text: no separator gives the whole text");
  require(list_size(parts) > 0, "split_text: a text has a part");
  std::string joined;
  for (int i = 1; i <= list_size(parts); ++i) {
    const Text& part = list_item(parts, i);
    if (i > 1) joined += separator.str();
    joined += part.str();
    require(find_text(part, separator) == -1, "split_text: no part holds the separator");
  }
  // A text ending in the separator may drop that last one: "a,b," split on "," may give a and b.
  require(joined == text.str() || joined + separator.str() == text.str(),
          "split_text: the parts joined by the separator give the text back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Fields fields(data, size);
  const Text text = fields.text();
  const Text sought = fields.text();
  const int start = fields.number(0);
  const bool ignore_case = fields.flag(1, 0);
  // Option byte 1 bit 1 decides whether the reverse search gets the same start or none.
  const std::optional<int> reverse_start =
      fields.flag(1, 1) ? std::optional<int>(start) : std::nullopt;

  check_find(text, sought, start, ignore_case);
  // A second pass with start 0 always covers the search from the first byte.
  check_find(text, sought, 0, ignore_case);
  check_find_reverse(text, sought, reverse_start);
  check_split(text, sought);
  return 0;
}
