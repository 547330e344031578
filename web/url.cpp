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

}  // namespace

Text url_host(const Text& url, bool strip_subdomains, bool keep_port,
              std::optional<int> level_count) {
  const Text lower = to_lower_case(url);
  const Text host = level_count ? counted_host(lower, strip_subdomains, *level_count)
                                : standard_host(lower, strip_subdomains);
  if (keep_port) return host;
  const int colon = find_text(host, ":");
  return colon == -1 ? host : text_left(host, colon - 1);
}

int url_port(const Text& url) {
  const Text host = url_host(url, false, true);
  const int colon = find_text_reverse(host, ":");
  if (colon != -1) return to_int(text_right(host, text_length(host) - colon));
  return compare_text(text_left(to_lower_case(url), 5), "https") == 0 ? 443 : 80;
}

Text url_path(const Text& url) {
  const int host_at = find_text(url, url_host(url), 1, true);
  const int slash = find_text(url, "/", host_at);
  if (slash == -1) return "/";
  return text_right(url, text_length(url) - slash + 1);
}
