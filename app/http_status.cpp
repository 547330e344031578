/*
 * Reads an HTTP answer's raw header block: the status code from its first line, and the
 * Content-Length value from the first line whose name matches in any letter case. The block is
 * split on "\r\n" into lines.
 */
#include "app/http_status.hpp"

#include <charconv>
#include <string_view>

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only `text` is lowered, so `prefix` must already be lowercase.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (lower(text[i]) != prefix[i]) return false;
  }
  return true;
}

// Strips only spaces, not tabs.
std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

int response_status(const Text& raw_headers) {
  const std::string_view block = raw_headers.view();
  const std::string_view line = block.substr(0, block.find("\r\n"));
  if (!line.starts_with("HTTP/")) return -1;
  const std::size_t space = line.find(' ');
  // Example: "HTTP/1.1 200 OK" has its space at 8 and is long enough for three digits. Those are
  // "200", followed by a space, so the result is 200; "HTTP/1.1 2000" gives -1.
  if (space == std::string_view::npos || line.size() < space + 4) return -1;
  const std::string_view code = line.substr(space + 1, 3);
  for (char c : code) {
    if (!is_digit(c)) return -1;
  }
  if (line.size() > space + 4 && line[space + 4] != ' ') return -1;
  return (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
}

long long content_length(const Text& raw_headers) {
  constexpr std::string_view kName = "content-length:";
  std::string_view rest = raw_headers.view();
  while (!rest.empty()) {
    const std::size_t end = rest.find("\r\n");
    const std::string_view line = rest.substr(0, end);
    // A last line without "\r\n" is still examined.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
    if (!starts_with_ignoring_case(line, kName)) continue;
    const std::string_view value = trim_blanks(line.substr(kName.size()));
    long long length = -1;
    const auto [stop, error] = std::from_chars(value.data(), value.data() + value.size(), length);
    // "12x" stops early and an empty value parses nothing, so both give -1.
    if (value.empty() || error != std::errc() || stop != value.data() + value.size()) return -1;
    return length;
  }
  return -1;
}
