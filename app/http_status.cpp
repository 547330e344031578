#include "app/http_status.hpp"

#include <string_view>

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int response_status(const Text& raw_headers) {
  // "HTTP/" version SP three digits, then SP, CR or the end.
  const std::string_view block = raw_headers.view();
  if (!block.starts_with("HTTP/")) return -1;
  const std::size_t space = block.find(' ');
  if (space == std::string_view::npos || block.size() < space + 4) return -1;
  const std::string_view code = block.substr(space + 1, 3);
  for (char c : code) {
    if (!is_digit(c)) return -1;
  }
  if (block.size() > space + 4 && block[space + 4] != ' ' && block[space + 4] != '\r') return -1;
  if (block.substr(0, space).find('\r') != std::string_view::npos) return -1;
  return (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
}
