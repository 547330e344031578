/*
 * Turns an object path into the request line's target: a missing leading "/" is added, backslashes
 * become "/", spaces become %20 and control bytes become uppercase %XX; other bytes, "%" included,
 * are copied unchanged.
 */
#include "web/request_target.hpp"

#include "web/ascii.hpp"

std::string request_target(std::string_view object_path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string target;
  if (object_path.empty() || (object_path.front() != '/' && object_path.front() != '\\'))
    target += '/';
  for (const char c : object_path) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      target += '/';
    } else if (c == ' ') {
      target += "%20";
    } else if (is_control_byte(c)) {
      target += '%';
      target += kHex[byte >> 4];
      target += kHex[byte & 0x0F];
    } else {
      target += c;
    }
  }
  return target;
}
