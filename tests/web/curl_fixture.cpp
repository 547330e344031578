/*
 * Resets the test settings and cookie store before each curl test and the settings again after it;
 * fetch gives web_request's body as a std::string.
 */
#include "tests/web/curl_fixture.hpp"

#include "tests/web/exchange_settings_testing.hpp"
#include "tests/web/process_cookies_testing.hpp"

void CurlTest::SetUp() {
  reset_test_settings();
  reset_test_cookies();
}

void CurlTest::TearDown() { reset_test_settings(); }

std::string fetch(const std::string& url, const WebRequestOptions& options) {
  return web_request(Text(url), options).str();
}
