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

 private:
  std::mutex mutex_;
  CookieStore store_;
};

// The store of this process's requests. The program links its own (process_cookies.cpp);
// a test links one it can start afresh.
SharedCookies& process_cookies();
