/*
 * Parses segment paths of exactly the shape segment_path builds with its default extension, and
 * rejects anything else.
 */
#include "tools/sample-service/paths.hpp"

#include <charconv>

namespace sample_service {

std::optional<SegmentAddress> parse_segment_path(std::string_view path) {
  constexpr std::string_view prefix = "/hls/";
  constexpr std::string_view suffix = ".ts";
  if (!path.starts_with(prefix) || !path.ends_with(suffix)) return std::nullopt;
  // Strips both ends, so "/hls/abc/12.ts" leaves "abc/12".
  path = path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
  const std::size_t slash = path.find('/');
  // The code must be non-empty; a code with a further slash, as in "a/b/1", puts "b/1" in digits,
  // which then fails to parse.
  if (slash == 0 || slash == std::string_view::npos) return std::nullopt;
  const std::string_view digits = path.substr(slash + 1);
  // Six digits at most keeps the index under 10^6; "0" alone passes but "07" does not, so each
  // index has a single spelling.
  if (digits.empty() || digits.size() > 6 || (digits.size() > 1 && digits[0] == '0')) {
    return std::nullopt;
  }
  SegmentAddress address{std::string(path.substr(0, slash)), 0};
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), address.index);
  // Rejects signs and stray characters: "1a" stops short of the end, and "-1" fails outright.
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return address;
}

}  // namespace sample_service
