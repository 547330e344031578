/*
 * Splits an answer's first line into its version and a three-digit status code.
 */
#include "web/status_line.hpp"

#include "web/ascii.hpp"

std::optional<StatusLine> read_status_line(std::string_view block) {
  const std::string_view line = first_line(block);
  constexpr std::string_view kProtocol = "HTTP/";
  if (!line.starts_with(kProtocol)) return std::nullopt;
  const std::size_t blank = line.find(' ');
  // Example: in "HTTP/1.1 200 OK" the blank is at 8, so bytes 9 to 11 hold "200" and byte 12 must
  // be a blank or absent. "HTTP/1.1 2000" therefore fails.
  if (blank == std::string_view::npos || line.size() < blank + 4) return std::nullopt;
  const std::string_view code = line.substr(blank + 1, 3);
  if (!is_ascii_digit(code[0]) || !is_ascii_digit(code[1]) || !is_ascii_digit(code[2]))
    return std::nullopt;
  if (code[0] == '0') return std::nullopt;  // codes run from 100 to 999
  if (line.size() > blank + 4 && line[blank + 4] != ' ') return std::nullopt;
  return StatusLine{line.substr(kProtocol.size(), blank - kProtocol.size()),
                    (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0')};
}
