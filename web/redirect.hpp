// Following a redirect by hand: which answers lead on, and where a Location value leads
// from the address that answered.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "web/request_options.hpp"

// One request's address, taken apart.
struct HopAddress {
  bool secure = false;  // https
  std::string host;
  uint16_t port = 80;
  std::string path;  // the object path with its query, as sent
};

// The most redirects one fetch follows; the answer after the last one counted ends it.
inline constexpr int kMaxRedirects = 10;

// 301, 302, 303, 307 and 308: the answers whose Location a followed redirect goes to.
bool is_redirect_status(int status);

// Whether a request with `options` follows an answer with `status`: a redirect status,
// unless the options ask for no redirects.
bool follows_redirect(const RequestOptions& options, int status);

// Whether `options` let a redirect go from one scheme to the other: to https only with
// ignore_redirect_to_https, to http only with ignore_redirect_to_http; within one scheme
// always.
bool scheme_change_allowed(const RequestOptions& options, bool from_secure, bool to_secure);

// Whether the request after a redirect with `status` goes on as a GET without body: after
// 301, 302 and 303 it does; after 307 and 308 the verb and the body go again.
bool redirect_goes_on_as_get(int status);

// The verb of the request after a redirect with `status`: "GET" where
// redirect_goes_on_as_get, but a HEAD stays a HEAD; otherwise `verb`.
std::string verb_after_redirect(std::string_view verb, int status);

// Whether a request header line is left out of a redirect to another server (another host
// or port): Cookie and Authorization lines, name in any case, were meant for the first.
bool is_first_server_line(std::string_view line);

// Where `location` leads from `from`: an absolute http or https address, one without a
// scheme ("//host/..."), an absolute path or a path relative to `from`'s. Its "#" part is
// dropped. nullopt when it names another scheme, a host that is empty, a port that is no
// number from 1 to 65535, or holds a control character (a byte below 0x20, or 0x7F).
std::optional<HopAddress> redirect_target(const HopAddress& from, std::string_view location);
