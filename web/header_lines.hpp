// A request's header text as the exchange carries it: a list of lines, and back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The header text cut at each "\r\n": joined_lines gives the text back (a final "\r\n"
// leaves an empty last line). Empty text has no lines.
[[nodiscard]] inline std::vector<std::string> header_lines(std::string_view text) {
  std::vector<std::string> lines;
  if (text.empty()) return lines;
  for (;;) {
    const std::size_t end = text.find("\r\n");
    lines.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) return lines;
    text.remove_prefix(end + 2);
  }
}

// The lines joined by "\r\n" into one header text; empty for no lines.
[[nodiscard]] inline std::string joined_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) text += (i == 0 ? "" : "\r\n") + lines[i];
  return text;
}
