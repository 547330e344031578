// utf8_to_gbk over any bytes: ASCII passes unchanged, and what comes out is code page 936
// as the platform reads it.
// Input: the text.
#include "tests/fuzz/fuzz_support.hpp"
#include "text/codepage.hpp"
#include "text/text.hpp"

namespace {

using fuzz::require;

bool is_ascii(const Text& text) {
  for (char byte : text.view())
    if (static_cast<unsigned char>(byte) >= 0x80) return false;
  return true;
}

// Code page 936 as the platform reads it: 0x81-0xFE leads a pair whose trail byte is
// 0x40-0xFE but 0x7F; 0x80 (the euro sign) and 0xFF stand alone.
bool is_well_formed_936(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte < 0x81 || byte > 0xFE) continue;
    if (++i == bytes.size()) return false;
    const auto trail = static_cast<unsigned char>(bytes[i]);
    if (trail < 0x40 || trail == 0x7F || trail == 0xFF) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Fields fields(data, size);
  const Text text = fields.text();
  const Text gbk = utf8_to_gbk(text);
  require(gbk.view().find('\0') == std::string_view::npos, "utf8_to_gbk: no zero byte");
  if (is_ascii(text)) require(gbk == text, "utf8_to_gbk: ASCII comes out unchanged");
  require(is_well_formed_936(gbk.view()), "utf8_to_gbk: whole code page 936 characters");
  const Text utf8 = wide_to_multibyte(multibyte_to_wide(gbk, 936), 65001);
  require(utf8_to_gbk(utf8) == gbk, "utf8_to_gbk: its output goes to UTF-8 and back unchanged");
  return 0;
}
