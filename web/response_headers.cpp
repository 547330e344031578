/*
 * Reads values out of a raw answer header block. announced_length combines read_status_line, the
 * Transfer-Encoding line and content_length into the number of body bytes to expect.
 */
#include "web/response_headers.hpp"

#include <charconv>
#include <optional>
#include <string_view>

#include "web/ascii.hpp"
#include "web/header_block.hpp"
#include "web/status_line.hpp"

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

std::optional<unsigned long long> announced_length(std::string_view verb, std::string_view block) {
  const std::optional<StatusLine> status = read_status_line(block);
  const int code = status ? status->code : 0;
  // A block without a readable status line counts as code 0 and so as bodiless. A HEAD or 204
  // answer gives 0 even when it carries a Content-Length.
  if (verb == "HEAD" || code < 200 || code == 204 || code == 304) return 0;
  // Any Transfer-Encoding line gives nullopt, whatever Content-Length says.
  if (header_value(block, "Transfer-Encoding")) return std::nullopt;
  const long long length = content_length(Text(block));
  if (length < 0) return std::nullopt;
  return static_cast<unsigned long long>(length);
}
