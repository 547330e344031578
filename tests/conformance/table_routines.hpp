// Routines the case tables call that the program itself has no use for: small makers and
// comparisons of Text and Bytes, kept with the tests.
#pragma once

#include "text/text.hpp"

[[nodiscard]] Bytes bytes_left(const Bytes& bytes, long long n);  // first max(0, min(n, length))
[[nodiscard]] Text char_from_code(int code);  // the low 8 bits as one byte; 0: the empty Text
[[nodiscard]] Text blank_text(int n);         // n spaces; empty when n <= 0
[[nodiscard]] Bytes blank_bytes(int n);       // n zero bytes; empty when n <= 0
[[nodiscard]] bool compare_bytes(const Bytes& a, const Bytes& b);  // true when equal
[[nodiscard]] int bitwise_or(int a, int b);
