/*
 * Parses one Set-Cookie value for the answer to an address. items splits it at ";", the first item
 * gives name and value, and read_attribute folds the rest into an Attributes record.
 * parse_set_cookie then checks Domain and Secure against the address and fills in the path and
 * expiry. Expires goes through the date token reader and days_from_civil, and Max-Age goes through
 * max_age_expiry relative to `now`.
 */
#include "web/set_cookie.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <vector>

#include "web/ascii.hpp"

namespace {

constexpr std::string_view kBlanks = " \t";

// A text of blanks alone becomes empty.
std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// The items of a Set-Cookie value, between ";".
std::vector<std::string_view> items(std::string_view text) {
  std::vector<std::string_view> parts;
  // Each ";" ends an item, so there is one more item than ";". "a=b; Path=/" gives "a=b" and "
  // Path=/", and empty text gives one empty item.
  for (std::size_t end = text.find(';');; end = text.find(';')) {
    parts.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return parts;
    text.remove_prefix(end + 1);
  }
}

bool is_ip_address(std::string_view host) {
  return host.find(':') != std::string_view::npos ||
         std::all_of(host.begin(), host.end(),
                     [](char c) { return is_ascii_digit(c) || c == '.'; });
}

// The default path of a cookie set by an answer to `path`: its directory, without the
// last "/" and what follows, or "/".
std::string default_path(std::string_view address_path) {
  const std::string path = request_path(address_path);
  const std::size_t last = path.rfind('/');
  // request_path always starts with "/", so `last` is always found. "/a/b?x" gives "/a/b" and then
  // "/a", while "/a" gives last 0 and so "/".
  return last == 0 ? "/" : path.substr(0, last);
}

// --- Dates -------------------------------------------------------------------------------

bool is_date_delimiter(char c) {
  const auto b = static_cast<unsigned char>(c);
  // Tab and every printable byte that is neither letter nor digit, except ":", which stays inside
  // a token so that "08:49:37" reads as one time.
  return b == 0x09 || (b >= 0x20 && b <= 0x2F) || (b >= 0x3B && b <= 0x40) ||
         (b >= 0x5B && b <= 0x60) || (b >= 0x7B && b <= 0x7E);
}

std::vector<std::string_view> date_tokens(std::string_view text) {
  std::vector<std::string_view> tokens;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_date_delimiter(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !is_date_delimiter(text[i])) ++i;
    if (i > start) tokens.push_back(text.substr(start, i - start));
  }
  return tokens;
}

// Reads 1 to `most` digits at the start of `text` (at least `least`) into `number`; the
// text after them, or nullopt when there are too few or too many.
std::optional<std::string_view> leading_number(std::string_view text, std::size_t least,
                                               std::size_t most, int& number) {
  std::size_t count = 0;
  while (count < text.size() && is_ascii_digit(text[count])) ++count;
  // The whole leading run of digits is counted, so "1994" fails a limit of 2. Text after the
  // digits, as in "6th", is left alone.
  if (count < least || count > most) return std::nullopt;
  std::from_chars(text.data(), text.data() + count, number);
  return text.substr(count);
}

// "hh:mm:ss" with 1 or 2 digits each, anything but a digit after it.
bool read_time(std::string_view token, int& hour, int& minute, int& second) {
  auto rest = leading_number(token, 1, 2, hour);
  if (!rest || rest->empty() || rest->front() != ':') return false;
  rest = leading_number(rest->substr(1), 1, 2, minute);
  if (!rest || rest->empty() || rest->front() != ':') return false;
  return leading_number(rest->substr(1), 1, 2, second).has_value();
}

bool read_month(std::string_view token, int& month) {
  static constexpr std::array<std::string_view, 12> kMonths = {
      "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
  // Only the first three letters count, in any case: "June" and "JUNE" both give 6.
  if (token.size() < 3) return false;
  for (std::size_t m = 0; m < kMonths.size(); ++m) {
    if (equals_ignoring_case(token.substr(0, 3), kMonths[m])) {
      month = static_cast<int>(m) + 1;
      return true;
    }
  }
  return false;
}

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar.
std::int64_t days_from_civil(std::int64_t year, int month, int day) {
  // Years are counted from March so that a leap day ends its year. For 1970-01-01 this traces to
  // year 1969, era 4, year_of_era 369, day_of_year 306 and day_of_era 135080, and 4*146097 +
  // 135080 - 719468 = 0.
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t year_of_era = year - era * 400;
  const std::int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 +
                                  day_of_year;
  return era * 146097 + day_of_era - 719468;
}

}  // namespace

std::optional<CookieTime> parse_cookie_date(std::string_view text) {
  std::optional<int> hour, minute, second, day, month, year;
  // Each token fills the first empty slot it fits, tried as time, day, month, then year. In "Wed,
  // 09 Jun 2021 10:18:14 GMT", "09" is the day, "Jun" the month, "2021" the year (too long for a
  // day) and "10:18:14" the time.
  for (const std::string_view token : date_tokens(text)) {
    int h = 0, m = 0, s = 0, n = 0;
    if (!hour && read_time(token, h, m, s)) {
      hour = h, minute = m, second = s;
    } else if (!day && leading_number(token, 1, 2, n)) {
      day = n;
    } else if (!month && read_month(token, n)) {
      month = n;
    } else if (!year && leading_number(token, 2, 4, n)) {
      year = n;
    }
  }
  if (!hour || !day || !month || !year) return std::nullopt;
  // A three-digit year is left as it is and then fails the 1601 floor.
  if (*year >= 70 && *year <= 99) *year += 1900;
  if (*year >= 0 && *year <= 69) *year += 2000;
  if (*day < 1 || *day > 31 || *year < 1601 || *hour > 23 || *minute > 59 || *second > 59)
    return std::nullopt;
  const std::int64_t seconds = days_from_civil(*year, *month, *day) * 86400 +
                               *hour * 3600 + *minute * 60 + *second;
  return CookieTime(std::chrono::seconds(seconds));
}

std::string request_path(std::string_view address_path) {
  const std::string_view path = address_path.substr(0, address_path.find_first_of("?#"));
  if (path.empty() || path.front() != '/') return "/";
  return std::string(path);
}

bool path_matches(std::string_view path, std::string_view request_path) {
  // Example: "/a" matches "/a" and "/a/b" but not "/ab". "/a/" matches "/a/b" through its own
  // trailing "/".
  if (request_path.substr(0, path.size()) != path) return false;
  return request_path.size() == path.size() || path.back() == '/' ||
         request_path[path.size()] == '/';
}

bool domain_matches(std::string_view host, std::string_view domain) {
  if (host == domain) return true;
  return !is_ip_address(host) && host.size() > domain.size() &&
         host.substr(host.size() - domain.size()) == domain &&
         host[host.size() - domain.size() - 1] == '.';
}

namespace {

// Max-Age: an optional "-" and digits; nullopt otherwise (the attribute is then ignored).
std::optional<CookieTime> max_age_expiry(std::string_view value,
                                                      CookieTime now) {
  const bool negative = !value.empty() && value.front() == '-';
  const std::string_view digits = value.substr(negative ? 1 : 0);
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), is_ascii_digit))
    return std::nullopt;
  // A minus sign with any digits means the cookie has already expired.
  if (negative) return CookieTime::min();
  constexpr std::int64_t kLongest = std::int64_t{1} << 40;  // far past any lifetime
  std::int64_t seconds = kLongest;
  // Thirteen or more digits stay at kLongest unread, so from_chars never overflows.
  if (digits.size() < 13) std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
  if (seconds == 0) return CookieTime::min();
  return now + std::chrono::seconds(std::min(seconds, kLongest));
}

struct Attributes {
  std::optional<std::string> domain;
  std::optional<std::string> path;
  std::optional<CookieTime> expires, max_age;
  bool secure = false;
};

// A later attribute replaces an earlier one of its name, except that an unreadable Expires or
// Max-Age, or an empty Domain, keeps the earlier value.
void read_attribute(std::string_view item, CookieTime now, Attributes& a) {
  const std::size_t equals = item.find('=');
  const std::string_view name = trimmed(item.substr(0, equals));
  const std::string_view value =
      equals == std::string_view::npos ? std::string_view() : trimmed(item.substr(equals + 1));
  if (equals_ignoring_case(name, "expires")) {
    if (const auto time = parse_cookie_date(value)) a.expires = time;
  } else if (equals_ignoring_case(name, "max-age")) {
    if (const auto time = max_age_expiry(value, now)) a.max_age = time;
  } else if (equals_ignoring_case(name, "domain")) {
    const std::string_view domain = value.substr(!value.empty() && value.front() == '.');
    if (!domain.empty()) a.domain = to_ascii_lower(domain);
  } else if (equals_ignoring_case(name, "path")) {
    // A Path not starting with "/" clears an earlier one, which leaves the default path.
    a.path = value.empty() || value.front() != '/' ? std::optional<std::string>()
                                                    : std::string(value);
  } else if (equals_ignoring_case(name, "secure")) {
    a.secure = true;
  }
}

bool has_control_byte(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return is_control_byte(c); });
}

}  // namespace

std::optional<SetCookie> parse_set_cookie(std::string_view value, const HopAddress& from,
                                          CookieTime now) {
  const std::vector<std::string_view> parts = items(value);
  // items always yields at least one item, so front() exists even for empty text.
  const std::size_t equals = parts.front().find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  SetCookie cookie;
  cookie.name = trimmed(parts.front().substr(0, equals));
  cookie.value = trimmed(parts.front().substr(equals + 1));
  // Name and value are trimmed first, so blanks around them do not count toward kMaxCookieBytes.
  if (cookie.name.empty() || cookie.name.size() + cookie.value.size() > kMaxCookieBytes ||
      has_control_byte(cookie.name) || has_control_byte(cookie.value)) {
    return std::nullopt;
  }

  Attributes a;
  for (std::size_t i = 1; i < parts.size(); ++i) read_attribute(parts[i], now, a);
  const std::string host = to_ascii_lower(from.host);
  if (a.domain) {
    // A dotless Domain such as "com" is refused unless it equals the host, as "localhost" does for
    // a request to localhost.
    const bool bare = a.domain->find('.') == std::string::npos && *a.domain != host;
    if (bare || !domain_matches(host, *a.domain)) return std::nullopt;
    cookie.domain = *a.domain;
    cookie.host_only = false;
  } else {
    cookie.domain = host;
  }
  if (a.secure && !from.secure) return std::nullopt;
  cookie.secure = a.secure;
  cookie.path = a.path ? *a.path : default_path(from.path);
  // A readable Max-Age wins over Expires, and with neither the expiry stays nullopt.
  cookie.expires = a.max_age ? a.max_age : a.expires;
  return cookie;
}
