// Texts at the program's edges: code page 936 inside, UTF-16 for the window systems and
// Windows paths, UTF-8 for POSIX paths. Built over multibyte_to_wide / wide_to_multibyte,
// so both builds share them.
#pragma once

#include <string>
#include <string_view>

#include "text/text.hpp"

// The text's UTF-16 units, without a closing zero unit; empty for the empty Text.
[[nodiscard]] std::u16string cp936_to_utf16(const Text& text);

// Reads `units` up to its first zero unit (or its end). A character code page 936 lacks
// becomes "?", one per UTF-16 unit (so "??" for a surrogate pair).
[[nodiscard]] Text utf16_to_cp936(std::u16string_view units);

// The text in UTF-8; empty for the empty Text.
[[nodiscard]] std::string cp936_to_utf8(const Text& text);

// Whether `text` is well-formed UTF-8 (no stray, overlong or surrogate sequence, nothing
// past U+10FFFF); true for the empty text.
[[nodiscard]] bool is_utf8_text(std::string_view text);
