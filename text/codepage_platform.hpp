// The platform's two conversions, called as MultiByteToWideChar and WideCharToMultiByte
// are: flags 0, source length -1 (up to and with its terminating zero), no default char.
// A null source fails. With out_size 0 they return the size needed, terminator included;
// they return 0 on failure. Implemented once per platform (ICU, Kernel32).
#pragma once

#include <cstdint>

int platform_multibyte_to_wide(unsigned code_page, const char* source, char16_t* out,
                               int out_units);
int platform_wide_to_multibyte(unsigned code_page, const char16_t* source, char* out,
                               int out_bytes);
