// The request routine's parameters in the exchange's own terms (web/exchange.hpp),
// translated here once: its flag word's cookie and redirect bits as HopRules, its proxy
// text as an HttpProxy (its header text goes as header_lines, web/header_lines.hpp).
#pragma once

#include <string_view>

#include "web/exchange.hpp"
#include "web/hop_rules.hpp"

// The rules of a request to an address that is `secure`, whose caller gave its own cookies
// (even none) or not and asked for no redirects or not: the program's cookies stay out
// when the caller gave its own (its flag INTERNET_FLAG_NO_COOKIES), redirects are not
// followed with `no_redirect` (INTERNET_FLAG_NO_AUTO_REDIRECT), and a plain-http request
// may be redirected to https while an https one stays with https
// (INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS, set for every address that is not https).
HopRules hop_rules(bool cookies_given, bool no_redirect, bool secure);

// The proxy plain-http requests go through when the caller gave `proxy` ("host[:port]",
// the routine's list entry "http=" + proxy): read up to a blank or ";", a leading
// "http://" and trailing "/" dropped, port 80 when none is written (0 when what is written
// is no number from 1 to 65535). An empty one names no server: host empty.
HttpProxy http_proxy(std::string_view proxy);
