#include "web/url.hpp"

#include "text/extract.hpp"

namespace {

// "scheme://host/..." -> "host" (port included); an address without a scheme counts
// as "http://".
Text standard_host(Text s, bool strip_subdomains) {
  if (compare_text(text_right(s, 1), "/") != 0) s = concat_text(std::move(s), "/");
  if (compare_text(text_left(s, 8), "https://") == 0) {
    s = text_between(s, "https://", "/");
  } else {
    if (find_text(s, "http://") == -1) s = concat_text("http://", s);
    s = text_between(s, "http://", "/");
  }
  if (strip_subdomains) {
    const TextList labels = split_text(s, ".");
    const int n = list_size(labels);
    if (n > 1) s = concat_text(list_item(labels, n - 1), ".", list_item(labels, n));
  }
  return s;
}

// The position of the last "." that ends before `before`; -1 stays -1.
int dot_before(const Text& s, int before) {
  return before == -1 ? -1 : find_text_reverse(s, ".", before);
}

// Keeps the last level_count + 2 labels (+ 1 with strip_subdomains).
Text counted_host(Text s, bool strip_subdomains, int level_count) {
  s = replace_subtext(s, "http://", "");
  s = replace_subtext(s, "https://", "");
  const int slash = find_text(s, "/");
  if (slash != -1) s = text_left(s, slash - 1);

  const int n = text_length(s);
  int b = n;
  for (int i = 0; i < level_count && b != -1; ++i) b = dot_before(s, b);
  const int c = dot_before(s, b);
  if (strip_subdomains) return text_right(s, n - c);
  if (c != -1) {
    const int d = dot_before(s, c);
    if (d != -1) return text_right(s, n - d);
  }
  return s;
}

// The text after the host's last ":"; without one, the scheme's port (443 for "https...").
int port_of(const Text& host_and_port, const Text& lower_url) {
  const int colon = find_text_reverse(host_and_port, ":");
  if (colon != -1) return to_int(text_right(host_and_port, text_length(host_and_port) - colon));
  return compare_text(text_left(lower_url, 5), "https") == 0 ? 443 : 80;
}

// From the first "/" at or after where `host` first stands in the address (any case);
// "/" when there is none.
Text path_after(const Text& url, const Text& host) {
  const int host_at = find_text(url, host, 1, true);
  const int slash = find_text(url, "/", host_at);
  if (slash == -1) return "/";
  return text_right(url, text_length(url) - slash + 1);
}

Text without_port(const Text& host) {
  const int colon = find_text(host, ":");
  return colon == -1 ? host : text_left(host, colon - 1);
}

}  // namespace

Text url_host(const Text& url, bool strip_subdomains, bool keep_port,
              std::optional<int> level_count) {
  const Text lower = to_lower_case(url);
  const Text host = level_count ? counted_host(lower, strip_subdomains, *level_count)
                                : standard_host(lower, strip_subdomains);
  return keep_port ? host : without_port(host);
}

UrlParts url_parts(const Text& url) {
  const Text lower = to_lower_case(url);
  const Text host_and_port = standard_host(lower, false);
  UrlParts parts;
  parts.host = without_port(host_and_port);
  parts.port = port_of(host_and_port, lower);
  parts.path = path_after(url, parts.host);
  return parts;
}

int url_port(const Text& url) { return url_parts(url).port; }

Text url_path(const Text& url) { return url_parts(url).path; }
