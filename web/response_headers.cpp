#include "web/response_headers.hpp"

#include <charconv>
#include <optional>
#include <string_view>

#include "web/ascii.hpp"
#include "web/header_block.hpp"

Text header_line_value(const Text& line) {
  const int colon = find_text(line, ":");
  if (colon == -1) return "";
  return trim_both_ends(text_right(line, text_length(line) - colon));
}

long long content_length(const Text& raw_headers) {
  const std::optional<std::string_view> value = header_value(raw_headers.view(), "Content-Length");
  if (!value) return -1;
  long long length = -1;
  const auto [stop, error] = std::from_chars(value->data(), value->data() + value->size(), length);
  // Digits alone: from_chars would also take a minus sign.
  if (value->empty() || !is_ascii_digit(value->front())) return -1;
  if (error != std::errc() || stop != value->data() + value->size()) return -1;
  return length;
}

bool has_content_length(const Text& raw_headers) {
  return header_value(raw_headers.view(), "Content-Length").has_value();
}
