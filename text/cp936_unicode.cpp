// The edge conversions: UTF-16LE Bytes with a closing zero unit on the seam's side,
// std::u16string without one on the caller's.
#include "text/cp936_unicode.hpp"

#include <bit>
#include <cstring>

#include "text/codepage.hpp"

// Converts code page 936 Text to and from UTF-16 and UTF-8 through multibyte_to_wide and
// wide_to_multibyte, and checks UTF-8 well-formedness. Wide Bytes hold UTF-16LE units with a
// closing zero unit; it is dropped on the way out and added on the way in.
static_assert(std::endian::native == std::endian::little,
              "wide texts are UTF-16LE and are copied unit for unit");

namespace {

constexpr int kGbk = 936;
constexpr int kUtf8 = 65001;

}  // namespace

std::u16string cp936_to_utf16(const Text& text) {
  const Bytes wide = multibyte_to_wide(text, kGbk);
  if (wide.size() < 2) return {};
  // For example, 6 wide bytes give 3 units, and dropping the zero unit leaves 2.
  std::u16string units(wide.size() / 2 - 1, u'\0');  // without the closing zero unit
  std::memcpy(units.data(), wide.data(), units.size() * 2);
  return units;
}

Text utf16_to_cp936(std::u16string_view units) {
  if (units.empty()) return {};
  // For example, 3 units take 8 bytes, and the last two stay zero.
  Bytes wide(std::string((units.size() + 1) * 2, '\0'));  // with a closing zero unit
  std::memcpy(wide.data(), units.data(), units.size() * 2);
  return wide_to_multibyte(wide, kGbk);
}

std::string cp936_to_utf8(const Text& text) {
  return wide_to_multibyte(multibyte_to_wide(text, kGbk), kUtf8).str();
}

bool is_utf8_text(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // Continuation bytes 80..BF, C0, C1 and F5..FF give -1.
    const int trail = lead < 0x80 ? 0 : lead >= 0xC2 && lead <= 0xDF ? 1
                    : lead >= 0xE0 && lead <= 0xEF ? 2 : lead >= 0xF0 && lead <= 0xF4 ? 3 : -1;
    if (trail < 0 || i + static_cast<std::size_t>(trail) >= text.size()) return false;
    // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for 1, 2 or 3 trail bytes.
    char32_t point = trail == 0 ? lead : lead & (0x3F >> trail);
    for (int k = 1; k <= trail; ++k) {
      const auto byte = static_cast<unsigned char>(text[i + k]);
      if ((byte & 0xC0) != 0x80) return false;
      point = point << 6 | (byte & 0x3F);
    }
    // Two-byte overlongs cannot occur here, since C0 and C1 leads are already refused.
    const bool overlong = (trail == 2 && point < 0x800) || (trail == 3 && point < 0x10000);
    if (overlong || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF) return false;
    i += static_cast<std::size_t>(trail) + 1;
  }
  return true;
}
