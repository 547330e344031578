// url_host, url_port and url_path over any bytes.
// Input: url, options: [0] bit 0 strip_subdomains, bit 1 keep_port, bit 2 level_count
// given, [1] level_count.
#include <optional>
#include <string>

#include "tests/fuzz/fuzz_support.hpp"
#include "tests/web/url_routines.hpp"
#include "text/text.hpp"

namespace {

using fuzz::require;

bool starts_https(const Text& url) { return to_lower_case(text_left(url, 5)) == Text("https"); }

void check_host(const Text& url, bool strip_subdomains, bool keep_port,
                std::optional<int> level_count) {
  const Text host = url_host(url, strip_subdomains, keep_port, level_count);
  require(to_lower_case(host) == host, "url_host: the host is lower case");
  if (!keep_port) require(!fuzz::has_at_char_start(host.view(), ':'), "url_host: no port without keep_port");
  if (level_count) return;  // label counting drops every scheme inside: no longer a piece of the url
  require(to_lower_case(url).view().find(host.view()) != std::string_view::npos,
          "url_host: the host is a piece of the lower-cased url");
  require(!fuzz::has_at_char_start(host.view(), '/'), "url_host: the host holds no path");
}

void check_port(const Text& url) {
  const int port = url_port(url);
  const Text host = url_host(url, false, true);
  const int colon = find_text_reverse(host, ":");
  if (colon == -1) {
    require(port == (starts_https(url) ? 443 : 80), "url_port: 443 for https, else 80");
    return;
  }
  // After the colon, to_int reads any number and wraps, so a port outside 0..65535 is
  // what the address wrote; a plain run of up to nine digits is read as it stands.
  const std::string digits = text_right(host, text_length(host) - colon).str();
  if (!digits.empty() && digits.size() <= 9 &&
      digits.find_first_not_of("0123456789") == std::string::npos)
    require(port == std::stoi(digits), "url_port: the digits after the host's last colon");
}

void check_path(const Text& url) {
  const Text path = url_path(url);
  require(!path.empty() && path.view().front() == '/', "url_path: the path starts with /");
  require(path == Text("/") || url.view().ends_with(path.view()),
          "url_path: the path is the end of the url, in its own case");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Fields fields(data, size);
  const Text url = fields.text();
  const bool strip_subdomains = fields.flag(0, 0);
  const bool keep_port = fields.flag(0, 1);
  const std::optional<int> level_count =
      fields.flag(0, 2) ? std::optional<int>(fields.number(1)) : std::nullopt;

  check_host(url, strip_subdomains, keep_port, level_count);
  check_host(url, false, false, std::nullopt);
  check_port(url);
  check_path(url);
  return 0;
}
