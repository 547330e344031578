#include "web/retry_after.hpp"

#include <algorithm>
#include <array>
#include <charconv>

#include "web/ascii.hpp"
#include "web/header_block.hpp"

namespace {

using std::chrono::seconds;
using TimePoint = std::chrono::system_clock::time_point;

// A run of decimal digits as a number; nullopt for anything else or an overflow.
std::optional<long long> digits(std::string_view text) {
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0)
    return std::nullopt;
  return value;
}

// Whether `text` is one or more decimal digits and nothing else.
bool is_decimal(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), is_ascii_digit);
}

// "Jan" .. "Dec" as 1 .. 12; 0 for anything else.
unsigned month_number(std::string_view name) {
  static constexpr std::array<std::string_view, 12> kMonths = {
      "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const auto found = std::find(kMonths.begin(), kMonths.end(), name);
  return found == kMonths.end() ? 0 : static_cast<unsigned>(found - kMonths.begin() + 1);
}

// The date's "HH:MM:SS" as seconds of the day; nullopt when it isn't one.
std::optional<seconds> time_of_day(std::string_view text) {
  if (text.size() != 8 || text[2] != ':' || text[5] != ':') return std::nullopt;
  const auto h = digits(text.substr(0, 2)), m = digits(text.substr(3, 2)),
             s = digits(text.substr(6, 2));
  if (!h || !m || !s || *h > 23 || *m > 59 || *s > 60) return std::nullopt;
  return seconds(*h * 3600 + *m * 60 + *s);
}

// The moment of a date's parts, read as UTC; nullopt when a part is missing or the day
// does not exist.
std::optional<TimePoint> moment(std::optional<long long> day, unsigned month,
                                std::optional<long long> year, std::optional<seconds> clock) {
  if (!day || month == 0 || !year || !clock || *day > 31 || *year > 9999) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(static_cast<int>(*year)),
                                         std::chrono::month(month),
                                         std::chrono::day(static_cast<unsigned>(*day))};
  if (!date.ok()) return std::nullopt;
  return std::chrono::sys_days(date) + *clock;
}

// The current form, "Sun, 06 Nov 1994 08:49:37 GMT"; nullopt for anything else.
std::optional<TimePoint> imf_date(std::string_view text) {
  if (text.size() != 29 || text[3] != ',' || text[4] != ' ' || text[7] != ' ' ||
      text[11] != ' ' || text[16] != ' ' || text.substr(25) != " GMT")
    return std::nullopt;
  return moment(digits(text.substr(5, 2)), month_number(text.substr(8, 3)),
                digits(text.substr(12, 4)), time_of_day(text.substr(17, 8)));
}

// The obsolete form "Sunday, 06-Nov-94 08:49:37 GMT", whose two-digit year is the latest
// one ending in those digits that is not more than 50 years after `now`'s; nullopt for
// anything else.
std::optional<TimePoint> rfc850_date(std::string_view text, TimePoint now) {
  const std::size_t comma = text.find(", ");
  if (comma == std::string_view::npos) return std::nullopt;
  text.remove_prefix(comma + 2);
  if (text.size() != 22 || text[2] != '-' || text[6] != '-' || text[9] != ' ' ||
      text.substr(18) != " GMT")
    return std::nullopt;
  auto year = digits(text.substr(7, 2));
  if (year) {
    const int current = static_cast<int>(
        std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(now)).year());
    *year += current - current % 100;
    if (*year > current + 50) *year -= 100;
  }
  return moment(digits(text.substr(0, 2)), month_number(text.substr(3, 3)), year,
                time_of_day(text.substr(10, 8)));
}

// The obsolete form of C's asctime, "Sun Nov  6 08:49:37 1994" (a day below 10 after a
// blank); nullopt for anything else.
std::optional<TimePoint> asctime_date(std::string_view text) {
  if (text.size() != 24 || text[3] != ' ' || text[7] != ' ' || text[10] != ' ' ||
      text[19] != ' ')
    return std::nullopt;
  const std::string_view day = text[8] == ' ' ? text.substr(9, 1) : text.substr(8, 2);
  return moment(digits(day), month_number(text.substr(4, 3)), digits(text.substr(20, 4)),
                time_of_day(text.substr(11, 8)));
}

// An HTTP date in any of its three forms; nullopt for anything else.
std::optional<TimePoint> http_date(std::string_view text, TimePoint now) {
  if (auto date = imf_date(text)) return date;
  if (auto date = rfc850_date(text, now)) return date;
  return asctime_date(text);
}

}  // namespace

std::optional<seconds> retry_after_wait(std::string_view header_block, TimePoint now) {
  const std::optional<std::string_view> value = header_value(header_block, "Retry-After");
  if (!value) return std::nullopt;
  if (is_decimal(*value)) {
    const auto count = digits(*value);
    return count ? seconds(*count) : seconds::max();
  }
  const auto when = http_date(*value, now);
  if (!when) return std::nullopt;
  if (*when <= now) return seconds(0);
  return std::chrono::ceil<seconds>(*when - now);
}
