// The program's own cookie store, as the WinINet layer keeps it: what a Set-Cookie value
// sets, which requests a cookie goes with, the Cookie line's order and size, the bounds.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "web/cookie_store.hpp"
#include "web/set_cookie.hpp"

namespace {

using std::chrono::seconds;

// A fixed current time, so that expiries print as second offsets from it.
const CookieTime kNow{seconds(1'700'000'000)};

// The leading flag marks the secure scheme, as https sets it; each helper uses that scheme's
// default port.
HopAddress http(const std::string& host, const std::string& path = "/") {
  return {false, host, 80, path};
}
HopAddress https(const std::string& host, const std::string& path = "/") {
  return {true, host, 443, path};
}

// The cookie as one line: name=value, domain, "host" or "tail", path, "secure" or "any",
// and its expiry: "session", "expired" or seconds from kNow.
std::string describe(const std::optional<SetCookie>& c) {
  // A refused Set-Cookie value gives no cookie and prints as "refused".
  if (!c) return "refused";
  std::string expiry = "session";
  if (c->expires) {
    // An expiry at or before kNow prints "expired", so Max-Age=0 and Max-Age=-5 both do; later
    // expiries print their seconds ahead of kNow.
    expiry = *c->expires <= kNow ? "expired" : "+" + std::to_string((*c->expires - kNow).count());
  }
  return c->name + "=" + c->value + " " + c->domain + " " + (c->host_only ? "host" : "tail") +
         " " + c->path + " " + (c->secure ? "secure" : "any") + " " + expiry;
}

TEST(SetCookie, TakesNameValueAndAttributesOrRefusesTheCookie) {
  struct Case {
    std::string value;
    HopAddress from;
    std::string cookie;
  };
  // The default path comes from the part before "?" with its last segment dropped, so
  // /dir/page?q=/x/y gives /dir, /a/b/ gives /a/b and an empty path gives /. The host is
  // lowercased.
  const HopAddress page = http("WWW.Example.test", "/dir/page?q=/x/y");
  // Per the expectations: blanks round the name and value are trimmed, HttpOnly and SameSite are
  // taken but do not show, and a Path without a leading "/" falls back to the default. An empty
  // Domain counts as none, and a Domain equal to an IP host is kept as a tail.
  const Case cases[] = {
      {"a=1", page, "a=1 www.example.test host /dir any session"},
      {" a = 1 ; Path = /p ; Secure", https("h.test"), "a=1 h.test host /p secure session"},
      {"a=b=c; HttpOnly; SameSite=Lax", page, "a=b=c www.example.test host /dir any session"},
      {"a=", page, "a= www.example.test host /dir any session"},
      {"a=1; Path=p", page, "a=1 www.example.test host /dir any session"},  // not a path
      {"a=1; Path=", http("h.test", "/one"), "a=1 h.test host / any session"},
      {"a=1", http("h.test", "/a/b/"), "a=1 h.test host /a/b any session"},
      {"a=1", http("h.test", ""), "a=1 h.test host / any session"},
      {"=1", page, "refused"},
      {"a", page, "refused"},
      {"", page, "refused"},
      {"a=1\x01", page, "refused"},
      {"a=1; Secure", page, "refused"},  // Secure from plain http
      // Domain: the host or a domain above it, never a bare top-level name.
      {"a=1; Domain=.Example.test", page, "a=1 example.test tail /dir any session"},
      {"a=1; Domain=www.example.test", page, "a=1 www.example.test tail /dir any session"},
      {"a=1; Domain=other.test", page, "refused"},
      {"a=1; Domain=ample.test", page, "refused"},
      {"a=1; Domain=sub.www.example.test", page, "refused"},
      {"a=1; Domain=test", page, "refused"},
      {"a=1; Domain=", page, "a=1 www.example.test host /dir any session"},
      {"a=1; Domain=127.0.0.1", http("127.0.0.1"), "a=1 127.0.0.1 tail / any session"},
      {"a=1; Domain=0.0.1", http("127.0.0.1"), "refused"},
      // Max-Age wins over Expires, in either order; a bad one is ignored.
      {"a=1; Max-Age=3600", page, "a=1 www.example.test host /dir any +3600"},
      {"a=1; Max-Age=0", page, "a=1 www.example.test host /dir any expired"},
      {"a=1; Max-Age=-5", page, "a=1 www.example.test host /dir any expired"},
      {"a=1; Max-Age=1h", page, "a=1 www.example.test host /dir any session"},
      {"a=1; Max-Age=60; Expires=Wed, 21 Oct 2015 07:28:00 GMT", page,
       "a=1 www.example.test host /dir any +60"},
      {"a=1; Expires=Wed, 21 Oct 2015 07:28:00 GMT; Max-Age=60", page,
       "a=1 www.example.test host /dir any +60"},
      {"a=1; Expires=Wed, 21 Oct 2015 07:28:00 GMT", page,
       "a=1 www.example.test host /dir any expired"},
      {"a=1; Expires=Sat, 01 Jan 2050 00:00:00 GMT", page,
       "a=1 www.example.test host /dir any +824608000"},
      {"a=1; Expires=soon", page, "a=1 www.example.test host /dir any session"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // The trace names the header value, so a failure shows which case broke.
    EXPECT_EQ(describe(parse_set_cookie(c.value, c.from, kNow)), c.cookie);
  }
}

TEST(SetCookie, NameAndValueTogetherHoldAtMost4096Bytes) {
  // The limit counts the name and value together but not the "=": "n" plus kMaxCookieBytes-1 value
  // bytes is exactly the limit, and one byte more is refused.
  const std::string fits = "n=" + std::string(kMaxCookieBytes - 1, 'v');
  const std::string over = "n=" + std::string(kMaxCookieBytes, 'v');
  EXPECT_TRUE(parse_set_cookie(fits, http("h.test"), kNow));
  EXPECT_FALSE(parse_set_cookie(over, http("h.test"), kNow));
}

TEST(CookieDate, ReadsTheFormsServersSend) {
  struct Case {
    std::string text;
    std::optional<long long> epoch;
  };
  // Four layouts read to the same second, and a two-digit 69 maps forward rather than back. A
  // missing time, day, month or year is refused, as are day 32, hour 24, minute 60 and year 1600.
  const Case cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777},
      {"Sunday, 06-Nov-94 08:49:37 GMT", 784111777},
      {"Sun Nov  6 08:49:37 1994", 784111777},
      {"6 NOVEMBER 1994 8:49:37", 784111777},
      {"Thu, 29 Feb 2024 00:00:00 GMT", 1709164800},
      {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
      {"Mon, 01 Jan 69 00:00:00 GMT", 3124224000},  // 69: 2069
      {"Sun, 06 Nov 1994 GMT", std::nullopt},         // no time
      {"Sun, Nov 1994 08:49:37 GMT", std::nullopt},   // no day
      {"Sun, 06 1994 08:49:37 GMT", std::nullopt},    // no month
      {"Sun, 06 Nov 08:49:37 GMT", std::nullopt},     // no year
      {"Sun, 32 Nov 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 24:00:00 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:60:00 GMT", std::nullopt},
      {"Sun, 06 Nov 1600 08:49:37 GMT", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<CookieTime> time = parse_cookie_date(c.text);
    // Presence is checked first, so a refused date is never dereferenced.
    ASSERT_EQ(time.has_value(), c.epoch.has_value());
    if (time) {
      EXPECT_EQ(time->time_since_epoch().count(), *c.epoch);
    }
  }
}

struct Set {
  std::string value;
  HopAddress from;
};

// A fresh store takes every value at kNow, in order, before the line for `to` is built.
std::string line_after(const std::vector<Set>& sets, const HopAddress& to) {
  CookieStore store;
  for (const Set& s : sets) store.take(s.value, s.from, kNow);
  return store.cookie_line(to, kNow);
}

TEST(ProgramCookies, SendsACookieWhereItsDomainPathAndSchemeMatch) {
  struct Case {
    std::vector<Set> sets;
    HopAddress to;
    std::string line;
  };
  // host_only matches only its exact host, case aside. tail also matches hosts below the domain,
  // but not names that merely end in the same letters or carry it as a prefix.
  const Set host_only{"a=1", http("example.test")};
  const Set tail{"a=1; Domain=example.test", http("example.test")};
  // /docs matches itself, deeper paths and a query after it, but not /docsx; /docs/ needs the
  // slash, so a request for /docs misses it.
  const Set docs{"a=1; Path=/docs", http("h.test")};
  const Set docs_slash{"a=1; Path=/docs/", http("h.test")};
  const Set secure{"a=1; Secure", https("h.test")};
  // Setting a name again replaces its value but keeps its age, so a=3 still follows b=2. A delete
  // sent from / targets path /, so a=1 at /x survives. A delete with Domain=h.test still removes
  // the host-only cookie, while one from other.test does not.
  const Case cases[] = {
      {{host_only}, http("EXAMPLE.test", "/x"), "a=1"},
      {{host_only}, http("www.example.test"), ""},
      {{tail}, http("www.example.test"), "a=1"},
      {{tail}, http("a.b.example.test"), "a=1"},
      {{tail}, http("badexample.test"), ""},
      {{tail}, http("example.test.other"), ""},
      {{docs}, http("h.test", "/docs"), "a=1"},
      {{docs}, http("h.test", "/docs/x/y"), "a=1"},
      {{docs}, http("h.test", "/docs?q"), "a=1"},
      {{docs}, http("h.test", "/docsx"), ""},
      {{docs}, http("h.test", "/"), ""},
      {{docs}, http("h.test", "/other?/docs"), ""},
      {{docs_slash}, http("h.test", "/docs/x"), "a=1"},
      {{docs_slash}, http("h.test", "/docs"), ""},
      {{secure}, https("h.test"), "a=1"},
      {{secure}, http("h.test"), ""},
      {{{"a=1", {false, "h.test", 8080, "/"}}}, http("h.test"), "a=1"},  // ports aside
      // Longer paths first, then the newest first; a changed cookie keeps its place.
      {{{"a=1; Path=/", http("h.test")}, {"b=2; Path=/x", http("h.test")},
        {"c=3", http("h.test")}},
       http("h.test", "/x/y"), "b=2; c=3; a=1"},
      {{{"a=1", http("h.test")}, {"b=2", http("h.test")}, {"a=3", http("h.test")}},
       http("h.test"), "b=2; a=3"},
      // An expired cookie removes the one of its domain, path and name, and only that one.
      {{{"a=1", http("h.test")}, {"a=1; Max-Age=0", http("h.test")}}, http("h.test"), ""},
      {{{"a=1; Path=/x", http("h.test")}, {"a=; Max-Age=0", http("h.test")}},
       http("h.test", "/x"), "a=1"},
      {{{"a=1", http("h.test")}, {"a=1; Max-Age=0; Domain=h.test", http("h.test")}},
       http("h.test"), ""},
      {{{"a=1", http("h.test")}, {"a=1; Max-Age=0", http("other.test")}}, http("h.test"),
       "a=1"},
  };
  for (const Case& c : cases) {
    // The trace shows only the first value set, with the request's host and path.
    SCOPED_TRACE(c.sets.front().value + " to " + c.to.host + c.to.path);
    EXPECT_EQ(line_after(c.sets, c.to), c.line);
  }
}

TEST(ProgramCookies, DropsACookieOnceItHasExpired) {
  CookieStore store;
  // Ten seconds of Max-Age from kNow: the cookie is still sent at +9 and gone at +10, and
  // afterwards the store counts only b.
  store.take("a=1; Max-Age=10", http("h.test"), kNow);
  store.take("b=2", http("h.test"), kNow);
  EXPECT_EQ(store.cookie_line(http("h.test"), kNow + seconds(9)), "b=2; a=1");
  EXPECT_EQ(store.cookie_line(http("h.test"), kNow + seconds(10)), "b=2");
  EXPECT_EQ(store.size(), 1u);
}

TEST(ProgramCookies, TakesEverySetCookieLineOfAnAnswer) {
  CookieStore store;
  // Header names match whatever their case, even with no blank after the colon. Set-Cookie2,
  // X-Set-Cookie, the status line and Location are not taken.
  store.take_answer(
      "HTTP/1.1 302 Found\r\nSet-Cookie: a=1\r\nset-cookie:b=2; Path=/\r\n"
      "Set-Cookie2: c=3\r\nX-Set-Cookie: d=4\r\nLocation: /x\r\n\r\n",
      http("h.test"), kNow);
  EXPECT_EQ(store.cookie_line(http("h.test"), kNow), "b=2; a=1");
}

std::string big(const std::string& name, std::size_t value_bytes) {
  return name + "=" + std::string(value_bytes, 'v');
}

TEST(ProgramCookies, TheCookieLineHoldsAtMost8190BytesNewestFirst) {
  CookieStore store;
  store.take("small=1", http("h.test"), kNow);
  // Each big cookie is 3003 bytes. c3, "; " and c2 make 6008, and adding c1 would reach 9013, past
  // 8190, so c1 is skipped. small=1 still fits at 6017, so the line skips what is too big rather
  // than stopping.
  for (const char* name : {"c1", "c2", "c3"}) store.take(big(name, 3000), http("h.test"), kNow);
  // c3 and c2 fill the line; c1 does not fit, the older small one still does.
  EXPECT_EQ(store.cookie_line(http("h.test"), kNow),
            big("c3", 3000) + "; " + big("c2", 3000) + "; small=1");

  // Right at the limit: a 4096-byte cookie, "; " and one of 4092 bytes make 8190.
  struct Case {
    std::size_t second_value;
    bool both;
  };
  // A value of 4091 bytes makes b 4093 bytes, and with "; " and a that is 8191, one over, so only
  // b is sent.
  for (const Case c : {Case{4090, true}, Case{4091, false}}) {
    SCOPED_TRACE(c.second_value);
    CookieStore edge;
    edge.take(big("a", 4094), http("h.test"), kNow);
    edge.take(big("b", c.second_value), http("h.test"), kNow);
    const std::string line = edge.cookie_line(http("h.test"), kNow);
    EXPECT_EQ(line, c.both ? big("b", c.second_value) + "; " + big("a", 4094)
                           : big("b", c.second_value));
    EXPECT_LE(line.size(), kMaxCookieLineBytes);
  }
}

TEST(ProgramCookies, KeepsTheNewestCookiesOfADomainAndOfAll) {
  CookieStore store;
  // Two hundred names in one domain: c0 to c19 are gone and c20 ends the line, which holds only
  // when the per-domain cap is 180.
  for (int i = 0; i < 200; ++i)
    store.take("c" + std::to_string(i) + "=v", http("a.test"), kNow);
  EXPECT_EQ(store.size(), kMaxCookiesPerDomain);
  const std::string line = store.cookie_line(http("a.test"), kNow);
  EXPECT_EQ(line.find("c19="), std::string::npos);
  // "c20=v" is five bytes, so finding it at size-5 means it ends the line.
  EXPECT_EQ(line.rfind("c20=v"), line.size() - 5);  // the oldest kept, last
  EXPECT_EQ(line.substr(0, 6), "c199=v");

  // Many domains: the oldest cookies of all go, whichever domain holds them.
  store = CookieStore();
  // The excess is two domains' worth less the remainder of kMaxCookies over kMaxCookiesPerDomain.
  // The test expects that remainder above zero, so d0 goes wholly and d1 keeps only its newest
  // cookies.
  const int domains = static_cast<int>(kMaxCookies / kMaxCookiesPerDomain) + 2;
  for (int d = 0; d < domains; ++d) {
    for (std::size_t i = 0; i < kMaxCookiesPerDomain; ++i)
      store.take("c" + std::to_string(i) + "=v", http("d" + std::to_string(d) + ".test"), kNow);
  }
  EXPECT_EQ(store.size(), kMaxCookies);
  EXPECT_EQ(store.cookie_line(http("d0.test"), kNow), "");
  EXPECT_NE(store.cookie_line(http("d1.test"), kNow).find("c179=v"), std::string::npos);
  EXPECT_EQ(store.cookie_line(http("d1.test"), kNow).find("c0=v"), std::string::npos);
  // The newest domain loses nothing, its oldest cookie included.
  EXPECT_NE(store.cookie_line(http("d" + std::to_string(domains - 1) + ".test"), kNow)
                .find("c0=v"),
            std::string::npos);
}

}  // namespace

namespace {

// A cookie set again keeps its age, so when its domain overflows it still goes first; and
// an expiring cookie still leaves the store after evictions have happened.
TEST(ProgramCookies, ACookieSetAgainKeepsItsAgeAndExpiryStillRemovesAfterEvictions) {
  CookieStore store;
  for (std::size_t i = 0; i < kMaxCookiesPerDomain; ++i)
    store.take("c" + std::to_string(i) + "=v", http("a.test"), kNow);
  // c0's value changes but its age does not, so it stays the oldest in a.test.
  store.take("c0=changed", http("a.test"), kNow);  // the oldest, set again
  store.take("other=1", http("b.test"), kNow);
  // a.test is now one over its cap, so c0, still the oldest, is evicted; the size counts b.test's
  // cookie on top of the cap.
  store.take("new=1", http("a.test"), kNow);  // one more than a.test may keep
  EXPECT_EQ(store.size(), kMaxCookiesPerDomain + 1);
  std::string line = store.cookie_line(http("a.test"), kNow);
  EXPECT_EQ(line.find("c0="), std::string::npos);  // oldest still, so it went first
  EXPECT_NE(line.find("c1=v"), std::string::npos);
  EXPECT_EQ(line.substr(0, 6), "new=1;");
  EXPECT_EQ(store.cookie_line(http("b.test"), kNow), "other=1");

  // Max-Age=0 for c5 from the same host and default path deletes it, bringing the size back down
  // to the cap.
  store.take("c5=gone; Max-Age=0", http("a.test"), kNow);
  EXPECT_EQ(store.size(), kMaxCookiesPerDomain);
  line = store.cookie_line(http("a.test"), kNow);
  EXPECT_EQ(line.find("c5="), std::string::npos);
}

}  // namespace
