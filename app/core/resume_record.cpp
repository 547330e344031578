// The resume record's lines: a fixed first line, "code CODE", "segments N", N addresses
// with control bytes and "%" written as %XX, then a decimal count a line.
#include "app/core/resume_record.hpp"

#include <charconv>

namespace {

constexpr std::string_view kFirstLine = "tavro-dl resume record 1";
constexpr std::string_view kHex = "0123456789ABCDEF";

// Control bytes and DEL are escaped so that a line feed inside an address cannot split a record
// line. '%' is escaped so that decoding stays unambiguous.
bool needs_escape(unsigned char c) { return c < 0x20 || c == 0x7F || c == '%'; }

std::string escaped(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (!needs_escape(u)) {
      out += c;
      continue;
    }
    out += '%';
    // The high nibble comes first, in uppercase hex: a line feed (0x0A) becomes "%0A" and '%'
    // (0x25) becomes "%25".
    out += kHex[u >> 4];
    out += kHex[u & 0xF];
  }
  return out;
}

int hex_value(char c) {
  // Only the uppercase digits that escaped writes are accepted, so "%0a" is refused.
  const std::size_t at = kHex.find(c);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

// The bytes an escaped line stands for; nullopt for a line no address was written as.
std::optional<std::string> unescaped(std::string_view line) {
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto u = static_cast<unsigned char>(line[i]);
    if (u != '%') {
      // A raw control byte or DEL can't come out of escaped, so the line is not one this program
      // wrote.
      if (needs_escape(u)) return std::nullopt;
      out += line[i];
      continue;
    }
    // The bounds are checked so that a '%' at the end, or one followed by a single digit, is
    // refused instead of being read past.
    const int high = i + 1 < line.size() ? hex_value(line[i + 1]) : -1;
    const int low = i + 2 < line.size() ? hex_value(line[i + 2]) : -1;
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

// A count of at most 18 decimal digits; nullopt for anything else.
std::optional<long long> count_of(std::string_view line) {
  long long value = 0;
  // At most 18 digits keeps the value below 10^18, well inside long long.
  if (line.empty() || line.size() > 18) return std::nullopt;
  const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), value);
  // from_chars takes a leading '-', so it is refused here. Trailing bytes such as the "x" in "12x"
  // leave end short of the line and are refused too.
  if (error != std::errc() || end != line.data() + line.size() || line.front() == '-')
    return std::nullopt;
  return value;
}

// The ended lines of `text`: a last one without its line feed is left out.
std::vector<std::string_view> ended_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  // For example, "a\nb" yields only "a": the unended "b" is dropped.
  for (std::size_t end; (end = text.find('\n')) != std::string_view::npos;) {
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

std::string resume_record_header(const std::string& code,
                                 const std::vector<std::string>& addresses) {
  std::string text = std::string(kFirstLine) + "\ncode " + escaped(code) + "\nsegments " +
                     std::to_string(addresses.size()) + "\n";
  for (const std::string& address : addresses) text += escaped(address) + "\n";
  return text;
}

std::string resume_record_line(long long bytes) { return std::to_string(bytes) + "\n"; }

std::optional<ResumeRecord> parse_resume_record(std::string_view text) {
  const std::vector<std::string_view> lines = ended_lines(text);
  if (lines.size() < 3 || lines[0] != kFirstLine || !lines[1].starts_with("code ") ||
      !lines[2].starts_with("segments "))
    return std::nullopt;
  ResumeRecord record;
  const std::optional<std::string> code = unescaped(lines[1].substr(5));
  const std::optional<long long> count = count_of(lines[2].substr(9));
  // A count larger than the lines after the header means the header was cut short. The cast is
  // sound because count_of never returns a negative value.
  if (!code || !count || static_cast<unsigned long long>(*count) > lines.size() - 3)
    return std::nullopt;
  record.code = *code;
  const std::size_t first_count = 3 + static_cast<std::size_t>(*count);
  for (std::size_t i = 3; i < first_count; ++i) {
    std::optional<std::string> address = unescaped(lines[i]);
    if (!address) return std::nullopt;
    record.addresses.push_back(std::move(*address));
  }
  // There may be at most one count line for each address; "segments 2" followed by three counts is
  // refused.
  if (lines.size() - first_count > record.addresses.size()) return std::nullopt;
  for (std::size_t i = first_count; i < lines.size(); ++i) {
    const std::optional<long long> bytes = count_of(lines[i]);
    if (!bytes) return std::nullopt;
    record.saved.push_back(*bytes);
  }
  return record;
}
