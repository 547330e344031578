// The archive: the codes read once, each new one appended as a whole line.
#include "app/core/archive.hpp"

#include <utility>

#include "app/system/appended_file.hpp"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// Control bytes are 0x00 to 0x1F and 0x7F; bytes from 0x80 up pass, so UTF-8 codes are kept.
bool is_archived_code(std::string_view line) {
  if (line.empty() || is_blank(line.front()) || is_blank(line.back())) return false;
  for (const char c : line) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  }
  return true;
}

std::optional<Archive> Archive::open(const std::filesystem::path& path, std::error_code& error) {
  const std::optional<std::string> text = read_appended_file(path, error);
  if (!text) return std::nullopt;
  Archive archive(path);
  std::string_view rest = *text;
  // Only text before a line feed is read, so a last line without one stays in rest and is dropped.
  for (std::size_t end; (end = rest.find('\n')) != std::string_view::npos;) {
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    while (!line.empty() && is_blank(line.front())) line.remove_prefix(1);
    while (!line.empty() && is_blank(line.back())) line.remove_suffix(1);
    // The set keeps one copy of a code found on several lines.
    if (is_archived_code(line)) archive.codes_.emplace(line);
  }
  return archive;
}

bool Archive::holds(const std::string& code) const { return codes_.contains(code); }

std::error_code Archive::record(const std::string& code) {
  if (!is_archived_code(code)) return std::make_error_code(std::errc::invalid_argument);
  // The code goes into the set only after the append succeeded, so holds() never reports a code
  // that is not in the file.
  if (const std::error_code error = append_durably(path_, code + "\n")) return error;
  codes_.insert(code);
  return {};
}
