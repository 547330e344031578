/*
 * Guards one CookieStore with a mutex so that each lookup or update runs whole, using the current
 * time floored to whole seconds.
 */
#include "web/shared_cookies.hpp"

#include <chrono>

namespace {

CookieTime cookie_now() {
  return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

}  // namespace

std::string SharedCookies::cookie_line(const HopAddress& to) {
  std::lock_guard lock(mutex_);
  return store_.cookie_line(to, cookie_now());
}

void SharedCookies::take_answer(std::string_view header_block, const HopAddress& from) {
  std::lock_guard lock(mutex_);
  store_.take_answer(header_block, from, cookie_now());
}
