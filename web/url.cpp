#include "web/url.hpp"

#include "text/extract.hpp"
#include "web/ascii.hpp"

namespace {

// The text after the host's last ":"; without one, the scheme's port (443 for "https...").
int port_of(const Text& host_and_port, const Text& url) {
  const int colon = find_text_reverse(host_and_port, ":");
  if (colon != -1) return to_int(text_right(host_and_port, text_length(host_and_port) - colon));
  return is_https_address(url) ? 443 : 80;
}

// From the first "/" at or after where `host` first stands in the address (any case);
// "/" when there is none.
Text path_after(const Text& url, const Text& host) {
  const int host_at = find_text(url, host, 1, true);
  const int slash = find_text(url, "/", host_at);
  if (slash == -1) return "/";
  return text_right(url, text_length(url) - slash + 1);
}

}  // namespace

bool is_https_address(const Text& url) { return starts_with_ignoring_case(url.view(), "https"); }

Text url_authority(const Text& url) {
  Text s = to_lower_case(url);
  if (compare_text(text_right(s, 1), "/") != 0) s = concat_text(std::move(s), "/");
  if (compare_text(text_left(s, 8), "https://") == 0) return text_between(s, "https://", "/");
  if (find_text(s, "http://") == -1) s = concat_text("http://", s);
  return text_between(s, "http://", "/");
}

Text without_port(const Text& host) {
  const int colon = find_text(host, ":");
  return colon == -1 ? host : text_left(host, colon - 1);
}

UrlParts url_parts(const Text& url) {
  const Text host_and_port = url_authority(url);
  UrlParts parts;
  parts.host = without_port(host_and_port);
  parts.port = port_of(host_and_port, url);
  parts.path = path_after(url, parts.host);
  return parts;
}
