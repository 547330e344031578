// A request's header text as the exchange carries it: a list of lines, and back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "web/ascii.hpp"

// The header text cut at each "\r\n": joined_lines gives the text back (a final "\r\n"
// leaves an empty last line). Empty text has no lines.
[[nodiscard]] inline std::vector<std::string> header_lines(std::string_view text) {
  std::vector<std::string> lines;
  for (const std::string_view line : split_lines(text)) lines.emplace_back(line);
  if (text.ends_with("\r\n")) lines.emplace_back();
  return lines;
}

// The lines joined by "\r\n" into one header text; empty for no lines.
[[nodiscard]] inline std::string joined_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += "\r\n";
    text += lines[i];
  }
  return text;
}
