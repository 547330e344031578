// What a request asks of the way it is carried, as named values.
#pragma once

struct RequestOptions {
  bool reload = true;                     // never answered from a cache
  bool need_file = true;                  // where a cache is kept, the body goes into it too
  bool no_cookies = false;                // the caller keeps its cookies, not the program's store
  bool no_auto_redirect = false;          // redirects are not followed
  bool ignore_redirect_to_https = false;  // a redirect may go from http to https
  bool ignore_redirect_to_http = false;   // a redirect may go from https to http
};
