// What the hops of one request keep above the exchange (web/followed_request.hpp): whose
// cookies go and which redirects are followed. An exchange carries one hop and ignores it.
#pragma once

struct HopRules {
  // Every hop sends the cookie store's cookies and gives it the answer's (the program's
  // store, or the one the caller passed); false: the caller keeps its own.
  bool program_cookies = true;
  bool follow_redirects = true;          // a redirect answer leads on to its Location
  bool allow_redirect_to_https = false;  // a redirect may go from http to https
  bool allow_redirect_to_http = false;   // a redirect may go from https to http
};
