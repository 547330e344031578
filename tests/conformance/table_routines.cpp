/*
 * Small routines the case tables call directly: byte prefixes, a one-byte Text from a code, blank
 * Text or Bytes of a given length, byte equality and a bitwise or.
 */
#include "tests/conformance/table_routines.hpp"

#include <algorithm>
#include <string>

Bytes bytes_left(const Bytes& bytes, long long n) {
  if (n <= 0) return {};
  // n is clamped to the size: n of 10 on four bytes gives all four.
  return Bytes(bytes.data(), std::min<unsigned long long>(static_cast<unsigned long long>(n),
                                                          bytes.size()));
}

Text char_from_code(int code) {
  const char byte = static_cast<char>(code & 0xFF);
  return Text(std::string_view(&byte, 1));  // a zero byte gives the empty Text
}

Text blank_text(int n) {
  return n <= 0 ? Text() : Text(std::string(static_cast<std::size_t>(n), ' '));
}

Bytes blank_bytes(int n) {
  Bytes blanks;
  if (n > 0) blanks.resize(static_cast<std::size_t>(n));
  return blanks;
}

bool compare_bytes(const Bytes& a, const Bytes& b) { return a == b; }

int bitwise_or(int a, int b) { return a | b; }
