// The internet layer on Windows: WinINet's ANSI entry points, with what the program relies
// on set or checked here instead of left to the library's defaults:
// - time-outs: 60 s to connect, 30 s without a byte either way, set on every handle;
// - the request target is request_target's, the same as the other platform's;
// - redirects are followed here, at most kMaxRedirects, under the flag word's scheme rules
//   (WinINet's own following never stops on a loop);
// - an answer counts only with a status line and header lines (is_http_answer);
// - a body announced by a Content-Length is read to that length exactly: fewer bytes fail
//   the read, bytes past it are never handed out;
// - a failed read is passed up as a failure, never as the end of the body;
// - each read asks for no more than has arrived, so a trickling body is seen as it comes;
// - the low-speed limit and the content-coding rule of transfer_rules fail the read;
// - WinINet's own cookie store is always kept out (it keeps every cookie and sends them
//   all); a request that leaves cookies to the layer gets a Cookie line from the
//   program's bounded store (cookie_store.hpp), which takes every hop's Set-Cookie lines.
// Handles are objects of this file that own their WinINet handles; web_request closes
// every one it opens, newest first.
#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "web/ascii.hpp"
#include "web/cookie_store.hpp"
#include "web/http_answer.hpp"
#include "web/inet.hpp"
#include "web/inet_object.hpp"
#include "web/inet_wininet_testing.hpp"
#include "web/redirect.hpp"
#include "web/request_target.hpp"
#include "web/transfer_rules.hpp"

// The shared redirect rules read the flag word with the values of web/inet_flags.hpp.
static_assert(INTERNET_FLAG_NO_AUTO_REDIRECT == 0x00200000 &&
              INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS == 0x00004000 &&
              INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTP == 0x00008000);

namespace {

constexpr DWORD kConnectTimeoutMs = 60'000;
constexpr DWORD kIdleTimeoutMs = 30'000;
std::atomic<DWORD> g_connect_timeout_ms{kConnectTimeoutMs};
std::atomic<DWORD> g_idle_timeout_ms{kIdleTimeoutMs};
std::atomic<long long> g_low_speed_time_ms{kLowSpeedTime.count()};

// One WinINet handle, closed when dropped.
class WinInetHandle {
 public:
  explicit WinInetHandle(HINTERNET handle = nullptr) : handle_(handle) {}
  ~WinInetHandle() { reset(); }
  WinInetHandle(const WinInetHandle&) = delete;
  WinInetHandle& operator=(const WinInetHandle&) = delete;
  HINTERNET get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  void reset(HINTERNET handle = nullptr) {
    if (handle_ != nullptr) InternetCloseHandle(handle_);
    handle_ = handle;
  }

 private:
  HINTERNET handle_;
};

// The time-outs WinINet applies to everything under this handle, set explicitly: left to
// the library, a server that stops sending holds a download for ever.
void set_timeouts(HINTERNET handle) {
  DWORD connect = g_connect_timeout_ms;
  DWORD idle = g_idle_timeout_ms;
  InternetSetOptionA(handle, INTERNET_OPTION_CONNECT_TIMEOUT, &connect, sizeof connect);
  InternetSetOptionA(handle, INTERNET_OPTION_RECEIVE_TIMEOUT, &idle, sizeof idle);
  InternetSetOptionA(handle, INTERNET_OPTION_SEND_TIMEOUT, &idle, sizeof idle);
}

// The process's cookie store, shared by every request that leaves cookies to the layer.
struct SharedCookies {
  std::mutex mutex;
  CookieStore store;
};

// Never destroyed: a request's thread may still run as the program ends.
SharedCookies& shared_cookies() {
  static SharedCookies* instance = new SharedCookies;
  return *instance;
}

CookieTime cookie_now() {
  return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

std::string stored_cookie_line(const HopAddress& to) {
  SharedCookies& cookies = shared_cookies();
  std::lock_guard lock(cookies.mutex);
  return cookies.store.cookie_line(to, cookie_now());
}

void store_cookies(std::string_view header_block, const HopAddress& from) {
  SharedCookies& cookies = shared_cookies();
  std::lock_guard lock(cookies.mutex);
  cookies.store.take_answer(header_block, from, cookie_now());
}

struct Session : InetObject {
  WinInetHandle handle;
};

struct Connection : InetObject {
  const Session* session = nullptr;
  WinInetHandle handle;
  std::string host;
  uint16_t port = 0;
};

struct Request : InetObject {
  const Connection* connection = nullptr;
  std::string verb, version;
  std::optional<std::string> referrer;
  std::vector<std::string> accept_types;  // empty: none given
  uint32_t flags = 0;
  bool stored_cookies = false;  // the layer's store sends and keeps this request's cookies
  HopAddress address;  // where the current hop goes
  std::string headers;
  std::string body;
  bool body_given = false;  // the optional block is not null
  // The connection of a hop to another server than the connection's, while the current
  // hop goes there; declared before `handle`, so that the request is closed before the
  // connection that carries it.
  WinInetHandle hop_connection;
  WinInetHandle handle;
  bool answered = false;  // an HTTP answer arrived
  bool failed = false;
  bool request_sent = false;  // the current send got as far as writing the request
  std::optional<unsigned long long> remaining;  // body bytes still announced
  bool coded = false;  // the answer names a content coding
  LowSpeedCheck low_speed{kLowSpeedBytes, kLowSpeedTime};
  std::uint64_t received = 0;  // body bytes read
};

bool fail(Request& r) {
  r.failed = true;
  return false;
}

// A header of the answer as text; nullopt when it has none.
std::optional<std::string> query_text(HINTERNET request, DWORD level) {
  DWORD size = 0;
  HttpQueryInfoA(request, level, nullptr, &size, nullptr);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return std::nullopt;
  std::string text(size + 1, '\0');
  DWORD length = size + 1;
  if (!HttpQueryInfoA(request, level, text.data(), &length, nullptr)) return std::nullopt;
  text.resize(std::min<std::size_t>(length, std::strlen(text.c_str())));
  return text;
}

int status_code(HINTERNET request) {
  DWORD status = 0;
  DWORD length = sizeof status;
  if (!HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &length,
                      nullptr)) {
    return 0;
  }
  return static_cast<int>(status);
}

// How many body bytes the answer announces: 0 when it can have none, nullopt when it
// does not say (chunked, or no valid Content-Length: the body ends where the server ends).
std::optional<unsigned long long> announced_length(const Request& r, int status) {
  if (r.verb == "HEAD" || status < 200 || status == 204 || status == 304) return 0;
  if (query_text(r.handle.get(), HTTP_QUERY_TRANSFER_ENCODING)) return std::nullopt;
  const std::optional<std::string> value = query_text(r.handle.get(), HTTP_QUERY_CONTENT_LENGTH);
  if (!value || value->empty()) return std::nullopt;
  unsigned long long length = 0;
  const char* end = value->data() + value->size();
  const auto [stop, error] = std::from_chars(value->data(), end, length);
  if (error != std::errc() || stop != end) return std::nullopt;
  return length;
}

// The status callback of every handle: notes on the request (its handle's context) that
// its request went out on a connection, which tells a time-out waiting for the answer
// from one while connecting. Handles with context 0 get no calls.
void CALLBACK on_status(HINTERNET, DWORD_PTR context, DWORD status, LPVOID, DWORD) {
  if (status == INTERNET_STATUS_REQUEST_SENT && context != 0)
    reinterpret_cast<Request*>(context)->request_sent = true;
}

bool open_hop(Request& r, HINTERNET connection) {
  std::vector<const char*> accept;
  for (const std::string& type : r.accept_types) accept.push_back(type.c_str());
  accept.push_back(nullptr);
  DWORD flags = r.flags | INTERNET_FLAG_NO_AUTO_REDIRECT | INTERNET_FLAG_NO_COOKIES;
  flags = r.address.secure ? flags | INTERNET_FLAG_SECURE : flags & ~INTERNET_FLAG_SECURE;
  const std::string target = request_target(r.address.path);
  r.handle.reset(HttpOpenRequestA(connection, r.verb.c_str(), target.c_str(),
                                  r.version.empty() ? nullptr : r.version.c_str(),
                                  r.referrer ? r.referrer->c_str() : nullptr,
                                  r.accept_types.empty() ? nullptr : accept.data(), flags,
                                  reinterpret_cast<DWORD_PTR>(&r)));
  if (!r.handle) return false;
  set_timeouts(r.handle.get());
  return true;
}

// The header text without the lines a redirect to another server leaves out.
std::string headers_for_another_server(std::string_view headers) {
  std::string kept;
  for (const std::string_view line : split_lines(headers)) {
    if (is_first_server_line(line)) continue;
    kept += kept.empty() ? "" : "\r\n";
    kept += line;
  }
  return kept;
}

// Moves the request on to `next`, with the verb and body the redirect's `status` leaves.
bool start_next_hop(Request& r, const HopAddress& next, int status) {
  const bool other_server = next.host != r.address.host || next.port != r.address.port;
  if (other_server) r.headers = headers_for_another_server(r.headers);
  r.verb = verb_after_redirect(r.verb, status);
  if (redirect_goes_on_as_get(status)) {
    r.body.clear();
    r.body_given = false;
  }
  r.address = next;
  r.handle.reset();
  r.hop_connection.reset();
  if (next.host == r.connection->host && next.port == r.connection->port)
    return open_hop(r, r.connection->handle.get());
  r.hop_connection.reset(InternetConnectA(r.connection->session->handle.get(), next.host.c_str(),
                                          next.port, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0,
                                          0));
  if (!r.hop_connection) return false;
  set_timeouts(r.hop_connection.get());
  return open_hop(r, r.hop_connection.get());
}

// The header text of the current hop: the request's, with a Cookie line from the store
// after it when the request leaves its cookies to the layer and some go to this address.
std::string hop_headers(const Request& r) {
  if (!r.stored_cookies) return r.headers;
  const std::string cookies = stored_cookie_line(r.address);
  if (cookies.empty()) return r.headers;
  std::string headers = r.headers;
  if (!headers.empty() && headers.back() != '\n') headers += "\r\n";
  return headers + "Cookie: " + cookies;
}

thread_local SendError t_send_error = SendError::none;  // inet_send_error's

// Why a send that failed with WinINet's `error` got no answer; none for other causes.
SendError send_error_of(DWORD error, bool request_sent) {
  switch (error) {
    case ERROR_INTERNET_CANNOT_CONNECT: return SendError::refused;
    case ERROR_INTERNET_NAME_NOT_RESOLVED: return SendError::name_not_found;
    case ERROR_INTERNET_TIMEOUT:
      return request_sent ? SendError::answer_timed_out : SendError::connect_timed_out;
    default: return SendError::none;
  }
}

Sent send_once(Request& r) {
  r.answered = false;
  r.request_sent = false;
  const std::string headers = hop_headers(r);
  if (!HttpSendRequestA(r.handle.get(), headers.data(), static_cast<DWORD>(headers.size()),
                        r.body_given ? r.body.data() : nullptr,
                        static_cast<DWORD>(r.body.size()))) {
    t_send_error = send_error_of(GetLastError(), r.request_sent);
    return Sent::failed;
  }
  t_send_error = SendError::none;
  const std::optional<std::string> block = query_text(r.handle.get(), HTTP_QUERY_RAW_HEADERS_CRLF);
  r.answered = block && is_http_answer(*block);
  if (r.answered && r.stored_cookies) store_cookies(*block, r.address);
  return r.answered ? Sent::answered : Sent::not_http;
}

// The current hop sent again on a new request handle: WinINet closed the connection that
// gave no answer with the request on it, so the new handle opens a new one.
Sent send_again(Request& r) {
  r.handle.reset();
  const HINTERNET connection =
      r.hop_connection ? r.hop_connection.get() : r.connection->handle.get();
  return open_hop(r, connection) ? send_once(r) : Sent::failed;
}

// Sends the current hop; true when an HTTP answer came back, asking once more on a new
// connection when the first answer was none.
bool send_hop(Request& r) {
  return send_with_one_retry([&] { return send_once(r); }, [&] { return send_again(r); });
}

// The Location of a redirect answer, when the request follows it; nullopt otherwise.
std::optional<std::string> followed_location(const Request& r, int status) {
  if (!follows_redirect(r.flags, status)) return std::nullopt;
  return query_text(r.handle.get(), HTTP_QUERY_LOCATION);
}

bool send(Request& r) {
  for (int redirects = 0;; ++redirects) {
    if (!send_hop(r)) return fail(r);
    const int status = status_code(r.handle.get());
    const std::optional<std::string> location = followed_location(r, status);
    if (!location) {
      r.remaining = announced_length(r, status);
      const std::optional<std::string> block =
          query_text(r.handle.get(), HTTP_QUERY_RAW_HEADERS_CRLF);
      r.coded = block && has_content_coding(*block);
      r.low_speed = LowSpeedCheck(kLowSpeedBytes, std::chrono::milliseconds(g_low_speed_time_ms));
      r.low_speed.restart(0, LowSpeedCheck::Clock::now());
      return true;
    }
    const std::optional<HopAddress> next = redirect_target(r.address, *location);
    if (redirects == kMaxRedirects || !next ||
        !scheme_change_allowed(r.flags, r.address.secure, next->secure) ||
        !start_next_hop(r, *next, status)) {
      return fail(r);
    }
  }
}

}  // namespace

void inet_wininet_set_timeouts_for_testing(std::chrono::milliseconds connect,
                                           std::chrono::milliseconds idle) {
  g_connect_timeout_ms = static_cast<DWORD>(connect.count());
  g_idle_timeout_ms = static_cast<DWORD>(idle.count());
}

void inet_wininet_set_low_speed_time_for_testing(std::chrono::milliseconds time) {
  g_low_speed_time_ms = time.count();
}

void inet_wininet_reset_settings_for_testing() {
  g_connect_timeout_ms = kConnectTimeoutMs;
  g_idle_timeout_ms = kIdleTimeoutMs;
  g_low_speed_time_ms = kLowSpeedTime.count();
}

InetHandle inet_open(const char* agent, uint32_t access_type, const char* proxy,
                     const char* proxy_bypass, uint32_t flags) {
  return guarded<InetHandle>(nullptr, [&]() -> InetHandle {
    auto session = std::make_unique<Session>();
    session->handle.reset(InternetOpenA(agent, access_type, proxy, proxy_bypass, flags));
    if (!session->handle) return nullptr;
    set_timeouts(session->handle.get());
    InternetSetStatusCallback(session->handle.get(), on_status);  // handles under it inherit
    return session.release();
  });
}

InetHandle inet_connect(InetHandle internet, const char* host, uint16_t port, const char* user,
                        const char* password, uint32_t service, uint32_t flags,
                        uintptr_t context) {
  return guarded<InetHandle>(nullptr, [&]() -> InetHandle {
    const Session* session = as<Session>(internet);
    if (session == nullptr || host == nullptr) return nullptr;
    auto connection = std::make_unique<Connection>();
    connection->session = session;
    connection->handle.reset(InternetConnectA(session->handle.get(), host, port, user, password,
                                              service, flags, context));
    if (!connection->handle) return nullptr;
    set_timeouts(connection->handle.get());
    connection->host = host;
    connection->port = port;
    return connection.release();
  });
}

InetHandle inet_open_request(InetHandle connection, const char* verb, const char* object_path,
                             const char* version, const char* referrer,
                             const char** accept_types, uint32_t flags, uintptr_t /*context*/) {
  return guarded<InetHandle>(nullptr, [&]() -> InetHandle {
    const Connection* parent = as<Connection>(connection);
    if (parent == nullptr) return nullptr;
    auto r = std::make_unique<Request>();
    r->connection = parent;
    r->verb = verb != nullptr && *verb != '\0' ? verb : "GET";
    if (version != nullptr) r->version = version;
    if (referrer != nullptr) r->referrer = referrer;
    for (const char** type = accept_types; type != nullptr && *type != nullptr; ++type)
      r->accept_types.emplace_back(*type);
    r->flags = flags;
    r->stored_cookies = (flags & INTERNET_FLAG_NO_COOKIES) == 0;
    r->address = {(flags & INTERNET_FLAG_SECURE) != 0, parent->host, parent->port,
                  object_path != nullptr ? object_path : ""};
    if (!open_hop(*r, parent->handle.get())) return nullptr;
    return r.release();
  });
}

bool inet_send_request(InetHandle request, const char* headers, uint32_t headers_length,
                       const void* optional, uint32_t optional_length) {
  t_send_error = SendError::none;
  return guarded(false, [&] {
    Request* r = as<Request>(request);
    if (r == nullptr || r->answered || r->failed) return false;
    if (headers != nullptr) {
      r->headers = headers_length == static_cast<uint32_t>(-1)
                       ? std::string(headers)
                       : std::string(headers, headers_length);
    }
    r->body_given = optional != nullptr;
    if (optional != nullptr) r->body.assign(static_cast<const char*>(optional), optional_length);
    return send(*r);
  });
}

bool inet_read_file(InetHandle request, void* buffer, uint32_t bytes_to_read,
                    uint32_t* bytes_read) {
  if (bytes_read == nullptr) return false;
  *bytes_read = 0;
  Request* r = as<Request>(request);
  if (r == nullptr || buffer == nullptr || !r->answered || r->failed) return false;
  if (r->remaining == 0ull) return true;
  DWORD asked = bytes_to_read;
  if (r->remaining) asked = static_cast<DWORD>(std::min<unsigned long long>(asked, *r->remaining));
  // Waits for some bytes (or the end, or the idle time-out), then takes no more than came:
  // a read of a full buffer would wait for the whole of it, however slowly it trickles.
  DWORD available = 0;
  if (!InternetQueryDataAvailable(r->handle.get(), &available, 0, 0)) return fail(*r);
  if (available > 0) asked = std::min(asked, available);
  DWORD count = 0;
  if (!InternetReadFile(r->handle.get(), buffer, asked, &count)) return fail(*r);
  if (count == 0) return r->remaining ? fail(*r) : true;  // short of the announced length
  count = std::min(count, asked);
  r->received += count;
  if (r->coded || r->low_speed.too_slow(r->received, LowSpeedCheck::Clock::now()))
    return fail(*r);
  if (r->remaining) *r->remaining -= count;
  *bytes_read = count;
  return true;
}

bool inet_query_info(InetHandle request, uint32_t info_level, void* buffer,
                     uint32_t* buffer_length, uint32_t* index) {
  const Request* r = as<Request>(request);
  if (r == nullptr || buffer_length == nullptr || !r->answered) return false;
  DWORD length = *buffer_length;
  DWORD position = index ? *index : 0;
  const bool ok = HttpQueryInfoA(r->handle.get(), info_level, buffer, &length,
                                 index ? &position : nullptr);
  *buffer_length = length;
  if (index) *index = position;
  return ok;
}

bool inet_close_handle(InetHandle handle) {
  if (handle == nullptr) return false;
  delete handle;
  return true;
}

SendError inet_send_error() { return t_send_error; }
