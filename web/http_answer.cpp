#include "web/http_answer.hpp"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_status_line(std::string_view line) {
  if (line.size() < 12 || line.substr(0, 5) != "HTTP/" || !is_digit(line[5]) || line[6] != '.' ||
      !is_digit(line[7]) || line[8] != ' ') {
    return false;
  }
  const std::string_view code = line.substr(9, 3);
  if (!is_digit(code[0]) || !is_digit(code[1]) || !is_digit(code[2])) return false;
  if (line.size() > 12 && line[12] != ' ') return false;
  return code[0] >= '1' && code[0] <= '5';
}

}  // namespace

bool is_http_answer(std::string_view header_block) {
  const std::size_t end = header_block.find("\r\n");
  if (end == std::string_view::npos || !is_status_line(header_block.substr(0, end))) return false;
  return header_block.substr(0, end + 4) != "HTTP/1.0 200 OK\r\n\r\n";
}
