// Inputs of the text benchmarks, made once per size and kept for every run.
#pragma once

#include <cstddef>
#include <string>

// ASCII lines like a web page or a playlist, `size` bytes.
const std::string& ascii_text(std::size_t size);
// Code page 936: two-byte characters with an ASCII byte now and then, `size` bytes.
const std::string& cp936_text(std::size_t size);
// The same characters as cp936_text would hold, in UTF-8, about `size` bytes.
const std::string& utf8_text(std::size_t size);
// An HLS playlist of `segments` segment lines.
const std::string& playlist(int segments);

inline constexpr std::size_t kMiB = 1 << 20;
