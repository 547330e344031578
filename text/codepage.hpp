// Code-page conversion through UTF-16.
//
// Code pages are Windows numbers: 65001 UTF-8, 936 simplified Chinese, 0 the system's
// ANSI code page. On Linux, 0 is the character set of the current locale
// (nl_langinfo(CODESET)); a program that wants its environment's must call
// setlocale(LC_CTYPE, "") itself, else it is the C locale's ASCII.
#pragma once

#include <optional>

#include "text/text.hpp"

// UTF-16LE units with one closing zero unit; empty when the conversion produced nothing.
// code_page left out means 65001; given as 0 it means the ANSI code page.
[[nodiscard]] Bytes multibyte_to_wide(const Text& text, std::optional<int> code_page = {});

// Reads `wide_text` up to its first zero unit (or its end). Characters the code page
// lacks become "?", one per UTF-16 unit. Empty Bytes give the empty Text.
[[nodiscard]] Text wide_to_multibyte(const Bytes& wide_text, int code_page = 0);

// UTF-8 to code page 936.
[[nodiscard]] Text utf8_to_gbk(const Text& text);
