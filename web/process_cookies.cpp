// The program's cookie store: one for the whole process.
#include "web/shared_cookies.hpp"

// Never destroyed: a request's thread may still run as the program ends.
SharedCookies& process_cookies() {
  static auto* cookies = new SharedCookies;
  return *cookies;
}
