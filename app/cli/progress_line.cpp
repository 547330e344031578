/*
 * Formats progress text: sizes and times through byte_count() and clock_time(), and the download
 * and conversion lines built from them. It also counts columns for redrawing in place, by decoding
 * UTF-8 and counting two for each wide code point. redraw() pads with blanks to cover a longer
 * line drawn before.
 */
#include "app/cli/progress_line.hpp"

#include <cstdio>

namespace {

std::string with_one_decimal(double value, const char* unit) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f %s", value, unit);
  return text;
}

// The next code point of `utf8` from `i`, which moves past it; a stray byte counts alone.
char32_t next_code_point(std::string_view utf8, std::size_t& i) {
  const auto byte = static_cast<unsigned char>(utf8[i++]);
  // The lead byte gives the number of continuation bytes; for example 0xC3 0xA9 gives 0x03, then
  // 0x03 << 6 | 0x29 = 0xE9. A sequence cut short stops at the end of the text.
  const int trail = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
  char32_t point = trail == 0 ? byte : byte & (0x3F >> trail);
  for (int k = 0; k < trail && i < utf8.size(); ++k, ++i) point = point << 6 | (utf8[i] & 0x3F);
  return point;
}

// The wide ranges that matter here: CJK, kana, Hangul and the full-width forms.
bool is_wide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

}  // namespace

std::string byte_count(long long bytes) {
  constexpr double kKi = 1024;
  // Each unit starts at 1024 of the one below; for example 96666 bytes / 1024 = 94.4 KiB.
  if (bytes < 1024) return std::to_string(bytes) + " B";
  if (bytes < 1024 * 1024) return with_one_decimal(bytes / kKi, "KiB");
  if (bytes < 1024LL * 1024 * 1024) return with_one_decimal(bytes / kKi / kKi, "MiB");
  return with_one_decimal(bytes / kKi / kKi / kKi, "GiB");
}

std::string clock_time(double seconds) {
  // Rounds to the nearest second: 61.6 gives 62, "1:02"; 3725 gives "1:02:05".
  const long long whole = seconds > 0 ? static_cast<long long>(seconds + 0.5) : 0;
  char text[64];
  if (whole < 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                  whole % 60);
  }
  return text;
}

namespace {

// "5/6", the segments that came of those listed, and ", 1 failed" (with `separator`
// before "1 failed") when any failed.
std::string count(const Progress& p, const char* unit, const char* separator) {
  std::string text = std::to_string(p.done - p.failed) + "/" + std::to_string(p.total) + unit;
  if (p.failed > 0) text += separator + std::to_string(p.failed) + " failed";
  return text;
}

// "retry 1 of 2 in 4 s".
std::string retry_wait(const Progress& p) {
  return "retry " + std::to_string(p.retry) + " of " + std::to_string(p.retries) + " in " +
         std::to_string(p.wait_seconds) + " s";
}

// Why the last fetch failed: "no answer", "cut short" or "HTTP 503".
std::string failure_cause(const Progress& p) {
  // Status 0 is checked first, so "cut short" is said only of a fetch that had a status.
  if (p.failed_status == 0) return "no answer";
  if (p.cut) return "cut short";
  return "HTTP " + std::to_string(p.failed_status);
}

}  // namespace

std::string progress_line(std::string_view name, const Progress& p) {
  // Time left scales the time so far by the segments left over those tried: 2 s with 3 of 6 tried
  // gives 2 * 3 / 3 = 2 s, "0:02 left".
  const bool measured = p.done > 0 && p.seconds > 0;
  const std::string rate = measured ? byte_count(static_cast<long long>(p.bytes / p.seconds)) + "/s" : "-";
  const std::string left =
      measured ? clock_time(p.seconds * (p.total - p.done) / p.done) + " left" : "- left";
  return std::string(name) + "  " + count(p, "", "  ") + "  " + byte_count(p.bytes) + "  " +
         rate + "  " + left + (p.retry > 0 ? "  " + retry_wait(p) : "");
}

std::string retry_line(std::string_view name, const Progress& p) {
  return std::string(name) + ": segment " + std::to_string(p.done + 1) + " of " +
         std::to_string(p.total) + " failed (" + failure_cause(p) + "), " + retry_wait(p);
}

std::string finished_line(std::string_view name, const Progress& p) {
  return std::string(name) + ": " + count(p, " segments", ", ") + ", " + byte_count(p.bytes) +
         " in " + clock_time(p.seconds);
}

int display_columns(std::string_view utf8) {
  int columns = 0;
  // Each code point counts once and a stray byte counts alone, so malformed text still gives a
  // width.
  for (std::size_t i = 0; i < utf8.size();) columns += is_wide(next_code_point(utf8, i)) ? 2 : 1;
  return columns;
}

std::string redraw(std::string_view line, int previous_columns) {
  // For example, a 35-column line over a 40-column one adds 5 blanks; a line as wide or wider adds
  // none.
  const int blanks = previous_columns - display_columns(line);
  return "\r" + std::string(line) + std::string(blanks > 0 ? blanks : 0, ' ');
}

std::string conversion_line(std::string_view name, long long done, long long total) {
  std::string line = std::string(name) + "  " + byte_count(done);
  // A total of 0 or less leaves the size out.
  if (total > 0) line += " of " + byte_count(total);
  return line;
}

std::string converted_line(std::string_view name, long long bytes, double seconds) {
  return std::string(name) + ": " + byte_count(bytes) + " in " + clock_time(seconds);
}
