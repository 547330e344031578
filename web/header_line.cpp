// The value part of one response header line; pure text work, apart from the exchange.
#include "web/web_request.hpp"

Text header_line_value(const Text& line) {
  const int colon = find_text(line, ":");
  if (colon == -1) return "";
  return trim_both_ends(text_right(line, text_length(line) - colon));
}
