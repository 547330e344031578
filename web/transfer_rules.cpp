/*
 * Tells whether a response header block gives its body a content coding: it skips the status line,
 * then reads each Content-Encoding value as a comma-separated list, trimmed of spaces and tabs,
 * looking for a coding other than identity.
 */
#include "web/transfer_rules.hpp"

#include <algorithm>

#include "web/ascii.hpp"
#include "web/header_block.hpp"

namespace {

constexpr std::string_view kName = "Content-Encoding";

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Whether a comma-separated list of codings names one other than "identity".
bool names_a_coding(std::string_view list) {
  while (!list.empty()) {
    // Without a comma, find gives npos, which min holds to the list's end, so the last coding is
    // taken whole.
    const std::size_t comma = std::min(list.find(','), list.size());
    const std::string_view coding = trimmed(list.substr(0, comma));
    if (!coding.empty() && !equals_ignoring_case(coding, "identity")) return true;
    // After the last coding, comma + 1 would pass the end; min empties the list instead.
    list.remove_prefix(std::min(comma + 1, list.size()));
  }
  return false;
}

}  // namespace

bool has_content_coding(std::string_view header_block) {
  // The status line names no header.
  const std::size_t headers = std::min(header_block.size(), first_line(header_block).size() + 2);
  // The skip is clamped to the block's size, so a one-line block without CRLF leaves an empty
  // rest.
  for (const std::string_view value : header_values(header_block.substr(headers), kName)) {
    if (names_a_coding(value)) return true;
  }
  return false;
}
