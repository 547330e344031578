#include "app/core/file_name.hpp"

#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "text/char_walk.hpp"
#include "text/codepage.hpp"

namespace {

constexpr int kMaxNameBytes = 255;  // of the name on disk, in UTF-8

using text_walk::char_size;
using text_walk::is_lead;

bool is_forbidden(char byte) {
  return static_cast<unsigned char>(byte) < 0x20 || std::strchr("\\/:*?\"<>|", byte) != nullptr;
}

// Whether the bytes at `i` are one two-byte character as code page 936 reads them when the
// name is converted for the file system: a lead byte 0x81-0xFE and a trail byte 0x40-0xFE
// other than 0x7F. There 0x80 and 0xFF are characters of one byte, and a lead byte without
// a trail byte leaves the byte after it to be read on its own.
bool is_double_byte_char(std::string_view name, std::size_t i) {
  if (i + 1 >= name.size()) return false;
  const auto lead = static_cast<unsigned char>(name[i]);
  const auto trail = static_cast<unsigned char>(name[i + 1]);
  return lead >= 0x81 && lead <= 0xFE && trail >= 0x40 && trail <= 0xFE && trail != 0x7F;
}

// Keeps whole two-byte characters, their trail bytes 0x5C and 0x7C included; every other
// byte of 0x80 or above would be read differently by the program and by the file system,
// so it becomes "_" like a forbidden byte. The name is then ASCII and whole characters.
std::string replace_forbidden(std::string_view title) {
  std::string name(title);
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (is_double_byte_char(name, i)) {
      ++i;
    } else if (is_lead(name[i]) || is_forbidden(name[i])) {
      name[i] = '_';
    }
  }
  return name;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != b[i]) return false;
  }
  return true;
}

// Windows takes such a name as a device when it is the part before the first ".",
// trailing blanks aside.
bool is_reserved_device_name(std::string_view name) {
  static constexpr std::array<std::string_view, 22> kReserved = {
      "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
      "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
  std::string_view base = name.substr(0, name.find('.'));
  while (base.ends_with(' ')) base.remove_suffix(1);
  for (std::string_view reserved : kReserved) {
    if (equals_ignoring_case(base, reserved)) return true;
  }
  return false;
}

// Bytes that one code page 936 character takes in UTF-8.
int utf8_size(std::string_view character) {
  if (character.size() == 1 && !is_lead(character[0])) return 1;
  const Bytes wide = multibyte_to_wide(Text(character), 936);
  int size = 0;
  for (std::size_t i = 0; i + 1 < wide.size(); i += 2) {
    const unsigned unit = static_cast<unsigned char>(wide.data()[i]) |
                          static_cast<unsigned char>(wide.data()[i + 1]) << 8;
    if (unit == 0) break;
    size += unit < 0x80 ? 1 : unit < 0x800 ? 2 : (unit >= 0xD800 && unit <= 0xDFFF) ? 2 : 3;
  }
  return size;
}

// The longest run of whole characters from the start whose UTF-8 form fits in `limit`.
std::string cut_to_fit(const std::string& stem, int limit) {
  std::size_t end = 0;
  int used = 0;
  while (end < stem.size()) {
    const std::size_t size = char_size(stem, end);
    used += utf8_size(std::string_view(stem).substr(end, size));
    if (used > limit) break;
    end += size;
  }
  return stem.substr(0, end);
}

}  // namespace

std::string_view extension_of(SoundFormat format) {
  return format == SoundFormat::m4a ? ".m4a" : ".ts";
}

Text output_file_name(const Text& title, SoundFormat format) {
  const std::string_view extension = extension_of(format);
  const int kStemLimit = kMaxNameBytes - static_cast<int>(extension.size());
  std::string stem = cut_to_fit(replace_forbidden(title.view()), kStemLimit);
  // Checked after the cut, which can leave a device name ("CON", blanks) of a longer title;
  // the "_" in front can't make one, so cutting again to make room for it is safe.
  if (is_reserved_device_name(stem)) stem = cut_to_fit("_" + stem, kStemLimit);
  return Text(stem + std::string(extension));
}
