// How PartFile gathers its writes: appended bytes wait in memory until a whole piece can go
// to the file in one write, and a cut back that falls among them needs no system call.
// PartFile writes what waits and truncates what was written through the file primitives.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace part_file {

inline constexpr std::size_t kPiece = std::size_t{1} << 20;  // bytes gathered before a write

// Appends `bytes` to `waiting`, calling `write_waiting()` (which writes what waits and
// empties it) each time a whole piece waits; false as soon as that call fails.
template <class WriteWaiting>
bool gather(std::string& waiting, std::string_view bytes, WriteWaiting&& write_waiting) {
  while (!bytes.empty()) {
    const std::size_t room = kPiece - waiting.size();
    waiting.append(bytes.substr(0, room));
    bytes.remove_prefix(std::min(room, bytes.size()));
    if (waiting.size() == kPiece && !write_waiting()) return false;
  }
  return true;
}

// Keeps the first `size` bytes of a file that holds `written` bytes with `waiting` after
// them. True when `size` falls among the waiting bytes (done); false when it falls in the
// written part: nothing waits any more and the caller truncates the file to `size`.
inline bool cut_waiting(std::string& waiting, long long written, long long size) {
  if (size >= written) {
    waiting.resize(static_cast<std::size_t>(size - written));
    return true;
  }
  waiting.clear();
  return false;
}

}  // namespace part_file
