// ASCII helpers for std::string_view text on the wire: case folding that touches A-Z and
// a-z only (a byte from 0x80 up, such as a code page 936 trail byte, stays as it is, and
// no locale is asked), line splitting, and the control byte.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "text/ascii_digit.hpp"

// A control character: a byte below 0x20, or 0x7F. None may reach the wire raw, where
// "\r" or "\n" would end a line.
[[nodiscard]] constexpr bool is_control_byte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

// `c` with A-Z made a-z; every other byte as it is.
[[nodiscard]] constexpr char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// `text` with A-Z made a-z.
[[nodiscard]] inline std::string to_ascii_lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return ascii_lower(c); });
  return lower;
}

// Whether `a` and `b` are the same bytes but for the case of ASCII letters.
[[nodiscard]] constexpr bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

// Whether `text` opens with `prefix`, the case of ASCII letters aside.
[[nodiscard]] constexpr bool starts_with_ignoring_case(std::string_view text,
                                                       std::string_view prefix) {
  return equals_ignoring_case(text.substr(0, prefix.size()), prefix);
}

// Where split_lines cuts: at each "\r\n", or at each "\r" and each "\n" alone (so that
// "a\r\nb" gives "a", "" and "b").
enum class LineBreaks { crlf, cr_or_lf };

// The lines of `text`, without their breaks, in order. Empty lines between breaks are
// kept; a break at the very end opens no line after it; empty text has no lines.
[[nodiscard]] inline std::vector<std::string_view> split_lines(
    std::string_view text, LineBreaks breaks = LineBreaks::crlf) {
  const std::size_t break_size = breaks == LineBreaks::crlf ? 2 : 1;
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end =
        std::min(breaks == LineBreaks::crlf ? text.find("\r\n") : text.find_first_of("\r\n"),
                 text.size());
    lines.push_back(text.substr(0, end));
    text.remove_prefix(std::min(end + break_size, text.size()));
  }
  return lines;
}

// The text before the first "\r\n"; all of it when there is none.
[[nodiscard]] constexpr std::string_view first_line(std::string_view text) {
  return text.substr(0, text.find("\r\n"));
}
