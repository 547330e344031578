/*
 * Turns the JSON `args` of a case into Text, Bytes, int, bool and TextList values. Every
 * byte-carrying value goes through decode_bytes, which accepts three forms: a plain string, a
 * one-key {"hex"} object or a one-key {"utf8"} object. Each getter asks has() first and returns
 * the empty or zero value for an absent key. Otherwise it checks the JSON type and throws
 * TableError on a mismatch, so the runner counts a table fault instead of a failed case.
 */
#include "tests/conformance/case_args.hpp"

#include <climits>

using nlohmann::json;

namespace {

// Gives -1 for any character outside 0-9, a-f and A-F, which from_hex takes as a rejection.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string from_hex(const std::string& hex) {
  if (hex.size() % 2 != 0) throw TableError("hex value with an odd number of digits");
  std::string bytes;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    // Two digits make one byte, high digit first: "4A" gives 4 * 16 + 10 = 74.
    const int high = hex_digit(hex[i]), low = hex_digit(hex[i + 1]);
    if (high < 0 || low < 0) throw TableError("hex value with a character that is no hex digit");
    bytes += static_cast<char>(high * 16 + low);
  }
  return bytes;
}

// A plain string: each character U+0000..U+00FF is one byte. The parser has checked the
// UTF-8, so a lead byte C2 or C3 is the only way to write U+0080..U+00FF.
std::string from_latin1(const std::string& utf8) {
  std::string bytes;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      bytes += static_cast<char>(b);
    } else if ((b == 0xC2 || b == 0xC3) && i + 1 < utf8.size()) {
      // Joins the lead byte's low bits with the continuation byte's low six bits: C3 A9 gives (3
      // << 6) | 0x29 = 0xE9. A lead byte at the very end fails the bounds check above and throws.
      bytes += static_cast<char>(((b & 0x1F) << 6) | (utf8[++i] & 0x3F));
    } else {
      throw TableError("a character above U+00FF in a plain string; write {\"utf8\": ...} "
                       "or {\"hex\": ...}");
    }
  }
  return bytes;
}

}  // namespace

std::string decode_bytes(const json& value) {
  if (value.is_string()) return from_latin1(value.get<std::string>());
  // Exactly one key is allowed, so an object holding both hex and utf8 is rejected; the utf8 form
  // is returned byte for byte.
  if (value.is_object() && value.size() == 1) {
    if (value.contains("hex") && value["hex"].is_string())
      return from_hex(value["hex"].get<std::string>());
    if (value.contains("utf8") && value["utf8"].is_string())
      return value["utf8"].get<std::string>();
  }
  throw TableError("not a text value: " + value.dump());
}

Text Args::text(const std::string& key) const {
  return has(key) ? Text(decode_bytes(args_[key])) : Text();
}

Bytes Args::bytes(const std::string& key) const {
  return has(key) ? Bytes(decode_bytes(args_[key])) : Bytes();
}

int Args::integer(const std::string& key) const {
  return optional_integer(key).value_or(0);
}

std::optional<int> Args::optional_integer(const std::string& key) const {
  if (!has(key)) return std::nullopt;
  const json& value = args_[key];
  if (!value.is_number_integer()) throw TableError(key + " is not an integer");
  const auto number = value.get<long long>();
  // Example: 3000000000 exceeds INT_MAX and throws here instead of being truncated by the cast.
  if (number < INT_MIN || number > INT_MAX) throw TableError(key + " is beyond 32 bits");
  return static_cast<int>(number);
}

bool Args::boolean(const std::string& key) const {
  if (!has(key)) return false;
  if (!args_[key].is_boolean()) throw TableError(key + " is not true or false");
  return args_[key].get<bool>();
}

TextList Args::list(const std::string& key) const {
  TextList list;
  if (!has(key)) return list;
  if (!args_[key].is_array()) throw TableError(key + " is not a list");
  // Items are decoded one by one, so a list may mix plain, hex and utf8 forms; their order is
  // kept.
  for (const json& item : args_[key]) list_append(list, Text(decode_bytes(item)));
  return list;
}

const json& Args::raw(const std::string& key) const {
  // A static null keeps the returned reference valid in the absent case.
  static const json absent;
  return has(key) ? args_[key] : absent;
}
