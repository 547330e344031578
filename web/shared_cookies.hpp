// The program's cookie store for every request that leaves its cookies to the program
// (web/cookie_store.hpp), shared by the whole process and safe across threads.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "web/cookie_store.hpp"

class SharedCookies {
 public:
  // The Cookie line's value for a request to `to`; empty when no cookie goes there.
  std::string cookie_line(const HopAddress& to);
  // Takes the Set-Cookie lines of an answer from `from`.
  void take_answer(std::string_view header_block, const HopAddress& from);
  std::size_t size();
  void clear();

 private:
  std::mutex mutex_;
  CookieStore store_;
};

// The process's store. Never destroyed: a request's thread may still run as the program ends.
SharedCookies& process_cookies();
