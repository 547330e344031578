/*
 * Keeps cookies by a domain, path and name key, with CookieAges told of each one stored or erased
 * so their bounds and ages stay in step. take() stores or removes one Set-Cookie value,
 * take_answer() feeds it every Set-Cookie line of a header block, and cookie_line() picks the
 * cookies for a request, dropping expired ones as it walks.
 */
#include "web/cookie_store.hpp"

#include <algorithm>
#include <vector>

#include "web/ascii.hpp"

namespace {

// Tabs separate the parts, so two cookies share a key only when domain, path and name all match.
std::string key_of(const SetCookie& c) { return c.domain + '\t' + c.path + '\t' + c.name; }

// A cookie without an expiry never expires here; one expiring exactly at `now` already has.
bool expired(const SetCookie& c, CookieTime now) { return c.expires && *c.expires <= now; }

bool goes_to(const SetCookie& c, const HopAddress& to, std::string_view host,
             std::string_view path) {
  // A host-only cookie needs the exact host; a Secure one needs a secure hop.
  return (c.host_only ? host == c.domain : domain_matches(host, c.domain)) &&
         path_matches(c.path, path) && (!c.secure || to.secure);
}

}  // namespace

void CookieStore::take(std::string_view set_cookie, const HopAddress& from, CookieTime now) {
  std::optional<SetCookie> cookie = parse_set_cookie(set_cookie, from, now);
  if (!cookie) return;
  const std::string key = key_of(*cookie);
  // An expired cookie is never stored: it only removes its stored namesake, which also leaves
  // CookieAges.
  if (expired(*cookie, now)) {
    const auto stored = cookies_.find(key);
    if (stored != cookies_.end()) erase(stored);
    return;
  }
  const std::string domain = cookie->domain;
  // Noting before storing lets a replaced cookie keep its earlier age.
  const std::uint64_t age = ages_.note(key, domain);
  cookies_.insert_or_assign(key, Stored{std::move(*cookie), age});
  // Whatever over_bounds returns is already forgotten by ages_, so erasing it here keeps both
  // sides in step.
  for (const std::string& dropped : ages_.over_bounds(domain)) cookies_.erase(dropped);
}

void CookieStore::take_answer(std::string_view header_block, const HopAddress& from,
                              CookieTime now) {
  constexpr std::string_view kName = "set-cookie:";
  for (const std::string_view line : split_lines(header_block)) {
    // The match ignores case, and the value passed on starts right after the colon.
    if (starts_with_ignoring_case(line, kName)) take(line.substr(kName.size()), from, now);
  }
}

std::string CookieStore::cookie_line(const HopAddress& to, CookieTime now) {
  const std::string host = to_ascii_lower(to.host);
  const std::string path = request_path(to.path);
  std::vector<const Stored*> going;
  for (auto it = cookies_.begin(); it != cookies_.end();) {
    // Taken before erase(), which invalidates `it`.
    const auto next = std::next(it);
    if (expired(it->second.cookie, now)) {
      erase(it);
    } else if (goes_to(it->second.cookie, to, host, path)) {
      going.push_back(&it->second);
    }
    it = next;
  }
  // Longer paths first; for equal lengths, the larger (newer) age first.
  std::sort(going.begin(), going.end(), [](const Stored* a, const Stored* b) {
    if (a->cookie.path.size() != b->cookie.path.size())
      return a->cookie.path.size() > b->cookie.path.size();
    return a->age > b->age;
  });
  std::string line;
  for (const Stored* s : going) {
    // For example, with "a=1" already in the line, "b=22" needs 3 + 2 + 1 + 1 + 2 = 9 bytes; one
    // that does not fit is skipped and shorter ones after it may still go in.
    const std::size_t separator = line.empty() ? 0 : 2;
    if (line.size() + separator + s->cookie.name.size() + 1 + s->cookie.value.size() >
        kMaxCookieLineBytes) {
      continue;
    }
    line += separator != 0 ? "; " : "";
    line += s->cookie.name + '=' + s->cookie.value;
  }
  return line;
}

void CookieStore::erase(std::map<std::string, Stored>::iterator cookie) {
  // The key is read before the erase that ends the iterator.
  ages_.forget(cookie->first);
  cookies_.erase(cookie);
}

