// Texts across the W entry points: code page 936 inside, UTF-16 in wchar_t outside,
// whatever the system's ANSI code page; and UTF-8, the command line's and the messages'
// encoding, to and from UTF-16. Win32 code only.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "text/cp936_unicode.hpp"
#include "text/text.hpp"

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

// Empty for empty text; a byte sequence that isn't UTF-8 becomes U+FFFD.
inline std::wstring utf8_to_wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                       nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
  return wide;
}

// Empty for empty text; a lone surrogate becomes U+FFFD.
inline std::string wide_to_utf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), size,
                      nullptr, nullptr);
  return utf8;
}
