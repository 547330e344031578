// The curl layer's cookie store keeps browsers' bounds: per domain and in all, oldest out.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "web/inet_curl_cookies.hpp"

namespace {

// A cookie line of the cookie-file form for `domain` named `name`.
std::string cookie(const std::string& domain, const std::string& name) {
  return domain + "\tFALSE\t/\tFALSE\t0\t" + name + "\tv";
}

std::vector<std::string> cookies(const std::string& domain, int first, int count) {
  std::vector<std::string> lines;
  for (int i = first; i < first + count; ++i) lines.push_back(cookie(domain, "c" + std::to_string(i)));
  return lines;
}

bool stored(const std::string& line) {
  const std::vector<std::string> all = cookie_store_snapshot();
  return std::find(all.begin(), all.end(), line) != all.end();
}

class CookieStore : public ::testing::Test {
 protected:
  void SetUp() override { cookie_store_clear(); }
  void TearDown() override { cookie_store_clear(); }
};

TEST_F(CookieStore, ADomainKeepsItsNewestCookies) {
  cookie_store_update({}, cookies("a.test", 0, 200));  // one answer's, in the order given
  EXPECT_EQ(cookie_store_snapshot().size(), kMaxCookiesPerDomain);
  EXPECT_FALSE(stored(cookie("a.test", "c19")));
  EXPECT_TRUE(stored(cookie("a.test", "c20")));

  // A later answer's cookies are newer than every earlier one; a changed cookie keeps its age.
  std::vector<std::string> before = cookie_store_snapshot();
  std::vector<std::string> after = before;
  after.push_back(cookie("b.test", "other"));
  std::replace(after.begin(), after.end(), cookie("a.test", "c20"),
               cookie("a.test", "c20") + "changed");
  const std::vector<std::string> more = cookies("a.test", 200, 10);
  after.insert(after.end(), more.begin(), more.end());
  cookie_store_update(before, after);
  EXPECT_EQ(cookie_store_snapshot().size(), kMaxCookiesPerDomain + 1);
  EXPECT_FALSE(stored(cookie("a.test", "c20") + "changed"));  // oldest still, so it went first
  EXPECT_FALSE(stored(cookie("a.test", "c29")));
  EXPECT_TRUE(stored(cookie("a.test", "c30")));
  EXPECT_TRUE(stored(cookie("a.test", "c209")));
  EXPECT_TRUE(stored(cookie("b.test", "other")));
}

TEST_F(CookieStore, AllDomainsTogetherKeepTheNewestUpToTheTotal) {
  const int domains = static_cast<int>(kMaxCookies / kMaxCookiesPerDomain) + 3;
  for (int d = 0; d < domains; ++d) {
    cookie_store_update({}, cookies("d" + std::to_string(d) + ".test", 0, kMaxCookiesPerDomain));
  }
  EXPECT_EQ(cookie_store_snapshot().size(), kMaxCookies);
  EXPECT_FALSE(stored(cookie("d0.test", "c0")));
  const std::string newest_domain = "d" + std::to_string(domains - 1) + ".test";
  EXPECT_TRUE(stored(cookie(newest_domain, "c0")));
  // Removing still works after evictions: a cookie the transfer dropped leaves the store.
  const std::string gone = cookie(newest_domain, "c5");
  cookie_store_update({gone}, {});
  EXPECT_FALSE(stored(gone));
  EXPECT_EQ(cookie_store_snapshot().size(), kMaxCookies - 1);
}

}  // namespace
