// Code-page conversion in two steps through UTF-16, over the platform's two conversions:
// each asks for the size first, then converts into a buffer of that size.
#include "text/codepage.hpp"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <string>

#include "text/codepage_platform.hpp"

static_assert(std::endian::native == std::endian::little,
              "wide texts are UTF-16LE and are copied unit for unit");

namespace {

constexpr int kUtf8 = 65001;
constexpr int kGbk = 936;

// The units of a wide text up to its first zero unit, or up to its end when it has none.
std::u16string units_of(const Bytes& wide_text) {
  std::u16string units(wide_text.size() / 2, u'\0');
  std::memcpy(units.data(), wide_text.data(), units.size() * 2);
  units.resize(std::char_traits<char16_t>::length(units.c_str()));
  return units;
}

}  // namespace

Bytes multibyte_to_wide(const Text& text, std::optional<int> code_page) {
  const auto cp = static_cast<unsigned>(code_page.value_or(kUtf8));
  const char* source = text.empty() ? nullptr : text.c_str();
  const int n = platform_multibyte_to_wide(cp, source, nullptr, 0);
  if (n <= 0) return {};
  // n units, the zero unit included; starting all zero, the result always ends with one.
  std::u16string units(static_cast<std::size_t>(n), u'\0');
  platform_multibyte_to_wide(cp, source, units.data(), n);
  return Bytes(units.data(), units.size() * 2);
}

Text wide_to_multibyte(const Bytes& wide_text, int code_page) {
  const auto cp = static_cast<unsigned>(code_page);
  const std::u16string units = units_of(wide_text);
  const char16_t* source = wide_text.empty() ? nullptr : units.c_str();
  const int n = platform_wide_to_multibyte(cp, source, nullptr, 0);
  if (n <= 0) return {};
  // A work buffer of 2n blanks (and the string's closing zero); the text ends at the
  // zero byte the conversion writes.
  std::string work(2 * static_cast<std::size_t>(n), ' ');
  const int room = static_cast<int>(std::min<std::size_t>(work.size(), INT_MAX));
  platform_wide_to_multibyte(cp, source, work.data(), room);
  return Text(work.c_str());
}

// What wide_to_multibyte(multibyte_to_wide(text), 936) gives, through a single UTF-16 copy
// of the text and a result sized to what the conversion needs (no Bytes copy of the units,
// no work buffer of twice the size): a large page costs about four times its size, not ten.
Text utf8_to_gbk(const Text& text) {
  const char* source = text.empty() ? nullptr : text.c_str();
  const int n = platform_multibyte_to_wide(kUtf8, source, nullptr, 0);
  if (n <= 0) return {};
  // n units with the zero unit, which is the string's own closing one.
  std::u16string units(static_cast<std::size_t>(n) - 1, u'\0');
  platform_multibyte_to_wide(kUtf8, source, units.data(), n);
  units.resize(std::char_traits<char16_t>::length(units.c_str()));
  const int m = platform_wide_to_multibyte(kGbk, units.c_str(), nullptr, 0);
  if (m <= 0) return {};
  std::string result(static_cast<std::size_t>(m) - 1, ' ');  // its closing zero takes the m-th
  if (platform_wide_to_multibyte(kGbk, units.c_str(), result.data(), m) <= 0) {
    return wide_to_multibyte(Bytes(units.c_str(), (units.size() + 1) * 2), kGbk);
  }
  units = std::u16string();
  return Text(std::move(result));
}
