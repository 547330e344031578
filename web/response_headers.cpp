#include "web/response_headers.hpp"

#include <charconv>
#include <string_view>

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

Text header_line_value(const Text& line) {
  const int colon = find_text(line, ":");
  if (colon == -1) return "";
  return trim_both_ends(text_right(line, text_length(line) - colon));
}

int response_status(const Text& raw_headers) {
  const std::string_view block = raw_headers.view();
  const std::string_view line = block.substr(0, block.find("\r\n"));
  if (!line.starts_with("HTTP/")) return -1;
  const std::size_t space = line.find(' ');
  if (space == std::string_view::npos || line.size() < space + 4) return -1;
  const std::string_view code = line.substr(space + 1, 3);
  for (char c : code) {
    if (!is_digit(c)) return -1;
  }
  if (code[0] == '0') return -1;  // codes run from 100 to 999
  if (line.size() > space + 4 && line[space + 4] != ' ') return -1;
  return (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
}

long long content_length(const Text& raw_headers) {
  for (const Text& line : split_text(raw_headers, "\r\n")) {
    if (find_text(line, "Content-Length:", 1, true) != 1) continue;
    const Text text = header_line_value(line);
    const std::string_view value = text.view();
    long long length = -1;
    const auto [stop, error] = std::from_chars(value.data(), value.data() + value.size(), length);
    // Digits alone: from_chars would also take a minus sign.
    if (value.empty() || !is_digit(value.front())) return -1;
    if (error != std::errc() || stop != value.data() + value.size()) return -1;
    return length;
  }
  return -1;
}
