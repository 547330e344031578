// The name under which a download is saved.
#pragma once

#include <string_view>

#include "text/text.hpp"

// How a sound is saved: its segments joined as they came, or their audio in an M4A file.
enum class SoundFormat { ts, m4a };

// The file name extension of `format`: ".ts" or ".m4a".
[[nodiscard]] std::string_view extension_of(SoundFormat format);

// The title followed by the extension of `format` (".ts" unless told), made safe for a file name on every platform:
// - \ / : * ? " < > | and the bytes 0x01-0x1F become "_" (at character starts only, so a
//   trail byte 0x5C or 0x7C stays with its character);
// - so does every byte of 0x80 or above that is not part of a two-byte character as the
//   file system reads code page 936 (lead 0x81-0xFE, trail 0x40-0xFE but 0x7F): 0x80, 0xFF,
//   a lead byte at the end or before a byte that is no trail byte; else the bytes 80 5C
//   would reach the file system as a euro sign and a separator;
// - the title is cut at a character boundary so that the name's UTF-8 form, which bounds
//   its UTF-16 form too, is at most 255 bytes;
// - a reserved device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, any case) before the first
//   "." and any blanks of the cut name gets "_" in front (the last character giving way
//   when the name is full).
// An empty title gives the extension alone (".ts").
[[nodiscard]] Text output_file_name(const Text& title, SoundFormat format = SoundFormat::ts);
