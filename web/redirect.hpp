// Following a redirect by hand: which answers lead on, and where a Location value leads
// from the address that answered.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "web/hop_rules.hpp"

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

// Whether a request under `rules` follows an answer with `status`: a redirect status,
// when the rules follow redirects.
bool follows_redirect(const HopRules& rules, int status);

// Where a redirect answer's header block leads: the value of its Location line (the name
// in any case, read by header_block's one reader); nullopt when it has none.
std::optional<std::string_view> redirect_location(std::string_view block);

// Whether `rules` let a redirect go from one scheme to the other: to https only with
// allow_redirect_to_https, to http only with allow_redirect_to_http; within one scheme
// always.
bool scheme_change_allowed(const HopRules& rules, bool from_secure, bool to_secure);

// Whether the request after a redirect with `status` goes on as a GET without body: after
// 301, 302 and 303 it does; after 307 and 308 the verb and the body go again.
bool redirect_goes_on_as_get(int status);

// The verb of the request after a redirect with `status`: "GET" where
// redirect_goes_on_as_get, but a HEAD stays a HEAD; otherwise `verb`.
std::string verb_after_redirect(std::string_view verb, int status);

// Whether a request header line is left out of a redirect to another server (another host
// or port): Cookie and Authorization lines (header_line_named), meant for the first.
bool is_first_server_line(std::string_view line);

// Where `location` leads from `from`: an absolute http or https address, one without a
// scheme ("//host/..."), an absolute path or a path relative to `from`'s. Its "#" part is
// dropped. nullopt when it names another scheme, a host that is empty, a port that is no
// number from 1 to 65535, or holds a control character (a byte below 0x20, or 0x7F).
std::optional<HopAddress> redirect_target(const HopAddress& from, std::string_view location);
