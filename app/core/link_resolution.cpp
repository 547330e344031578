// From the code of a sound to its title and the list of its segment addresses.
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "app/core/file_name.hpp"
#include "app/core/link_resolution.hpp"
#include "app/core/service.hpp"
#include "app/core/texts.hpp"
#include "text/codepage.hpp"
#include "text/cp936_unicode.hpp"
#include "text/extract.hpp"
#include "web/web_request.hpp"

namespace {

// The most bytes a page, detail record or playlist may hold: far above any real one (a
// page is some hundred kilobytes, a playlist of 100,000 segments about 6 MB), and small
// enough that holding and converting one stays within any machine's memory.
constexpr std::size_t kHeldBodyLimit = std::size_t{64} << 20;

// The body of one GET as text, as the service sent it (UTF-8); empty, as a failed request,
// when the body did not end cleanly (a read failed, it was cut short of its length or final
// chunk, timed out, or went past kHeldBodyLimit) or memory for it could not be had.
Text fetch_body(const Text& url, WebRequestOptions options = {}) {
  bool complete = false;
  options.body_complete = &complete;
  options.max_body_bytes = kHeldBodyLimit;
  try {
    const Bytes body = web_request(url, options);
    return complete ? bytes_to_text(body) : Text();
  } catch (const std::bad_alloc&) {
    return Text();
  }
}

// `text` converted from UTF-8 to code page 936 whatever the service declares; empty when
// memory for it could not be had.
Text converted(const Text& text) {
  try {
    return utf8_to_gbk(text);
  } catch (const std::bad_alloc&) {
    return Text();
  }
}

// The body of one GET in code page 936, as fetch_body and converted give it.
Text fetch_text(const Text& url, WebRequestOptions options = {}) {
  return converted(fetch_body(url, options));
}

// The title as the UTF-8 page wrote it: its bytes between the markers, found byte by byte
// (no UTF-8 character holds another's bytes); `title`, the code page 936 cut, in UTF-8
// when those bytes are not UTF-8 or it is empty.
std::string page_title_utf8(const Text& page, const Text& title) {
  if (title.empty()) return {};
  const std::string_view bytes = page.view();
  const std::size_t left = bytes.find(texts::kTitleLeft);
  const std::size_t from = left == std::string_view::npos ? left : left + std::strlen(texts::kTitleLeft);
  const std::size_t right = left == std::string_view::npos ? left : bytes.find(texts::kTitleRightUtf8, from);
  if (right == std::string_view::npos || right == from) return cp936_to_utf8(title);
  const std::string_view cut = bytes.substr(from, right - from);
  return is_utf8_text(cut) ? std::string(cut) : cp936_to_utf8(title);
}

// The detail request's header lines; the User-Agent line is last, with no line break.
Text detail_headers(const Text& base, const Text& code) {
  Text headers =
      "X-Requested-With: XMLHttpRequest\r\n"
      "Accept: application/json, text/javascript, */*; q=0.01\r\n"
      "Referer: ";
  headers += concat_text(base, "/sound/", code);
  headers +=
      "\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 6.1; WOW64; "
      "Trident/6.0; SLCC2; .NET CLR 2.0.50727; .NET CLR 3.5.30729; .NET CLR 3.0.30729; "
      ".NET4.0C; .NET4.0E)";
  return headers;
}

// The playlist's address from the `source` field of the detail record, its JSON-escaped
// slashes (every backslash, in fact) removed.
Text fetch_playlist_address(const Text& base, const Text& code) {
  Text headers = detail_headers(base, code);
  WebRequestOptions options;
  options.headers = &headers;
  const Text detail = fetch_text(concat_text(base, "/sound/detail?ids=%5B", code, "%5D"), options);
  return replace_subtext(text_between(detail, texts::kSourceLeft, texts::kSourceRight), "\\", "");
}

// What an item of the playlist's cut stands for in the list. An item holding a line
// break was cut across lines, from an "http://" that starts no segment line (a key's
// address, say) to the ".ts" of the next segment line: it stands for its last line when
// that line is an address (starts with "http://", in any case), the real segment, and
// for nothing otherwise. So no listed item holds a CR or LF: one would show as a single
// item in one build's list box and as several in the other's, and reach the wire when
// fetched.
std::optional<Text> listed_address(const Text& item) {
  const std::size_t last_break = item.view().find_last_of("\r\n");
  if (last_break == std::string_view::npos) return item;
  const Text last_line(item.view().substr(last_break + 1));
  if (find_text(last_line, "http://", 1, true) != 1) return std::nullopt;
  return last_line;
}

// Every "http://" ... ".ts" address of the playlist, in order, case of the markers ignored,
// as listed_address gives it.
TextList collect_segments(const Text& playlist) {
  CollectOptions options;
  options.keep_left_delimiter = true;
  options.keep_right_delimiter = true;
  TextList items;
  collect_all_between(playlist, "http://", ".ts", items, options);
  TextList segments;
  for (const Text& item : items) {
    if (const std::optional<Text> address = listed_address(item)) list_append(segments, *address);
  }
  return segments;
}

}  // namespace

ResolvedLinks resolve_links(const Text& base, const Text& code) {
  ResolvedLinks links;
  WebRequestOptions page_options;
  page_options.no_answer = &links.no_answer;
  const Text page = fetch_body(sound_page_address(base, code), page_options);
  // A service that could not be reached (or a code that can't be sent) ends it here; a
  // page that failed once the service was reached is a failed request like any other.
  if (service_unreached(links.no_answer) || links.no_answer == NoAnswer::not_sent) return links;
  links.no_answer = NoAnswer::answered;
  links.title = text_between(converted(page), texts::kTitleLeft, texts::kTitleRight);
  links.title_utf8 = page_title_utf8(page, links.title);
  links.file_name = output_file_name(links.title);
  links.segments = collect_segments(fetch_text(fetch_playlist_address(base, code)));
  return links;
}
