#include "web/transfer_rules.hpp"

#include "web/ascii.hpp"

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
    const std::size_t comma = std::min(list.find(','), list.size());
    const std::string_view coding = trimmed(list.substr(0, comma));
    if (!coding.empty() && !equals_ignoring_case(coding, "identity")) return true;
    list.remove_prefix(std::min(comma + 1, list.size()));
  }
  return false;
}

}  // namespace

bool has_content_coding(std::string_view header_block) {
  const std::vector<std::string_view> lines = split_lines(header_block);
  for (std::size_t i = 1; i < lines.size(); ++i) {  // the status line names no header
    const std::string_view line = lines[i];
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    if (!equals_ignoring_case(trimmed(line.substr(0, colon)), kName)) continue;
    if (names_a_coding(line.substr(colon + 1))) return true;
  }
  return false;
}
