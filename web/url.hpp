// Taking an address apart for a web request: host, port and object path. No validation,
// no percent-decoding; an address that fits no rule gives whatever the steps give.
#pragma once

#include <optional>

#include "text/text.hpp"

// An address taken apart once: what url_host (no option), url_port and url_path give.
struct UrlParts {
  Text host;
  int port = 0;
  Text path;
};
UrlParts url_parts(const Text& url);

// The host, lower-cased. Without `level_count` the host stands between the scheme (or the
// start) and the first "/"; with it, the host keeps its last level_count + 2 labels
// (+ 1 with strip_subdomains). Without keep_port, everything from the first ":" goes.
// An address of the scheme alone gives the empty Text.
[[nodiscard]] Text url_host(const Text& url, bool strip_subdomains = false,
                            bool keep_port = false, std::optional<int> level_count = {});

// The number after the host's last ":"; without one, 443 for "https..." and 80 otherwise.
// A port that is not a number gives what to_int makes of it (often 0).
[[nodiscard]] int url_port(const Text& url);

// The object path with its query, in the address's own case, from the first "/" at or
// after the host; "/" when there is none.
[[nodiscard]] Text url_path(const Text& url);
