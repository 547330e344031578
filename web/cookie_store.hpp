// A cookie store kept by the program rather than by the platform's library: it takes the
// Set-Cookie lines of each answer and gives each request its Cookie line, as a browser
// does. It keeps the bounds of web/cookie_bounds.hpp and each request costs time linear in
// what is stored. Not safe across threads by itself: its owner locks it.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "web/cookie_bounds.hpp"
#include "web/redirect.hpp"
#include "web/set_cookie.hpp"

// The Cookie line's value ("a=1; b=2") holds at most this many bytes, as curl's does
// (a common server limit): the cookies that do not fit are left out of the request.
inline constexpr std::size_t kMaxCookieLineBytes = 8190;

class CookieStore {
 public:
  // Stores the cookie of one Set-Cookie value set by the answer to `from`, replacing the
  // one of the same domain, path and name (which keeps its age); a cookie that has
  // expired removes that one instead. A value parse_set_cookie refuses changes nothing.
  void take(std::string_view set_cookie, const HopAddress& from, CookieTime now);

  // Takes every Set-Cookie line of an answer's header block (status line and header
  // lines, CRLF-separated; the name in any case).
  void take_answer(std::string_view header_block, const HopAddress& from, CookieTime now);

  // The value of the Cookie line for a request to `to`: the cookies whose domain and path
  // match it, not expired, Secure ones over https only, as "name=value" joined by "; ";
  // longer paths first, then newest first. A cookie that would make the value longer than
  // kMaxCookieLineBytes is left out and the next ones are tried. Empty when none go.
  // Expired cookies met on the way are dropped.
  std::string cookie_line(const HopAddress& to, CookieTime now);

  std::size_t size() const { return cookies_.size(); }

 private:
  struct Stored {
    SetCookie cookie;
    std::uint64_t age = 0;
  };

  void erase(std::map<std::string, Stored>::iterator cookie);

  std::map<std::string, Stored> cookies_;  // by domain, path and name
  CookieAges ages_;
};
