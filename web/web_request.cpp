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
#include "web/inet.hpp"
#include "web/inet_flags.hpp"
#include "web/response_headers.hpp"
#include "web/url.hpp"

namespace {

const Text kDefaultAgent =
    "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1; ZUVEX; .NET CLR 2.0.50727; "
    ".NET CLR 3.0.04506.648; .NET CLR 3.5.21022)";
constexpr uint32_t kReadSize = 1024;
constexpr uint32_t kStreamReadSize = 64 * 1024;  // a read for a body sink
constexpr uint32_t kHeaderBufferSize = 5000;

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

uint32_t request_flags(const Text& url, bool cookies_given, bool no_redirect) {
  uint32_t flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NEED_FILE;
  // A caller that gives its cookies (even none) keeps them itself: the layer's own store
  // then stays out, so only the caller's cookies go and the reply's come back to it alone.
  if (cookies_given) flags |= INTERNET_FLAG_NO_COOKIES;
  if (no_redirect) flags |= INTERNET_FLAG_NO_AUTO_REDIRECT;
  if (compare_text(to_lower_case(text_left(url, 5)), "https") == 0) {
    flags |= INTERNET_FLAG_SECURE;
  } else {
    flags |= INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS;
  }
  return flags;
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

// Sends the header text, and the body unless `method` is 0; false when the send failed.
bool send(InetHandle request, int method, const Text& headers, const Text& post_text,
          Bytes& post_bytes) {
  const auto headers_length = static_cast<uint32_t>(text_length(headers));
  if (method == 0) return inet_send_request(request, headers.c_str(), headers_length, "", 0);
  if (bytes_length(post_bytes) == 0) post_bytes = text_to_bytes(post_text);
  return inet_send_request(request, headers.c_str(), headers_length,
                           post_bytes.empty() ? nullptr : post_bytes.data(),
                           static_cast<uint32_t>(bytes_length(post_bytes)));
}

// Reads the body 1024 bytes at a time until a read delivers nothing; `complete` tells
// whether every read succeeded. With `limit` (0: none) the reading stops, incomplete, once
// the body would pass it. Each read lands in a zero-filled stretch at the body's
// end, so the bytes are written once, where they stay; the body's storage grows
// geometrically and, once large, without copying.
Bytes read_body(InetHandle request, std::size_t limit, bool& complete) {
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
    uint32_t count = 0;
    if (!inet_read_file(request, body.data() + size, kReadSize, &count)) complete = false;
    count = std::min(count, kReadSize);  // a layer that claims more is held to the buffer
    body.resize(size + count);
    if (count == 0) return body;
  }
}

// Reads the body until a read delivers nothing, as read_body does but in reads of up to
// 64 KiB, handing each piece to `sink` as it comes; true when every read succeeded and
// the sink took every piece.
bool stream_body(InetHandle request, const std::function<bool(std::string_view)>& sink) {
  std::string piece(kStreamReadSize, '\0');
  bool complete = true;
  for (;;) {
    uint32_t count = 0;
    if (!inet_read_file(request, piece.data(), kStreamReadSize, &count)) complete = false;
    count = std::min(count, kStreamReadSize);  // a layer that claims more is held to the buffer
    if (count == 0) return complete;
    if (!sink(std::string_view(piece.data(), count))) return false;
  }
}

// The raw header block; 5000 blanks when the query leaves its buffer alone (no answer, or
// a block that does not fit). Blanks rather than empty text, on purpose: callers have
// always got the blank-filled buffer back, and the block's readers (response_status, the
// Location and Set-Cookie parse) find nothing in blanks, so none takes them for an answer.
Text query_raw_headers(InetHandle request) {
  std::string buffer(kHeaderBufferSize, ' ');  // its terminating NUL ends the text
  uint32_t length = kHeaderBufferSize;
  inet_query_info(request, HTTP_QUERY_RAW_HEADERS_CRLF, buffer.data(), &length, nullptr);
  return Text(buffer.c_str());
}

// The status code of the answer through the layer's status query; 0 without an answer.
int query_status(InetHandle request) {
  uint32_t status = 0;
  uint32_t length = sizeof status;
  if (!inet_query_info(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &length,
                       nullptr)) {
    return 0;
  }
  return static_cast<int>(status);
}

// Location and Set-Cookie lines of the raw block; returns the cookies "a=1; b=2".
Text parse_raw_headers(const Text& raw_headers, Text& location) {
  Text cookies;
  for (const Text& line : split_text(raw_headers, "\r\n")) {
    if (find_text(line, "Location:") != -1) location = header_line_value(line);
    if (find_text(line, "Set-Cookie") != -1) {
      const Text cookie = trim_both_ends(text_between(line, "Set-Cookie:", ";"));
      cookies = concat_text(std::move(cookies), cookie);
      cookies = concat_text(std::move(cookies), "; ");
    }
  }
  return text_left(cookies, text_length(cookies) - 2);
}

// A port the connection cannot carry is not wrapped into another one.
bool port_in_range(int port) { return port >= 0 && port <= 0xFFFF; }

// Owns one handle of the layer and closes it when dropped, so that the handles go in
// the reverse order of their opening.
class InetOwner {
 public:
  explicit InetOwner(InetHandle handle) : handle_(handle) {}
  ~InetOwner() { close(); }
  InetOwner(const InetOwner&) = delete;
  InetOwner& operator=(const InetOwner&) = delete;
  InetHandle get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  void close() {
    if (handle_ != nullptr) inet_close_handle(handle_);
    handle_ = nullptr;
  }

 private:
  InetHandle handle_;
};

InetHandle open_internet(const Text& agent, const std::optional<Text>& proxy) {
  const char* agent_arg = compare_text(agent, "") == 0 ? nullptr : agent.c_str();
  if (!proxy) return inet_open(agent_arg, INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  const Text proxy_list = concat_text("http=", *proxy);
  return inet_open(agent_arg, INTERNET_OPEN_TYPE_PROXY, proxy_list.c_str(), "", 0);
}

NoAnswer no_answer_of(int status, SendError send_error) {
  if (status != 0) return NoAnswer::none;
  switch (send_error) {
    case SendError::refused: return NoAnswer::refused;
    case SendError::name_not_found: return NoAnswer::name_not_found;
    case SendError::connect_timed_out: return NoAnswer::timed_out;
    case SendError::answer_timed_out: return NoAnswer::answer_timed_out;
    case SendError::none: break;
  }
  return NoAnswer::other;
}

InetHandle connect_to_host(InetHandle internet, const UrlParts& parts) {
  if (!port_in_range(parts.port)) return nullptr;
  return inet_connect(internet, parts.host.c_str(), static_cast<uint16_t>(parts.port), nullptr,
                      nullptr, INTERNET_SERVICE_HTTP, 0, 0);
}

}  // namespace

bool service_unreached(NoAnswer cause) {
  return cause == NoAnswer::refused || cause == NoAnswer::name_not_found ||
         cause == NoAnswer::timed_out;
}

Bytes web_request(const Text& url, const WebRequestOptions& options) {
  Outputs out(options);
  if (options.no_answer) *options.no_answer = NoAnswer::not_sent;
  const bool cookies_given = options.send_cookies != nullptr;
  const char* verb = options.method == 1 ? "POST" : "GET";
  if (!fits_the_wire(url, false) || !fits_the_wire(out.headers, true) ||
      !fits_the_wire(out.send_cookies, false)) {
    return {};
  }

  InetOwner internet(open_internet(choose_agent(out.headers), options.proxy));
  if (!internet) return {};
  const UrlParts parts = url_parts(url);
  InetOwner connection(connect_to_host(internet.get(), parts));
  if (!connection) return {};
  const uint32_t flags = request_flags(url, cookies_given, options.no_redirect);
  InetOwner request(inet_open_request(connection.get(), verb, parts.path.c_str(), "HTTP/1.1",
                                      nullptr, nullptr, flags, 0));
  if (!request) return {};

  out.headers = complete_headers(out.headers, url, out.send_cookies);
  const bool sent = send(request.get(), options.method, out.headers, options.post_text,
                         out.post_bytes);
  const SendError send_error = inet_send_error();
  bool read_whole = false;
  Bytes body;
  if (options.body_sink) {
    read_whole = stream_body(request.get(), options.body_sink);
  } else {
    body = read_body(request.get(), options.max_body_bytes, read_whole);
  }
  out.body_complete = sent && read_whole;
  out.raw_headers = query_raw_headers(request.get());
  if (options.status || options.no_answer) out.status = query_status(request.get());
  if (options.no_answer) *options.no_answer = no_answer_of(out.status, send_error);
  request.close();
  connection.close();
  internet.close();

  out.returned_cookies = parse_raw_headers(out.raw_headers, out.location);
  if (cookies_given) merge_cookies(out.send_cookies, out.returned_cookies);
  // On purpose: with no Location line an empty `location` receives the whole raw header
  // block, not an empty text, as callers of this routine have always got it; a caller
  // tells it from a Location value by its status line (or blanks) at the start.
  if (compare_text(out.location, "") == 0) out.location = out.raw_headers;
  return body;
}
