// The character walk over code page 936, shared by the text routines and by the few
// places elsewhere that step through code page 936 bytes themselves.
//
// A byte below 0x80 is a character by itself; a byte of 0x80 or above leads a two-byte
// character whose trail byte may have any value. A lead byte that is the last byte of
// the text is still a character start: the walk visits it and ends there.
#pragma once

#include <cstddef>
#include <string_view>

namespace text_walk {

inline bool is_lead(char byte) { return static_cast<unsigned char>(byte) >= 0x80; }

// Bytes of the character that starts at `i`: 1, or 2 for a lead byte (1 when it is last).
inline std::size_t char_size(std::string_view bytes, std::size_t i) {
  return is_lead(bytes[i]) && i + 1 < bytes.size() ? 2 : 1;
}

// Answers whether an index is a character start of the walk that begins at `origin`,
// without walking every byte. Queries must come in increasing order, none below origin.
class CharStarts {
 public:
  CharStarts(std::string_view bytes, std::size_t origin) : bytes_(bytes), known_(origin) {}

  bool is_start(std::size_t i) {
    // A byte below 0x80 ends a character, so the byte after it starts one; inside a run of
    // lead-range bytes starts alternate. So count the run back to a known start.
    std::size_t run_start = i;
    while (run_start > known_ && is_lead(bytes_[run_start - 1])) --run_start;
    const bool start = (i - run_start) % 2 == 0;
    known_ = start ? i : i + 1;  // a trail byte is followed by a start
    return start;
  }

 private:
  std::string_view bytes_;
  std::size_t known_;  // a character start at or before the next query
};

}  // namespace text_walk
