// The program's own cookie store over any answer: what it sends back is one safe header
// value, bounded, made of name=value items, and taking the same answer twice sends the
// same cookies.
// Input: the answer's header block, its host, its path, the request's host, its path;
// options: byte 0 bit 0 the answer came over https, bit 1 the request goes over https;
// byte 1 the seconds between the two (-128..127).
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_support.hpp"
#include "web/ascii.hpp"
#include "web/cookie_store.hpp"

namespace {

using fuzz::require;

std::vector<std::string> sorted_items(const std::string& line) {
  std::vector<std::string> items;
  std::size_t start = 0;
  while (!line.empty()) {
    const std::size_t end = line.find("; ", start);
    items.push_back(line.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  std::sort(items.begin(), items.end());
  return items;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Fields fields(data, size);
  const std::string block = fields.text().str();
  HopAddress from{false, fields.text().str(), 80, fields.text().str()};
  HopAddress to{false, fields.text().str(), 80, fields.text().str()};
  from.secure = fields.flag(0, 0);
  to.secure = fields.flag(0, 1);
  const CookieTime now{std::chrono::seconds(1'700'000'000)};
  const CookieTime later = now + std::chrono::seconds(fields.number(1));

  CookieStore store;
  store.take_answer(block, from, now);
  require(store.size() <= kMaxCookies, "cookie store: within its bounds");
  const std::string line = store.cookie_line(to, later);
  require(line.size() <= kMaxCookieLineBytes, "cookie store: the line within 8,190 bytes");
  require(std::none_of(line.begin(), line.end(), is_control_byte),
          "cookie store: no control byte in the line");
  for (const std::string& item : sorted_items(line)) {
    const std::size_t equals = item.find('=');
    require(equals != std::string::npos && equals > 0, "cookie store: name=value items");
    require(item.size() <= kMaxCookieBytes + 1, "cookie store: no item over 4096 bytes");
  }

  store.take_answer(block, from, now);
  require(sorted_items(store.cookie_line(to, later)) == sorted_items(line),
          "cookie store: the same answer again sends the same cookies");
  return 0;
}
