/*
 * Decides whether a header block is an HTTP answer. It needs a CRLF, a status line that parses
 * with a "<digit>.<digit>" version and a code below 600, and must not start with "HTTP/1.0 200 OK"
 * followed directly by an empty line.
 */
#include "web/http_answer.hpp"

#include <optional>

#include "web/ascii.hpp"
#include "web/status_line.hpp"

namespace {

// "<digit>.<digit>".
bool is_short_version(std::string_view version) {
  return version.size() == 3 && is_ascii_digit(version[0]) && version[1] == '.' &&
         is_ascii_digit(version[2]);
}

}  // namespace

bool is_http_answer(std::string_view header_block) {
  if (header_block.find("\r\n") == std::string_view::npos) return false;
  const std::optional<StatusLine> status = read_status_line(header_block);
  // Codes of 600 and above belong to no class of answer.
  if (!status || !is_short_version(status->version) || status->code >= 600) return false;
  return header_block.substr(0, first_line(header_block).size() + 4) != "HTTP/1.0 200 OK\r\n\r\n";
}
