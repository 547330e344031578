/*
 * Decides whether an answer is followed as a redirect and builds the next request from it.
 * redirect_target turns a Location value into a HopAddress measured from the address that
 * answered, using take_authority for absolute and scheme-less forms and directory_of for relative
 * paths. verb_after_redirect, scheme_change_allowed and is_first_server_line decide what the next
 * request keeps. No function holds state; each reads only its arguments.
 */
#include "web/redirect.hpp"

#include <algorithm>
#include <charconv>

#include "web/ascii.hpp"
#include "web/header_block.hpp"

namespace {

// A control byte anywhere rejects the whole Location, so a CR or LF never ends up in the next
// request's path.
bool has_control_character(std::string_view text) {
  return std::any_of(text.begin(), text.end(), is_control_byte);
}

// "host[:port]/path...": fills host, port (the scheme's default when none) and path.
bool take_authority(std::string_view rest, HopAddress& to) {
  // The authority ends at the first "/" or "?", or at the end: "h:81?q=1" gives authority "h:81"
  // and path "/?q=1".
  const std::size_t slash = std::min(rest.find_first_of("/?"), rest.size());
  const std::string_view authority = rest.substr(0, slash);
  std::string path(rest.substr(slash));
  if (path.empty() || path.front() != '/') path.insert(0, "/");
  // The last colon splits host from port; with none, colon is npos and host is the whole
  // authority.
  const std::size_t colon = authority.rfind(':');
  std::string_view host = authority.substr(0, colon);
  // The default is set before any port is read, so a scheme-less "//host/x" gets the default of
  // from's scheme, not from's own port.
  to.port = to.secure ? 443 : 80;
  if (colon != std::string_view::npos) {
    const std::string_view digits = authority.substr(colon + 1);
    unsigned port = 0;
    // All of digits must parse: "", "8a", "0" and "70000" all fail.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
        port == 0 || port > 0xFFFF) {
      return false;
    }
    to.port = static_cast<uint16_t>(port);
  }
  // Checked after the port, so "//:80/" fails as an empty host.
  if (host.empty()) return false;
  to.host = to_ascii_lower(host);
  to.path = std::move(path);
  return true;
}

// `from`'s path up to its query, cut after its last "/".
std::string_view directory_of(std::string_view path) {
  // The query is cut first so a "/" inside it is ignored: "/a/b?x=/y" gives "/a/".
  path = path.substr(0, path.find('?'));
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view("/") : path.substr(0, slash + 1);
}

}  // namespace

bool is_first_server_line(std::string_view line) {
  return header_line_named(line, "Cookie") || header_line_named(line, "Authorization");
}

bool is_redirect_status(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool follows_redirect(const HopRules& rules, int status) {
  return rules.follow_redirects && is_redirect_status(status);
}

std::optional<std::string_view> redirect_location(std::string_view block) {
  return header_value(block, "Location");
}

bool scheme_change_allowed(const HopRules& rules, bool from_secure, bool to_secure) {
  if (from_secure == to_secure) return true;
  return to_secure ? rules.allow_redirect_to_https : rules.allow_redirect_to_http;
}

bool redirect_goes_on_as_get(int status) { return status == 301 || status == 302 || status == 303; }

std::string verb_after_redirect(std::string_view verb, int status) {
  // POST after 303 becomes GET; POST after 307 stays POST; HEAD after 301 stays HEAD.
  if (!redirect_goes_on_as_get(status) || verb == "HEAD") return std::string(verb);
  return "GET";
}

std::optional<HopAddress> redirect_target(const HopAddress& from, std::string_view location) {
  if (has_control_character(location)) return std::nullopt;
  // The fragment goes before any parsing, so it never reaches the path.
  location = location.substr(0, location.find('#'));
  // Starting from a copy keeps from's scheme, host and port for the forms that change only the
  // path.
  HopAddress to = from;
  if (starts_with_ignoring_case(location, "http://") ||
      starts_with_ignoring_case(location, "https://")) {
    to.secure = starts_with_ignoring_case(location, "https://");
    location.remove_prefix(location.find("//") + 2);
    if (!take_authority(location, to)) return std::nullopt;
  } else if (location.substr(0, 2) == "//") {
    if (!take_authority(location.substr(2), to)) return std::nullopt;
  } else if (location.find(':') < location.find_first_of("/?")) {
    return std::nullopt;  // another scheme
  } else if (location.empty()) {
    return to;  // the same address again
  } else if (location.front() == '/') {
    to.path.assign(location);
  } else if (location.front() == '?') {
    // A bare query replaces only the query: "/a/b?x" with "?y" gives "/a/b?y".
    to.path = std::string(from.path.substr(0, from.path.find('?'))) + std::string(location);
  } else {
    // Relative to from's directory: "/a/b?x" with "c" gives "/a/c".
    to.path = std::string(directory_of(from.path)) + std::string(location);
  }
  return to;
}
