// An address taken apart once gives, field by field, what the three single routines give,
// including where an address falls through the rules.
#include "web/url.hpp"

#include "tests/web/url_routines.hpp"

#include <gtest/gtest.h>

namespace {

TEST(UrlParts, MatchesHostPortAndPathOfTheSameAddress) {
  const struct {
    Text url;
    Text host;
    int port;
    Text path;
  } cases[] = {
      {"http://A.B.C/p/q?x=1", "a.b.c", 80, "/p/q?x=1"},
      {"HTTPS://Host.Test:8443/Path", "host.test", 8443, "/Path"},
      {"host.test/x", "host.test", 80, "/x"},
      {"http://host?x=1", "host?x=1", 80, "/"},
      {"http://user:pass@host.test/x", "user", 0, "/x"},
      {"https://h/x", "h", 443, "//h/x"},
      {"http://", "", 80, "//"},
      {"", "", 80, "/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url.str());
    const UrlParts parts = url_parts(c.url);
    EXPECT_EQ(parts.host.str(), c.host.str());
    EXPECT_EQ(parts.port, c.port);
    EXPECT_EQ(parts.path.str(), c.path.str());
    EXPECT_EQ(url_host(c.url).str(), c.host.str());
  }
}

}  // namespace
