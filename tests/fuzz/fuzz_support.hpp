// What the fuzz targets share: reading an input as zero-separated fields, a plain
// character walk to check positions against, and the failure report.
//
// An input is fields separated by zero bytes (a Text never holds one): the texts a target
// needs, in its order, then an options field whose bytes set its numbers and flags. A
// field the input lacks is empty; an option byte it lacks is 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "text/text.hpp"

namespace fuzz {

class Fields {
 public:
  Fields(const std::uint8_t* data, std::size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    for (;;) {
      const std::size_t zero = rest.find('\0');
      fields_.emplace_back(rest.substr(0, zero));
      if (zero == std::string_view::npos) break;
      rest.remove_prefix(zero + 1);
    }
  }

  // The next field as a Text.
  Text text() { return Text(next()); }

  // Byte `index` of the options field, the one after the last field read with text().
  std::uint8_t option(std::size_t index) {
    if (!options_read_) {
      options_ = next();
      options_read_ = true;
    }
    return index < options_.size() ? static_cast<std::uint8_t>(options_[index]) : 0;
  }
  bool flag(std::size_t index, int bit) { return (option(index) >> bit) & 1; }
  // A small signed number: the option byte read as -128..127.
  int number(std::size_t index) { return static_cast<std::int8_t>(option(index)); }

 private:
  std::string_view next() { return read_ < fields_.size() ? fields_[read_++] : ""; }

  std::vector<std::string_view> fields_;
  std::size_t read_ = 0;
  std::string_view options_;
  bool options_read_ = false;
};

// Stops the run with the property that failed; libFuzzer saves the input.
inline void require(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", property);
  std::abort();
}

inline bool is_lead(char byte) { return static_cast<unsigned char>(byte) >= 0x80; }

// Whether byte `i` starts a character of the walk that begins at byte `origin`: a byte
// of 0x80 or above takes the byte after it along. Walks every byte; meant for checks.
inline bool is_char_start(std::string_view bytes, std::size_t origin, std::size_t i) {
  std::size_t at = origin;
  while (at < i) at += is_lead(bytes[at]) ? 2 : 1;
  return at == i;
}

// Byte positions (0-based) of the character starts of the walk from `origin`.
inline std::vector<std::size_t> char_starts(std::string_view bytes, std::size_t origin = 0) {
  std::vector<std::size_t> starts;
  for (std::size_t at = origin; at < bytes.size(); at += is_lead(bytes[at]) ? 2 : 1)
    starts.push_back(at);
  return starts;
}

// Whether `byte` stands at some character start of the walk from the first byte.
inline bool has_at_char_start(std::string_view bytes, char byte) {
  for (std::size_t at : char_starts(bytes))
    if (bytes[at] == byte) return true;
  return false;
}

inline char fold(char byte) { return byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte; }

// Equal byte for byte, or with A-Z folded in every byte when ignore_case.
inline bool same(std::string_view a, std::string_view b, bool ignore_case) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ignore_case ? fold(a[i]) != fold(b[i]) : a[i] != b[i]) return false;
  }
  return true;
}

// Whether `text` holds `sought` at byte `at` (0-based) under the case rule.
inline bool holds_at(std::string_view text, std::size_t at, std::string_view sought,
                     bool ignore_case) {
  return at <= text.size() && text.size() - at >= sought.size() &&
         same(text.substr(at, sought.size()), sought, ignore_case);
}

}  // namespace fuzz
