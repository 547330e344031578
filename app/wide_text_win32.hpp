// Texts across the W entry points: code page 936 inside, UTF-16 in wchar_t outside,
// whatever the system's ANSI code page. Win32 code only.
#pragma once

#include <string>
#include <string_view>

#include "text/text.hpp"
#include "text/cp936_unicode.hpp"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "a Windows wchar_t is one UTF-16 unit");

// Empty for the empty Text.
inline std::wstring cp936_to_wide(const Text& text) {
  const std::u16string units = cp936_to_utf16(text);
  return std::wstring(units.begin(), units.end());
}

// Up to the first zero unit; characters code page 936 lacks become "?".
inline Text wide_to_cp936(std::wstring_view wide) {
  return utf16_to_cp936(std::u16string(wide.begin(), wide.end()));
}
