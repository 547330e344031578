// Text, Bytes and TextList: construction, cuts, blanks, case, numbers, joins and lists.
// The searches that step over characters are in search.cpp.
#include "text/text.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "text/ascii_digit.hpp"
#include "text/char_walk.hpp"

using text_walk::char_size;
using text_walk::is_lead;

// ---- Text ------------------------------------------------------------------------------

Text::Text(const char* bytes) : bytes_(bytes ? bytes : "") { check_length(); }

Text::Text(std::string_view bytes) : bytes_(bytes.substr(0, bytes.find('\0'))) {
  check_length();
}

Text::Text(std::string&& bytes) : bytes_(std::move(bytes)) {
  const std::size_t zero = bytes_.find('\0');
  if (zero != std::string::npos) bytes_.resize(zero);
  check_length();
}

void Text::check_length() const {
  if (bytes_.size() <= static_cast<std::size_t>(INT_MAX)) return;
  std::fputs("Text: longer than 2147483647 bytes, beyond what 32-bit positions address\n",
             stderr);
  std::abort();
}

int text_length(const Text& text) { return text.size(); }

// ---- byte-wise cuts ----------------------------------------------------------------------

Text text_left(const Text& text, int n) {
  if (n <= 0) return {};
  return Text(text.view().substr(0, static_cast<std::size_t>(n)));
}

Text text_right(const Text& text, int n) {
  if (n <= 0) return {};
  const std::size_t keep = std::min<std::size_t>(static_cast<std::size_t>(n), text.view().size());
  return Text(text.view().substr(text.view().size() - keep));
}

Text text_mid(const Text& text, int start, int n) {
  if (start < 1 || start > text.size() || n <= 0) return {};
  return Text(text.view().substr(static_cast<std::size_t>(start) - 1, static_cast<std::size_t>(n)));
}

// ---- blanks and case ---------------------------------------------------------------------

namespace {

// Bytes of the blank that starts at `i` (a character start): 1 for a space, 2 for the
// ideographic space A1 A1, 0 for anything else.
std::size_t blank_size(std::string_view t, std::size_t i) {
  if (t[i] == ' ') return 1;
  if (t[i] == '\xA1' && i + 1 < t.size() && t[i + 1] == '\xA1') return 2;
  return 0;
}

bool is_lone_last_lead(std::string_view t, std::size_t i) {
  return i + 1 == t.size() && is_lead(t[i]);
}

}  // namespace

Text trim_both_ends(const Text& text) {
  const std::string_view t = text.view();
  std::size_t begin = 0;
  while (begin < t.size() && blank_size(t, begin) != 0) begin += blank_size(t, begin);

  // Walk the rest, remembering where the current run of blanks began.
  std::size_t end = t.size();
  std::size_t run = std::string_view::npos;
  for (std::size_t i = begin; i < t.size(); i += char_size(t, i)) {
    if (is_lone_last_lead(t, i)) {  // drop it; the blanks before it stay
      run = std::string_view::npos;
      end = i;
      break;
    }
    if (blank_size(t, i) == 0) run = std::string_view::npos;
    else if (run == std::string_view::npos) run = i;
  }
  if (run != std::string_view::npos) end = run;
  return Text(t.substr(begin, end - begin));
}

Text remove_all_spaces(const Text& text) {
  const std::string_view t = text.view();
  std::string out;
  out.reserve(t.size());
  for (std::size_t i = 0; i < t.size(); i += char_size(t, i)) {
    if (blank_size(t, i) != 0 || is_lone_last_lead(t, i)) continue;
    out.append(t, i, char_size(t, i));
  }
  return Text(std::move(out));
}

Text to_lower_case(const Text& text) {
  std::string out = text.str();
  for (std::size_t i = 0; i < out.size(); i += char_size(out, i))
    if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] + 0x20);
  return Text(std::move(out));
}

// ---- to_int ------------------------------------------------------------------------------

namespace {

// Reads the character at `i` as to_int sees it: full-width forms A3 A1..A3 FE as their
// ASCII counterparts, the ideographic space as a space. Sets `size` to its byte count;
// any other two-byte character reads as 0x80, which is neither blank, sign nor digit.
unsigned char read_as_ascii(std::string_view t, std::size_t i, std::size_t& size) {
  size = char_size(t, i);
  const auto lead = static_cast<unsigned char>(t[i]);
  if (size == 1) return is_lead(t[i]) ? 0x80 : lead;
  const auto trail = static_cast<unsigned char>(t[i + 1]);
  if (lead == 0xA3 && trail >= 0xA1 && trail <= 0xFE) return trail - 0x80;
  if (lead == 0xA1 && trail == 0xA1) return ' ';
  return 0x80;
}

}  // namespace

int to_int(const Text& text) {
  const std::string_view t = text.view();
  std::size_t i = 0, size = 0;
  unsigned char c = 0;
  auto next = [&] {
    c = i < t.size() ? read_as_ascii(t, i, size) : 0;
    return c;
  };
  while (next() == ' ' || (c >= 0x09 && c <= 0x0D)) i += size;
  const bool negative = c == '-';
  if (c == '+' || c == '-') i += size;
  std::uint32_t value = 0;  // wraps modulo 2^32, as the number is read in 32 bits
  while (is_ascii_digit(static_cast<char>(next()))) {
    value = value * 10u + (c - '0');
    i += size;
  }
  if (negative) value = 0u - value;
  return static_cast<int>(value);  // modular since C++20
}

// ---- makers, joins and comparisons -------------------------------------------------------

Text concat_text(const Text& a, const Text& b) {
  std::string out;
  out.reserve(a.view().size() + b.view().size());
  out.append(a.view()).append(b.view());
  return Text(std::move(out));
}

Text concat_text(const Text& a, const Text& b, const Text& c) {
  return concat_text(concat_text(a, b), c);
}

Text concat_text(const Text& a, const Text& b, const Text& c, const Text& d) {
  return concat_text(concat_text(a, b, c), d);
}

Text concat_text(Text&& a, const Text& b) {
  a += b;
  return std::move(a);
}

int compare_text(const Text& a, const Text& b) {
  const int order = a.view().compare(b.view());  // unsigned bytes, as char_traits<char> does
  return (order > 0) - (order < 0);
}

long long bytes_length(const Bytes& bytes) { return static_cast<long long>(bytes.size()); }

Bytes concat_bytes(const Bytes& a, const Bytes& b) {
  Bytes out;
  out.reserve(a.size() + b.size());
  out += a;
  out += b;
  return out;
}

Bytes concat_bytes(Bytes&& a, const Bytes& b) {
  a += b;
  return std::move(a);
}

Bytes concat_bytes(Bytes&& a, Bytes&& b) {
  if (a.empty()) return std::move(b);
  a += b;
  return std::move(a);
}

Bytes text_to_bytes(const Text& text) { return Bytes(text.str()); }
Bytes text_to_bytes(const Bytes& bytes) { return bytes; }
Bytes text_to_bytes(Bytes&& bytes) { return std::move(bytes); }

Text bytes_to_text(const Bytes& bytes) { return Text(bytes.view()); }

// ---- lists -------------------------------------------------------------------------------

int list_size(const TextList& list) { return static_cast<int>(list.items_.size()); }

const Text& list_item(const TextList& list, int index) {
  if (index < 1 || index > list_size(list)) {
    std::fprintf(stderr, "list_item: index %d outside the list's 1 to %d\n", index,
                 list_size(list));
    std::abort();
  }
  return list.items_[static_cast<std::size_t>(index) - 1];
}

void list_append(TextList& list, const Text& text) { list.items_.push_back(text); }
