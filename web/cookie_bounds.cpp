/*
 * Keeps each cookie's age and domain in three maps that must stay in step: cookies_ by key,
 * by_age_ across the store, and by_domain_ per domain. note() adds to all three, forget() removes
 * from all three, and over_bounds() drops the oldest through forget() until both limits hold.
 */
#include "web/cookie_bounds.hpp"

std::uint64_t CookieAges::note(const std::string& key, const std::string& domain) {
  const auto known = cookies_.find(key);
  if (known != cookies_.end()) return known->second.age;
  // Ages only rise, so each AgeIndex iterates oldest first and begin() is the cookie to drop.
  const std::uint64_t age = next_age_++;
  cookies_.emplace(key, Entry{domain, age});
  by_age_.emplace(age, key);
  by_domain_[domain].emplace(age, key);
  return age;
}

void CookieAges::forget(const std::string& key) {
  const auto cookie = cookies_.find(key);
  if (cookie == cookies_.end()) return;
  const auto own = by_domain_.find(cookie->second.domain);
  own->second.erase(cookie->second.age);
  // A domain whose last cookie went leaves by_domain_, so the map holds only domains that have
  // cookies.
  if (own->second.empty()) by_domain_.erase(own);
  by_age_.erase(cookie->second.age);
  cookies_.erase(cookie);
}

void CookieAges::drop(AgeIndex::const_iterator oldest, std::vector<std::string>& dropped) {
  dropped.push_back(oldest->second);
  forget(dropped.back());  // the copy: forgetting erases the index entry `oldest` names
}

std::vector<std::string> CookieAges::over_bounds(const std::string& domain) {
  std::vector<std::string> dropped;
  // Each pass drops the domain's oldest; for example, 182 cookies of one domain lose their two
  // oldest and stop at 180.
  for (auto own = by_domain_.find(domain);
       own != by_domain_.end() && own->second.size() > kMaxCookiesPerDomain;
       own = by_domain_.find(domain)) {
    drop(own->second.begin(), dropped);
  }
  while (cookies_.size() > kMaxCookies) drop(by_age_.begin(), dropped);
  return dropped;
}
