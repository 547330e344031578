// The one test for an ASCII digit, for every layer above (no locale is asked).
#pragma once

// Whether `c` is one of the ASCII digits 0-9; any other byte, a code page 936 byte
// included, is not.
[[nodiscard]] constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
