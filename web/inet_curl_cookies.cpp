#include "web/inet_curl_cookies.hpp"

#include <map>
#include <mutex>
#include <string_view>

namespace {

using CookieMap = std::map<std::string, std::string>;  // key -> cookie line

struct Store {
  std::mutex mutex;
  CookieMap cookies;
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

// A cookie is known by its domain, path and name; the http-only mark on the domain is
// an attribute, not part of the name.
std::string key_of(std::string_view line) {
  std::string_view domain = field(line, 0);
  constexpr std::string_view http_only = "#HttpOnly_";
  if (domain.substr(0, http_only.size()) == http_only) domain.remove_prefix(http_only.size());
  std::string key(domain);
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
  CookieMap& cookies = store().cookies;
  for (const auto& [key, line] : new_cookies) {
    const auto old = old_cookies.find(key);
    if (old == old_cookies.end() || old->second != line) cookies[key] = line;
  }
  for (const auto& [key, line] : old_cookies) {
    if (new_cookies.count(key) != 0) continue;
    const auto current = cookies.find(key);
    if (current != cookies.end() && current->second == line) cookies.erase(current);
  }
}

void cookie_store_clear() {
  std::lock_guard lock(store().mutex);
  store().cookies.clear();
}
