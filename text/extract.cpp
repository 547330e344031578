// Cutting pieces out of texts between two delimiters.
#include "text/extract.hpp"

namespace {

// "#引号" in code page 936: in a delimiter of text_between it stands for a double quote.
constexpr char kQuotePlaceholder[] = "#\xD2\xFD\xBA\xC5";

Text with_quotes(const Text& delimiter) {
  return replace_subtext(delimiter, kQuotePlaceholder, "\"");
}

// The item for one trimmed piece: [left] prefix piece suffix [right].
Text decorate(const Text& piece, const Text& left, const Text& right,
              const CollectOptions& options) {
  Text item = options.keep_left_delimiter ? left : Text();
  item += options.prefix;
  item += piece;
  item += options.suffix;
  if (options.keep_right_delimiter) item += right;
  return item;
}

}  // namespace

Text text_between(const Text& text, const Text& left_delimiter, const Text& right_delimiter,
                  int start_position, bool ignore_case) {
  const Text left = with_quotes(left_delimiter);
  const Text right = with_quotes(right_delimiter);
  const int found = find_text(text, left, start_position, ignore_case);
  if (found == -1) return {};
  const int piece = found + text_length(left);  // the right one is sought only after it
  const int end = find_text(text, right, piece, ignore_case);
  if (end == -1) return {};
  return text_mid(text, piece, end - piece);
}

int collect_all_between(const Text& text, const Text& left_delimiter,
                        const Text& right_delimiter, TextList& items,
                        const CollectOptions& options) {
  items = {};
  // An empty left delimiter would be found at the same place on every pass.
  if (left_delimiter.empty()) return 0;
  const bool ignore_case = !options.match_case;
  int position = options.start_position;
  for (;;) {
    const int found = find_text(text, left_delimiter, position, ignore_case);
    if (found == -1) break;
    const int piece_start = found + text_length(left_delimiter);
    const int end = find_text(text, right_delimiter, piece_start, ignore_case);
    if (end == -1) break;
    const Text piece = trim_both_ends(text_mid(text, piece_start, end - piece_start));
    if (piece.empty()) break;
    if (options.max_length != 0 && text_length(piece) > options.max_length) break;
    list_append(items, decorate(piece, left_delimiter, right_delimiter, options));
    position = end;  // the right delimiter may also begin the next left one
  }
  return list_size(items);
}
