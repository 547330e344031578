// Reading a Set-Cookie header's value as a browser does, for the answer to one request.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "web/redirect.hpp"

// Cookie times are whole seconds of the system clock: any date a server names fits.
using CookieTime = std::chrono::sys_seconds;

// A cookie's name and value together may hold at most this many bytes; a longer one is
// refused, as browsers refuse it.
inline constexpr std::size_t kMaxCookieBytes = 4096;

struct SetCookie {
  std::string name, value;
  std::string domain;     // lower case, no leading dot
  bool host_only = true;  // no Domain attribute: sent to `domain` alone, not to its subdomains
  std::string path;       // starts with "/"
  bool secure = false;    // sent over https only
  std::optional<CookieTime> expires;  // nullopt: kept while the program runs
};

// The cookie that `value` (what follows "Set-Cookie:") sets for the answer to `from`, with
// its Domain and Path checked or defaulted and its Max-Age (which wins) or Expires turned
// into a time from `now`. nullopt when the answer may not set it: no "=" in the first
// item, an empty name, a control byte, name and value over kMaxCookieBytes, a Domain
// that does not cover the host (or is a bare top-level name), Secure from plain http.
// A cookie that has expired already is returned too: it removes the stored one.
std::optional<SetCookie> parse_set_cookie(std::string_view value, const HopAddress& from,
                                          CookieTime now);

// The time an Expires value names, read as browsers read it (any order of the time,
// day, month name and year among delimiters; two-digit years 70-99 are 19xx); nullopt when
// a part is missing or out of range.
std::optional<CookieTime> parse_cookie_date(std::string_view text);

// The path of a request address without its query; "/" when it does not start with "/".
std::string request_path(std::string_view address_path);

// Whether a cookie of `path` goes with a request for `request_path`: the same path, or
// a prefix of it that ends in "/" or is followed by "/".
bool path_matches(std::string_view path, std::string_view request_path);

// Whether `host` (lower case) is `domain` or one of its subdomains; a host that is an IP
// address only when it is `domain` itself.
bool domain_matches(std::string_view host, std::string_view domain);
