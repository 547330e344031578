#include "web/web_request.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/extract.hpp"
#include "web/ascii.hpp"
#include "web/cookies.hpp"
#include "web/exchange.hpp"
#include "web/header_block.hpp"
#include "web/followed_request.hpp"
#include "web/header_lines.hpp"
#include "web/request_terms.hpp"
#include "web/response_headers.hpp"
#include "web/shared_cookies.hpp"
#include "web/url.hpp"

namespace {

// Plain characters, not a Text: a static with a destructor could be freed at the process's
// exit under a thread still making a request.
constexpr char kDefaultAgent[] =
    "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1; ZUVEX; .NET CLR 2.0.50727; "
    ".NET CLR 3.0.04506.648; .NET CLR 3.5.21022)";
constexpr std::size_t kReadSize = 1024;
constexpr std::size_t kStreamReadSize = 64 * 1024;  // a read for a body sink
constexpr std::size_t kHeaderBufferSize = 5000;

// The optional by-reference parameters: the caller's variable when given, otherwise a
// private one that is dropped at return. status and body_complete start at 0 and false.
struct Outputs {
  Text private_send_cookies, private_returned_cookies, private_headers, private_location,
      private_raw_headers;
  Bytes private_post_bytes;
  int private_status = 0;
  bool private_body_complete = false;
  Text& send_cookies;
  Text& returned_cookies;
  Text& headers;
  Text& location;
  Bytes& post_bytes;
  Text& raw_headers;
  int& status;
  bool& body_complete;

  explicit Outputs(const WebRequestOptions& o)
      : send_cookies(o.send_cookies ? *o.send_cookies : private_send_cookies),
        returned_cookies(o.returned_cookies ? *o.returned_cookies : private_returned_cookies),
        headers(o.headers ? *o.headers : private_headers),
        location(o.location ? *o.location : private_location),
        post_bytes(o.post_bytes ? *o.post_bytes : private_post_bytes),
        raw_headers(o.raw_headers ? *o.raw_headers : private_raw_headers),
        status(o.status ? *o.status : private_status),
        body_complete(o.body_complete ? *o.body_complete : private_body_complete) {
    status = 0;
    body_complete = false;
  }
  Outputs(const Outputs&) = delete;
  Outputs& operator=(const Outputs&) = delete;
};

// The header text's own User-Agent value; the default agent when it has none.
// On purpose: the name is found in any case but cut out in its own case, up to a "\r\n";
// when that gives nothing (another case, or User-Agent is the last line) the agent is the
// first line's value read to the end of the text: everything after the first ":", trimmed,
// line breaks included. The detail request sends its User-Agent last, so its agent is its
// header text from the first value on; servers have always seen that agent from this
// program, and a tidier choice would change what they see.
Text choose_agent(const Text& headers) {
  if (find_text(headers, "User-Agent:", 0, true) == -1) return kDefaultAgent;
  const Text agent = trim_both_ends(text_between(headers, "User-Agent:", "\r\n"));
  return compare_text(agent, "") != 0 ? agent : header_line_value(headers);
}

// Appends each default line whose name the text does not hold yet, then the Cookie line.
// The Content-Type line goes with a GET too, on purpose: the defaults do not depend on the
// method, and servers have always received a GET from this program with it.
Text complete_headers(Text headers, const Text& url, const Text& send_cookies) {
  if (find_text(headers, "Referer:") == -1) {
    const Text separator = compare_text(headers, "") == 0 ? "" : "\r\n";
    headers = concat_text(headers, separator, "Referer: ", url);
  }
  const std::array<std::array<const char*, 2>, 3> defaults = {{
      {"Accept:", "\r\nAccept: */*"},
      {"Accept-Language:", "\r\nAccept-Language: zh-cn"},
      {"Content-Type:", "\r\nContent-Type: application/x-www-form-urlencoded"},
  }};
  for (const auto& [searched, line] : defaults) {
    if (find_text(headers, searched) == -1) headers = concat_text(std::move(headers), line);
  }
  if (compare_text(send_cookies, "") != 0) {
    headers = concat_text(headers, "\r\nCookie: ", send_cookies);
  }
  return headers;
}

// Whether `text` can go on the wire: no control character in it. In header text
// (`lines` true) the "\r\n" between lines and a tab inside a line (which a header value
// may hold) are allowed.
bool fits_the_wire(const Text& text, bool lines) {
  const auto bad = [lines](char c) { return is_control_byte(c) && !(lines && c == '\t'); };
  const std::vector<std::string_view> parts =
      lines ? split_lines(text.view()) : std::vector{text.view()};
  return std::none_of(parts.begin(), parts.end(), [&](std::string_view part) {
    return std::any_of(part.begin(), part.end(), bad);
  });
}

// The body block: an empty one for a GET without body; otherwise `post_bytes`, filled
// from `post_text` when empty (none when that is empty too).
std::optional<std::string> body_block(RequestMethod method, const Text& post_text,
                                      Bytes& post_bytes) {
  if (method == RequestMethod::get) return std::string();
  if (bytes_length(post_bytes) == 0) post_bytes = text_to_bytes(post_text);
  if (post_bytes.empty()) return std::nullopt;
  return post_bytes.str();
}

// Reads the body 1024 bytes at a time until a read delivers nothing; `complete` tells
// whether every read succeeded. With `limit` (0: none) the reading stops, incomplete, once
// the body would pass it. Each read lands in a zero-filled stretch at the body's
// end, so the bytes are written once, where they stay; the body's storage grows
// geometrically and, once large, without copying.
Bytes read_body(FollowedRequest& followed, std::size_t limit, bool& complete) {
  Bytes body;
  complete = true;
  for (;;) {
    const std::size_t size = body.size();
    if (limit != 0 && size > limit) {
      body.resize(limit);
      complete = false;
      return body;
    }
    body.resize(size + kReadSize);
    std::size_t count = 0;
    if (!followed.read(body.data() + size, kReadSize, count)) complete = false;
    count = std::min<std::size_t>(count, kReadSize);  // an exchange that claims more is held to the buffer
    body.resize(size + count);
    if (count == 0) return body;
  }
}

// Reads the body until a read delivers nothing, as read_body does but in reads of up to
// 64 KiB, handing each piece to `sink` as it comes; true when every read succeeded and
// the sink took every piece.
bool stream_body(FollowedRequest& followed, const std::function<bool(std::string_view)>& sink) {
  std::string piece(kStreamReadSize, '\0');
  bool complete = true;
  for (;;) {
    std::size_t count = 0;
    if (!followed.read(piece.data(), kStreamReadSize, count)) complete = false;
    count = std::min<std::size_t>(count, kStreamReadSize);  // held to the buffer
    if (count == 0) return complete;
    if (!sink(std::string_view(piece.data(), count))) return false;
  }
}

// The raw header block as the caller gets it: the final answer's block (up to a NUL in
// it) when it fits a 5000-byte buffer with its ending NUL, else 5000 blanks (no answer, or a block that does
// not fit). Blanks rather than empty text, on purpose: callers have always got the
// blank-filled buffer back, and the block's readers (the status line's, the Location and
// Set-Cookie parse) find nothing in blanks, so none takes them for an answer.
Text raw_headers_of(const std::optional<std::string>& block) {
  if (block && block->size() < kHeaderBufferSize) return Text(block->c_str());
  return Text(std::string(kHeaderBufferSize, ' '));
}

// Location and Set-Cookie lines of the raw block; returns the cookies "a=1; b=2".
Text parse_raw_headers(const Text& raw_headers, Text& location) {
  Text cookies;
  for (const Text& line : split_text(raw_headers, "\r\n")) {
    if (names_location(line.view())) location = header_line_value(line);
    if (names_set_cookie(line.view())) {
      const Text cookie = trim_both_ends(text_between(line, "Set-Cookie:", ";"));
      cookies = concat_text(std::move(cookies), cookie);
      cookies = concat_text(std::move(cookies), "; ");
    }
  }
  return text_left(cookies, text_length(cookies) - 2);
}

NoAnswer no_answer_of(int status, SendError send_error) {
  if (status != 0) return NoAnswer::answered;
  switch (send_error) {
    case SendError::refused: return NoAnswer::refused;
    case SendError::name_not_found: return NoAnswer::name_not_found;
    case SendError::connect_timed_out: return NoAnswer::timed_out;
    case SendError::answer_timed_out: return NoAnswer::answer_timed_out;
    case SendError::none: break;
  }
  return NoAnswer::other;
}

// The first hop of the request for `url`, in the exchange's terms; its header lines and
// body are filled in later. A caller that gives its cookies (even none) keeps them itself:
// the program's store then stays out, so only the caller's cookies go and the reply's come
// back to it alone.
ExchangeRequest first_request(const Text& url, const Text& agent, const WebRequestOptions& o) {
  const UrlParts parts = url_parts(url);
  ExchangeRequest r;
  r.agent = agent.str();
  if (o.proxy) r.proxy = http_proxy(o.proxy->view());
  r.verb = o.method == RequestMethod::post ? "POST" : "GET";
  r.secure = is_https_address(url);
  r.host = parts.host.str();
  r.port = parts.port;
  r.path = parts.path.str();
  r.rules = hop_rules(o.send_cookies != nullptr, o.no_redirect, r.secure);
  r.abandon = o.abandon;
  return r;
}

}  // namespace

bool service_unreached(NoAnswer cause) {
  return cause == NoAnswer::refused || cause == NoAnswer::name_not_found ||
         cause == NoAnswer::timed_out;
}

Bytes web_request(const Text& url, const WebRequestOptions& options) {
  Outputs out(options);
  if (options.no_answer) *options.no_answer = NoAnswer::not_sent;
  if (!fits_the_wire(url, false) || !fits_the_wire(out.headers, true) ||
      !fits_the_wire(out.send_cookies, false)) {
    return {};
  }

  // The header text is completed and the body taken only once the exchange is set up:
  // a failed set-up leaves every variable as it was.
  ExchangeRequest first = first_request(url, choose_agent(out.headers), options);
  Text headers = complete_headers(out.headers, url, out.send_cookies);
  Bytes post_bytes = out.post_bytes;
  first.header_lines = header_lines(headers.view());
  first.body = body_block(options.method, options.post_text, post_bytes);
  FollowedRequest followed(std::move(first),
                       options.settings ? *options.settings : exchange_settings(),
                       options.cookie_store ? *options.cookie_store : process_cookies());
  if (!followed.open()) return {};
  out.headers = std::move(headers);
  out.post_bytes = std::move(post_bytes);

  const bool sent = followed.send();
  bool read_whole = false;
  Bytes body;
  if (options.body_sink) {
    read_whole = stream_body(followed, options.body_sink);
  } else {
    body = read_body(followed, options.max_body_bytes, read_whole);
  }
  out.body_complete = sent && read_whole;
  out.raw_headers = raw_headers_of(followed.header_block());
  out.status = followed.status();
  if (options.no_answer) *options.no_answer = no_answer_of(out.status, followed.send_error());
  followed.close();

  out.returned_cookies = parse_raw_headers(out.raw_headers, out.location);
  if (options.send_cookies != nullptr) merge_cookies(out.send_cookies, out.returned_cookies);
  // On purpose: with no Location line an empty `location` receives the whole raw header
  // block, not an empty text, as callers of this routine have always got it; a caller
  // tells it from a Location value by its status line (or blanks) at the start.
  if (compare_text(out.location, "") == 0) out.location = out.raw_headers;
  return body;
}
