#include "web/inet_curl_cookies.hpp"

#include <map>
#include <mutex>
#include <string_view>

namespace {

using CookieMap = std::map<std::string, std::string>;  // key -> cookie line

struct Store {
  std::mutex mutex;
  CookieMap cookies;
  CookieAges ages;  // a changed cookie keeps its age
};

Store& store() {
  static Store* instance = new Store;  // never destroyed: a transfer may outlive main()
  return *instance;
}

// Field `index` (0-based) of a tab-separated line; empty when it has fewer fields.
std::string_view field(std::string_view line, int index) {
  for (int i = 0; i < index; ++i) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) return {};
    line.remove_prefix(tab + 1);
  }
  return line.substr(0, line.find('\t'));
}

// The domain without the http-only mark, which is an attribute, not part of the name.
std::string_view domain_of(std::string_view line) {
  std::string_view domain = field(line, 0);
  constexpr std::string_view http_only = "#HttpOnly_";
  if (domain.substr(0, http_only.size()) == http_only) domain.remove_prefix(http_only.size());
  return domain;
}

// A cookie is known by its domain, path and name.
std::string key_of(std::string_view line) {
  std::string key(domain_of(line));
  key += '\t';
  key += field(line, 2);
  key += '\t';
  key += field(line, 5);
  return key;
}

CookieMap by_key(const std::vector<std::string>& lines) {
  CookieMap map;
  for (const std::string& line : lines) map[key_of(line)] = line;
  return map;
}

void erase(Store& s, CookieMap::iterator cookie) {
  s.ages.forget(cookie->first);
  s.cookies.erase(cookie);
}

// Stores the line, then drops the oldest cookies of its domain over kMaxCookiesPerDomain
// and the oldest of all over kMaxCookies.
void put(Store& s, const std::string& key, const std::string& line) {
  s.cookies[key] = line;
  const std::string domain(domain_of(line));
  s.ages.note(key, domain);
  for (const std::string& dropped : s.ages.over_bounds(domain)) s.cookies.erase(dropped);
}

}  // namespace

std::vector<std::string> cookie_store_snapshot() {
  std::lock_guard lock(store().mutex);
  std::vector<std::string> lines;
  lines.reserve(store().cookies.size());
  for (const auto& [key, line] : store().cookies) lines.push_back(line);
  return lines;
}

void cookie_store_update(const std::vector<std::string>& before,
                         const std::vector<std::string>& after) {
  const CookieMap old_cookies = by_key(before);
  const CookieMap new_cookies = by_key(after);
  std::lock_guard lock(store().mutex);
  Store& s = store();
  // Removals first, so that the bounds count only cookies that stay.
  for (const auto& [key, line] : old_cookies) {
    if (new_cookies.count(key) != 0) continue;
    const auto current = s.cookies.find(key);
    if (current != s.cookies.end() && current->second == line) erase(s, current);
  }
  // In the order given, so that of the cookies one transfer adds the later count as newer.
  for (const std::string& line : after) {
    const std::string key = key_of(line);
    const auto old = old_cookies.find(key);
    if (old == old_cookies.end() || old->second != line) put(s, key, line);
  }
}

void cookie_store_clear() {
  std::lock_guard lock(store().mutex);
  Store& s = store();
  s.cookies.clear();
  s.ages.clear();
}
