#include "tests/web/curl_fixture.hpp"

#include "web/inet_curl_testing.hpp"

void CurlTest::SetUp() {
  inet_curl_reset_settings_for_testing();
  inet_curl_clear_cookies_for_testing();
}

void CurlTest::TearDown() { inet_curl_reset_settings_for_testing(); }

std::string fetch(const std::string& url, const WebRequestOptions& options) {
  return web_request(Text(url), options).str();
}
