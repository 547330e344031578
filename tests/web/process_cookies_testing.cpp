#include "tests/web/process_cookies_testing.hpp"

#include <memory>

#include "web/shared_cookies.hpp"

namespace {

std::unique_ptr<SharedCookies>& store() {
  static std::unique_ptr<SharedCookies> cookies = std::make_unique<SharedCookies>();
  return cookies;
}

}  // namespace

SharedCookies& process_cookies() { return *store(); }

void reset_test_cookies() { store() = std::make_unique<SharedCookies>(); }
