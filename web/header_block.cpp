/*
 * Reads a CRLF header block by header name. header_line_named matches the name before a line's
 * first colon, ignoring ASCII case, and header_values and header_value take the text after that
 * colon, trimmed of blanks and tabs. names_location and names_set_cookie instead look for a
 * case-sensitive substring anywhere in a raw line.
 */
#include "web/header_block.hpp"

#include "web/ascii.hpp"

namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

bool header_line_named(std::string_view line, std::string_view name) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  std::string_view own = line.substr(0, colon);
  while (!own.empty() && (own.back() == ' ' || own.back() == '\t')) own.remove_suffix(1);
  return equals_ignoring_case(own, name);
}

std::vector<std::string_view> header_values(std::string_view block, std::string_view name) {
  std::vector<std::string_view> values;
  for (const std::string_view line : split_lines(block)) {
    // The find(':') here always hits, since header_line_named already turned away lines without a
    // colon; "Location : /a " gives "/a".
    if (header_line_named(line, name)) values.push_back(trimmed(line.substr(line.find(':') + 1)));
  }
  return values;
}

std::optional<std::string_view> header_value(std::string_view block, std::string_view name) {
  for (const std::string_view line : split_lines(block)) {
    if (header_line_named(line, name)) return trimmed(line.substr(line.find(':') + 1));
  }
  return std::nullopt;
}

bool names_location(std::string_view line) {
  return line.find("Location:") != std::string_view::npos;
}

bool names_set_cookie(std::string_view line) {
  return line.find("Set-Cookie") != std::string_view::npos;
}
