// The code-page conversions on Windows: Kernel32's own, called with flags 0, the source
// up to and with its terminator, and no default character of ours, so that unmappable
// characters become the code page's "?" (or its best-fit look-alike).
#include <windows.h>

#include "text/codepage_platform.hpp"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 units are wchar_t on Windows");

int platform_multibyte_to_wide(unsigned code_page, const char* source, char16_t* out,
                               int out_units) {
  return MultiByteToWideChar(code_page, 0, source, -1, reinterpret_cast<wchar_t*>(out),
                             out_units);
}

int platform_wide_to_multibyte(unsigned code_page, const char16_t* source, char* out,
                               int out_bytes) {
  return WideCharToMultiByte(code_page, 0, reinterpret_cast<const wchar_t*>(source), -1, out,
                             out_bytes, nullptr, nullptr);
}
