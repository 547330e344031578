/*
 * Turns the request routine's flags and proxy text into the exchange's HopRules and HttpProxy.
 * Each function here stands alone and keeps no state.
 */
#include "web/request_terms.hpp"

#include <charconv>

HopRules hop_rules(bool cookies_given, bool no_redirect, bool secure) {
  HopRules rules;
  rules.program_cookies = !cookies_given;
  rules.follow_redirects = !no_redirect;
  rules.allow_redirect_to_https = !secure;
  return rules;
}

HttpProxy http_proxy(std::string_view proxy) {
  proxy = proxy.substr(0, proxy.find_first_of("; "));
  if (proxy.substr(0, 7) == "http://") proxy.remove_prefix(7);
  while (!proxy.empty() && proxy.back() == '/') proxy.remove_suffix(1);
  HttpProxy server;
  const std::size_t colon = proxy.rfind(':');
  server.host = std::string(proxy.substr(0, colon));
  if (colon == std::string_view::npos) return server;
  const std::string_view digits = proxy.substr(colon + 1);
  unsigned port = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  const bool number = !digits.empty() && error == std::errc() &&
                      end == digits.data() + digits.size() && port >= 1 && port <= 0xFFFF;
  server.port = number ? static_cast<uint16_t>(port) : 0;
  return server;
}
