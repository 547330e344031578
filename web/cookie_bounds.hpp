// How many cookies a store keeps, as browsers bound theirs, and which go when there are
// more: the oldest first. Both internet layers' stores keep these bounds, so a service that
// sets new cookies on every answer costs each request a bounded amount of work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

inline constexpr std::size_t kMaxCookiesPerDomain = 180;
inline constexpr std::size_t kMaxCookies = 3000;

// The age of every cookie of a store, by the store's key for it, with the domain it counts
// against. Its owner tells it of each cookie stored or dropped and drops what it is told to.
class CookieAges {
 public:
  // Notes the cookie `key` of `domain` as the newest, unless `key` is known already: a
  // changed cookie keeps its age. Returns the cookie's age; a larger age is newer.
  std::uint64_t note(const std::string& key, const std::string& domain);

  // Forgets `key`; nothing happens when it is unknown.
  void forget(const std::string& key);

  // The keys that must go for `domain` to hold at most kMaxCookiesPerDomain cookies and
  // the whole store at most kMaxCookies, oldest first; they are forgotten here. Empty
  // while both bounds hold.
  std::vector<std::string> over_bounds(const std::string& domain);

  std::size_t size() const { return cookies_.size(); }

 private:
  struct Entry {
    std::string domain;
    std::uint64_t age = 0;
  };
  using AgeIndex = std::map<std::uint64_t, std::string>;  // age -> key, oldest first

  void drop(AgeIndex::const_iterator oldest, std::vector<std::string>& dropped);

  std::map<std::string, Entry> cookies_;     // key -> its domain and age
  AgeIndex by_age_;                          // every cookie
  std::map<std::string, AgeIndex> by_domain_;  // domain -> its cookies
  std::uint64_t next_age_ = 0;
};
