// Searches that step over two-byte characters: find_text, find_text_reverse,
// replace_subtext and split_text.
#include <cstring>
#include <string>
#include <string_view>

#include "text/char_walk.hpp"
#include "text/text.hpp"

namespace {

using text_walk::CharStarts;
constexpr std::size_t npos = std::string_view::npos;

unsigned char fold(char byte) {
  const auto b = static_cast<unsigned char>(byte);
  return b >= 'A' && b <= 'Z' ? b + 0x20 : b;
}

bool equal_folded(const char* a, const char* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

std::size_t exact_match(std::string_view text, std::string_view sought, std::size_t from) {
#if TEXT_HAVE_MEMMEM
  const void* hit = memmem(text.data() + from, text.size() - from, sought.data(), sought.size());
  return hit ? static_cast<const char*>(hit) - text.data() : npos;
#else
  return text.find(sought, from);
#endif
}

// First index >= from where `sought` (not empty) matches byte for byte, or with A-Z folded
// in both; npos when none. Knows nothing of characters.
std::size_t next_match(std::string_view text, std::string_view sought, std::size_t from,
                       bool ignore_case) {
  const std::size_t m = sought.size();
  if (from > text.size() || text.size() - from < m) return npos;
  if (!ignore_case) return exact_match(text, sought, from);
  const unsigned char first = fold(sought[0]);
  for (std::size_t i = from; i + m <= text.size(); ++i)
    if (fold(text[i]) == first && equal_folded(text.data() + i + 1, sought.data() + 1, m - 1))
      return i;
  return npos;
}

// First match of `sought` (not empty) at a character start of the walk from `origin`.
std::size_t find_from(std::string_view text, std::string_view sought, std::size_t origin,
                      bool ignore_case = false) {
  CharStarts starts(text, origin);
  for (std::size_t c = next_match(text, sought, origin, ignore_case); c != npos;
       c = next_match(text, sought, c + 1, ignore_case))
    if (starts.is_start(c)) return c;
  return npos;
}

// Whether the walk from `origin` reaches the last byte as a lead byte without its trail.
bool walk_ends_on_lone_lead(std::string_view text, std::size_t origin) {
  if (text.empty() || origin >= text.size() || !text_walk::is_lead(text.back())) return false;
  return CharStarts(text, origin).is_start(text.size() - 1);
}

}  // namespace

int find_text(const Text& text, const Text& sought, int start, bool ignore_case) {
  const int first = start < 1 ? 1 : start;
  if (first > text.size()) return -1;
  if (sought.empty()) return 1;
  const std::size_t at = find_from(text.view(), sought.view(), first - 1, ignore_case);
  return at == npos ? -1 : static_cast<int>(at) + 1;
}

int find_text_reverse(const Text& text, const Text& sought, std::optional<int> start,
                      bool ignore_case) {
  const long long n = text.size();
  long long limit = start ? static_cast<long long>(*start) - 1 : n;
  limit = limit < 0 ? 0 : (limit > n ? n : limit);
  if (sought.empty()) return limit > 0 ? 1 : -1;

  // Matches must end by `limit`; starts before it are the same as in the whole text.
  const std::string_view head = text.view().substr(0, static_cast<std::size_t>(limit));
  CharStarts starts(head, 0);
  std::size_t last = npos;
  for (std::size_t c = next_match(head, sought.view(), 0, ignore_case); c != npos;
       c = next_match(head, sought.view(), c + 1, ignore_case))
    if (starts.is_start(c)) last = c;
  return last == npos ? -1 : static_cast<int>(last) + 1;
}

Text replace_subtext(const Text& text, const Text& sought, const Text& replacement) {
  if (text.empty() || sought.empty()) return text;
  const std::string_view t = text.view();
  const std::size_t m = sought.view().size();
  std::string out;
  out.reserve(t.size());
  std::size_t part = 0;  // the walk begins again after each replaced occurrence
  for (std::size_t at; (at = find_from(t, sought.view(), part)) != npos; part = at + m) {
    out.append(t, part, at - part);
    out += replacement.view();
  }
  // A one-byte search reaches a final lone lead byte and, finding no match there, drops it.
  std::size_t end = t.size();
  if (m == 1 && walk_ends_on_lone_lead(t, part)) --end;
  out.append(t, part, end - part);
  return Text(std::move(out));
}

TextList split_text(const Text& text, const Text& separator) {
  if (text.empty()) return {};
  if (separator.empty()) return {text};
  const std::string_view t = text.view();
  TextList parts;
  std::size_t part = 0;
  for (std::size_t at; (at = find_from(t, separator.view(), part)) != npos;
       part = at + separator.view().size())
    list_append(parts, Text(t.substr(part, at - part)));
  if (part < t.size()) list_append(parts, Text(t.substr(part)));  // no empty last part
  return parts;
}
