// output_file_name over any title: the name is one safe file name in the program's
// directory, both as the program walks it and as the platform reads it (code page 936
// converted to UTF-16, as write_file does on Windows and on POSIX).
// Input: the title.
#include <array>
#include <string>

#include "app/core/file_name.hpp"
#include "tests/fuzz/fuzz_support.hpp"
#include "text/codepage.hpp"
#include "text/text.hpp"

namespace {

using fuzz::require;

constexpr std::size_t kMaxNameBytes = 255;
constexpr std::u16string_view kForbidden = u"<>:\"/\\|?*";

std::u16string units_of(const Text& name) {
  const Bytes wide = multibyte_to_wide(name, 936);
  std::u16string units;
  for (std::size_t i = 0; i + 1 < wide.size(); i += 2) {
    const auto unit = static_cast<char16_t>(static_cast<unsigned char>(wide.data()[i]) |
                                            static_cast<unsigned char>(wide.data()[i + 1]) << 8);
    if (unit == 0) break;
    units += unit;
  }
  return units;
}

bool is_forbidden(char16_t unit) { return unit < 0x20 || kForbidden.find(unit) != kForbidden.npos; }

char16_t upper(char16_t unit) { return unit >= u'a' && unit <= u'z' ? unit - u'a' + u'A' : unit; }

// Whether Windows takes the name for a device: the part before the first ".", trailing
// blanks aside, is one of the reserved names in any case (with ¹ ² ³ as digits too).
bool is_device_name(std::u16string_view name) {
  static constexpr std::array<std::u16string_view, 4> kPlain = {u"CON", u"PRN", u"AUX", u"NUL"};
  std::u16string base(name.substr(0, name.find(u'.')));
  while (!base.empty() && base.back() == u' ') base.pop_back();
  for (char16_t& unit : base) unit = upper(unit);
  for (std::u16string_view reserved : kPlain)
    if (base == reserved) return true;
  if (base.size() != 4 || !(base.starts_with(u"COM") || base.starts_with(u"LPT"))) return false;
  const char16_t digit = base[3];
  return (digit >= u'1' && digit <= u'9') || digit == u'\u00B9' || digit == u'\u00B2' ||
         digit == u'\u00B3';
}

// What Windows makes of a name: trailing dots and blanks go.
std::u16string_view windows_stripped(std::u16string_view name) {
  while (!name.empty() && (name.back() == u'.' || name.back() == u' ')) name.remove_suffix(1);
  return name;
}

void check_program_walk(const Text& title, const Text& name) {
  require(name.view().ends_with(".ts"), "output_file_name: the name ends in .ts");
  require(fuzz::is_char_start(name.view(), 0, name.view().size() - 3),
          "output_file_name: .ts stands at a character start");
  require((name == Text(".ts")) == title.empty(), "output_file_name: .ts alone only for no title");
  require(name.view().size() <= kMaxNameBytes, "output_file_name: at most 255 bytes");
  for (std::size_t at : fuzz::char_starts(name.view())) {
    const char byte = name.view()[at];
    require(static_cast<unsigned char>(byte) >= 0x20 &&
                std::string_view("<>:\"/\\|?*").find(byte) == std::string_view::npos,
            "output_file_name: no forbidden byte at a character start");
  }
}

void check_platform_reading(const Text& name) {
  const std::u16string units = units_of(name);
  for (char16_t unit : units)
    require(!is_forbidden(unit), "output_file_name: the platform reads no forbidden character");
  require(windows_stripped(units).ends_with(u".ts"),
          "output_file_name: the platform reads a name ending in .ts");
  require(!is_device_name(units), "output_file_name: no device name");
  require(units.size() <= kMaxNameBytes, "output_file_name: at most 255 UTF-16 units");
  const Text utf8 = wide_to_multibyte(multibyte_to_wide(name, 936), 65001);
  require(utf8.view().size() <= kMaxNameBytes, "output_file_name: at most 255 bytes in UTF-8");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Fields fields(data, size);
  const Text title = fields.text();
  const Text name = output_file_name(title);
  check_program_walk(title, name);
  check_platform_reading(name);
  return 0;
}
