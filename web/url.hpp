// Taking an address apart for a web request: host, port and object path. No validation,
// no percent-decoding; an address that fits no rule gives whatever the steps give.
#pragma once

#include "text/text.hpp"

// Whether `url` is an https address: its first five characters, ASCII case aside, are
// "https". The one test of an address's scheme: it makes a request secure and its port 443.
[[nodiscard]] bool is_https_address(const Text& url);

// An address taken apart once: the host (lower-cased, between the scheme, or the start,
// and the first "/", without its port), the port (the number after the host's last ":";
// without one, 443 for "https..." and 80 otherwise; a port that is not a number gives
// what to_int makes of it, often 0) and the object path with its query, in the address's
// own case, from the first "/" at or after the host ("/" when there is none).
struct UrlParts {
  Text host;
  int port = 0;
  Text path;
};
UrlParts url_parts(const Text& url);

// The lower-cased text between the scheme ("https://", else "http://", which an address
// without one counts as) and the first "/" after it: the host and its port as written.
// An address of the scheme alone gives the empty Text.
[[nodiscard]] Text url_authority(const Text& url);

// `host` up to its first ":"; all of it without one.
[[nodiscard]] Text without_port(const Text& host);
