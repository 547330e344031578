#include "web/inet_curl_cookies.hpp"

#include <cstdint>
#include <map>
#include <mutex>
#include <string_view>

namespace {

// A stored cookie: its line and when it was first stored (a change keeps its age).
struct Entry {
  std::string line;
  std::uint64_t age = 0;
};

using CookieMap = std::map<std::string, std::string>;  // key -> cookie line
using AgeIndex = std::map<std::uint64_t, std::string>;  // age -> key, oldest first

struct Store {
  std::mutex mutex;
  std::map<std::string, Entry> cookies;                // key -> entry
  AgeIndex by_age;                                     // every cookie
  std::map<std::string, AgeIndex> by_domain;           // domain -> its cookies
  std::uint64_t next_age = 0;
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

void erase(Store& s, std::map<std::string, Entry>::iterator cookie) {
  const std::string domain(domain_of(cookie->second.line));
  const auto own = s.by_domain.find(domain);
  own->second.erase(cookie->second.age);
  if (own->second.empty()) s.by_domain.erase(own);
  s.by_age.erase(cookie->second.age);
  s.cookies.erase(cookie);
}

void put(Store& s, const std::string& key, const std::string& line) {
  const auto found = s.cookies.find(key);
  if (found != s.cookies.end()) {
    found->second.line = line;  // same key, so same domain: the indexes stay right
    return;
  }
  const std::uint64_t age = s.next_age++;
  s.cookies.emplace(key, Entry{line, age});
  s.by_age.emplace(age, key);
  s.by_domain[std::string(domain_of(line))].emplace(age, key);
}

// Drops the oldest cookies of a domain over kMaxCookiesPerDomain, then the oldest of all
// over kMaxCookies.
void keep_bounds(Store& s) {
  for (auto& [domain, own] : s.by_domain) {
    while (own.size() > kMaxCookiesPerDomain) {
      const std::string key = own.begin()->second;
      own.erase(own.begin());
      const auto cookie = s.cookies.find(key);
      s.by_age.erase(cookie->second.age);
      s.cookies.erase(cookie);
    }
  }
  std::erase_if(s.by_domain, [](const auto& item) { return item.second.empty(); });
  while (s.cookies.size() > kMaxCookies) erase(s, s.cookies.find(s.by_age.begin()->second));
}

}  // namespace

std::vector<std::string> cookie_store_snapshot() {
  std::lock_guard lock(store().mutex);
  std::vector<std::string> lines;
  lines.reserve(store().cookies.size());
  for (const auto& [key, entry] : store().cookies) lines.push_back(entry.line);
  return lines;
}

void cookie_store_update(const std::vector<std::string>& before,
                         const std::vector<std::string>& after) {
  const CookieMap old_cookies = by_key(before);
  const CookieMap new_cookies = by_key(after);
  std::lock_guard lock(store().mutex);
  Store& s = store();
  // In the order given, so that of the cookies one transfer adds the later count as newer.
  for (const std::string& line : after) {
    const std::string key = key_of(line);
    const auto old = old_cookies.find(key);
    if (old == old_cookies.end() || old->second != line) put(s, key, line);
  }
  for (const auto& [key, line] : old_cookies) {
    if (new_cookies.count(key) != 0) continue;
    const auto current = s.cookies.find(key);
    if (current != s.cookies.end() && current->second.line == line) erase(s, current);
  }
  keep_bounds(s);
}

void cookie_store_clear() {
  std::lock_guard lock(store().mutex);
  Store& s = store();
  s.cookies.clear();
  s.by_age.clear();
  s.by_domain.clear();
}
