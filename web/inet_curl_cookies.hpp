// The process-wide cookie store of the curl internet layer, safe across threads. Each
// transfer takes a snapshot into its own engine and hands back what its engine held at
// the end; only the cookies that transfer added, changed or dropped are written back, so
// two transfers running at once do not undo each other's cookies.
// Cookies are lines of the cookie-file form: domain, tail match, path, secure, expiry,
// name and value, separated by tabs.
#pragma once

#include <string>
#include <vector>

#include "web/cookie_bounds.hpp"

// The store keeps the bounds of web/cookie_bounds.hpp (kMaxCookiesPerDomain, kMaxCookies):
// past either the oldest stored cookies go first.

std::vector<std::string> cookie_store_snapshot();

// Applies the difference between `before` (the snapshot a transfer started from) and
// `after` (what it ended with): new or changed cookies are stored, missing ones removed
// unless another transfer has changed them meanwhile; then the bounds are kept.
void cookie_store_update(const std::vector<std::string>& before,
                         const std::vector<std::string>& after);

void cookie_store_clear();
