#include "tests/web/url_routines.hpp"

#include "text/extract.hpp"
#include "web/url.hpp"

namespace {

// The host and port with only their last two labels kept (when there are more than one).
Text last_two_labels(Text s) {
  const TextList labels = split_text(s, ".");
  const int n = list_size(labels);
  if (n > 1) s = concat_text(list_item(labels, n - 1), ".", list_item(labels, n));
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
  Text host;
  if (level_count) {
    host = counted_host(to_lower_case(url), strip_subdomains, *level_count);
  } else {
    host = url_authority(url);
    if (strip_subdomains) host = last_two_labels(host);
  }
  return keep_port ? host : without_port(host);
}

int url_port(const Text& url) { return url_parts(url).port; }

Text url_path(const Text& url) { return url_parts(url).path; }
