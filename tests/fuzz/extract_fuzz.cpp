// text_between and collect_all_between over any bytes: each piece stands in the text
// between its delimiters.
// Input: text, left delimiter, right delimiter, prefix, suffix, options: [0] start,
// [1] bit 0 ignore_case, bit 1 match_case, bit 2 keep_left_delimiter,
// bit 3 keep_right_delimiter, [2] max_length.
#include <algorithm>

#include "tests/fuzz/fuzz_support.hpp"
#include "text/extract.hpp"
#include "text/text.hpp"

namespace {

using fuzz::holds_at;
using fuzz::require;

constexpr std::string_view kQuotePlaceholder = "#\xD2\xFD\xBA\xC5";  // "#引号"

// Whether `piece` stands at `at` with `left` ending right before it and `right` starting
// right after it, and no `right` at a character start of the piece before that.
bool between_at(std::string_view text, std::size_t at, std::string_view piece,
                std::string_view left, std::string_view right, bool ignore_case) {
  if (text.substr(at, piece.size()) != piece || at < left.size()) return false;
  if (!holds_at(text, at - left.size(), left, ignore_case)) return false;
  if (!holds_at(text, at + piece.size(), right, ignore_case)) return false;
  for (std::size_t i : fuzz::char_starts(text.substr(0, at + piece.size()), at))
    if (holds_at(text, i, right, ignore_case)) return false;
  return true;
}

void check_text_between(const Text& text, const Text& left, const Text& right, int start,
                        bool ignore_case) {
  const Text piece = text_between(text, left, right, start, ignore_case);
  if (piece.empty()) return;
  const Text l = replace_subtext(left, Text(kQuotePlaceholder), "\"");
  const Text r = replace_subtext(right, Text(kQuotePlaceholder), "\"");
  // An empty left delimiter is found at the first byte whatever the start.
  const std::size_t first = l.empty() ? 0 : std::max(start, 1) - 1;
  bool found = false;
  for (std::size_t at = first + l.size(); !found && at + piece.size() <= text.view().size(); ++at)
    found = between_at(text.view(), at, piece.view(), l.view(), r.view(), ignore_case);
  require(found, "text_between: the piece stands in the text between its delimiters");
}

bool is_blank_byte(char byte) { return byte == ' ' || byte == '\xA1'; }

// Whether `piece` stands at `at`, with only blanks between it and a `left` before it and
// a `right` after it.
bool between_blanks_at(std::string_view text, std::size_t at, std::string_view piece,
                       std::string_view left, std::string_view right, bool ignore_case) {
  if (text.substr(at, piece.size()) != piece) return false;
  bool left_found = false;
  for (std::size_t gap = at;; --gap) {
    if (gap >= left.size() && holds_at(text, gap - left.size(), left, ignore_case)) {
      left_found = true;
      break;
    }
    if (gap == 0 || !is_blank_byte(text[gap - 1])) break;
  }
  if (!left_found) return false;
  for (std::size_t gap = at + piece.size(); gap <= text.size(); ++gap) {
    if (holds_at(text, gap, right, ignore_case)) return true;
    if (gap == text.size() || !is_blank_byte(text[gap])) break;
  }
  return false;
}

// The piece inside an item: the item without its decoration, which must be there.
std::string_view undecorated(std::string_view item, const Text& left, const Text& right,
                             const Text& prefix, const Text& suffix,
                             const CollectOptions& options) {
  auto strip_front = [&item](std::string_view part) {
    require(item.starts_with(part), "collect_all_between: an item starts with its decoration");
    item.remove_prefix(part.size());
  };
  auto strip_back = [&item](std::string_view part) {
    require(item.ends_with(part), "collect_all_between: an item ends with its decoration");
    item.remove_suffix(part.size());
  };
  if (options.keep_left_delimiter) strip_front(left.view());
  if (options.keep_right_delimiter) strip_back(right.view());
  strip_front(prefix.view());
  strip_back(suffix.view());
  return item;
}

void check_collect(const Text& text, const Text& left, const Text& right,
                   const CollectOptions& options) {
  TextList items{"left from before"};
  const int count = collect_all_between(text, left, right, items, options);
  require(count == list_size(items), "collect_all_between: returns the number of items");
  if (left.empty()) return require(count == 0, "collect_all_between: no left delimiter, no item");

  const bool ignore_case = !options.match_case;
  std::size_t from = 0;  // each piece stands after the one before
  for (const Text& item : items) {
    const std::string_view piece =
        undecorated(item.view(), left, right, options.prefix, options.suffix, options);
    require(!piece.empty(), "collect_all_between: no empty piece");
    require(trim_both_ends(Text(piece)).view() == piece, "collect_all_between: pieces are trimmed");
    require(options.max_length == 0 || piece.size() <= static_cast<std::size_t>(options.max_length),
            "collect_all_between: no piece longer than max_length");
    std::size_t at = std::max(options.start_position, 1) - 1;
    at = std::max(at, from);
    while (at + piece.size() <= text.view().size() &&
           !between_blanks_at(text.view(), at, piece, left.view(), right.view(), ignore_case))
      ++at;
    require(at + piece.size() <= text.view().size(),
            "collect_all_between: each piece stands between its delimiters, in text order");
    from = at + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Fields fields(data, size);
  const Text text = fields.text();
  const Text left = fields.text();
  const Text right = fields.text();
  CollectOptions options;
  options.prefix = fields.text();
  options.suffix = fields.text();
  options.start_position = fields.number(0);
  options.match_case = fields.flag(1, 1);
  options.keep_left_delimiter = fields.flag(1, 2);
  options.keep_right_delimiter = fields.flag(1, 3);
  options.max_length = fields.option(2);

  check_text_between(text, left, right, options.start_position, fields.flag(1, 0));
  check_collect(text, left, right, options);
  return 0;
}
