// The exchange on Windows: WinINet's ANSI entry points, one session, connection and
// request handle per exchange, with what the program relies on set or checked here instead
// of left to the library's defaults:
// - time-outs as the settings give them (to connect; without a byte either way), on every
//   handle; peers are verified against the system's store (the settings' CA file is the
//   other platform's);
// - the request target is request_target's, the same as the other platform's;
// - WinINet's own redirect following, cookie store and cache are always off: the hops
//   above the exchange follow redirects and keep the program's cookies, as on every
//   platform, and every request goes to the server;
// - the request's terms are WinINet's again here: the proxy as the list "http=host:port",
//   the header lines as one text joined by "\r\n";
// - a failed read is passed up as a failure, never as the end of the body;
// - each read asks for no more than has arrived, so a trickling body is seen as it comes;
// - a request that may be abandoned makes its blocking calls on a thread of its own
//   (call_thread.hpp) and stops waiting for one at once when abandoned: its handle
//   is closed, which ends the call on Windows, and the call is left to end by itself where
//   it does not (Wine's WinINet holds it until its time-out), owning what it touches.
#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "web/call_thread.hpp"
#include "web/exchange.hpp"
#include "web/header_lines.hpp"
#include "web/request_target.hpp"

namespace {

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
  // Forgets the handle without closing it (someone else closed it).
  void release() { handle_ = nullptr; }

 private:
  HINTERNET handle_;
};

// The time-outs WinINet applies to everything under this handle, set explicitly: left to
// the library, a server that stops sending holds a download for ever.
void set_timeouts(HINTERNET handle, const ExchangeSettings& settings) {
  DWORD connect = static_cast<DWORD>(settings.connect_timeout.count());
  DWORD idle = static_cast<DWORD>(settings.idle_timeout.count());
  InternetSetOptionA(handle, INTERNET_OPTION_CONNECT_TIMEOUT, &connect, sizeof connect);
  InternetSetOptionA(handle, INTERNET_OPTION_RECEIVE_TIMEOUT, &idle, sizeof idle);
  InternetSetOptionA(handle, INTERNET_OPTION_SEND_TIMEOUT, &idle, sizeof idle);
}

// What a request's blocking calls touch, shared by the exchange and its call thread: the
// results and bytes of the last call, the note that the request went out (the status
// callback's context), and, once a call is left running, the handles above its request,
// closed when the last of the two lets go.
struct CallState {
  BOOL ok = FALSE;
  DWORD error = 0;  // GetLastError() after a failed call
  DWORD got = 0;    // bytes read into `bytes`
  std::vector<char> bytes;
  std::atomic<bool> request_sent = false;
  WinInetHandle session, connection;  // declared in opening order: closed newest first

  // Waits for some bytes (or the end, or the idle time-out), then takes no more than came:
  // a read of a full buffer would wait for the whole of it, however slowly it trickles.
  void read(HINTERNET request, DWORD asked) {
    got = 0;
    DWORD available = 0;
    ok = InternetQueryDataAvailable(request, &available, 0, 0);
    if (!ok) return;
    if (available > 0) asked = std::min(asked, available);
    ok = InternetReadFile(request, bytes.data(), asked, &got);
    got = std::min(got, asked);
  }
};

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

// The flags of the request handle: WinINet neither follows redirects nor keeps cookies,
// and never answers from its cache (the body still goes into a cache file where one is
// kept).
DWORD request_flags(const ExchangeRequest& r) {
  DWORD flags = INTERNET_FLAG_NO_AUTO_REDIRECT | INTERNET_FLAG_NO_COOKIES |
                INTERNET_FLAG_RELOAD | INTERNET_FLAG_NEED_FILE;
  if (r.secure) flags |= INTERNET_FLAG_SECURE;
  return flags;
}

// The proxy list of the internet handle: plain http through the proxy, anything else
// direct; "http=" alone when the proxy names no server.
std::string proxy_list(const HttpProxy& proxy) {
  if (proxy.host.empty()) return "http=";
  return "http=" + proxy.host + ":" + std::to_string(proxy.port);
}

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

class WinInetExchange : public Exchange {
 public:
  WinInetExchange(ExchangeRequest request, const ExchangeSettings& settings)
      : request_(std::move(request)), settings_(settings) {
    if (request_.abandon) calls_ = std::make_unique<CallThread>(request_.abandon);
  }
  WinInetExchange(const WinInetExchange&) = delete;
  WinInetExchange& operator=(const WinInetExchange&) = delete;

  bool set_up();
  Sent send() override;
  SendError send_error() const override { return error_; }
  std::optional<std::string> header_block() const override { return block_; }
  bool read(char* buffer, std::size_t size, std::size_t& count) override;

  // The status callback of every handle: notes in the exchange's call state (its request
  // handle's context) that its request went out on a connection, which tells a time-out
  // waiting for the answer from one while connecting. Handles with context 0 get no calls.
  static void CALLBACK on_status(HINTERNET, DWORD_PTR context, DWORD status, LPVOID, DWORD) {
    if (status == INTERNET_STATUS_REQUEST_SENT && context != 0)
      reinterpret_cast<CallState*>(context)->request_sent = true;
  }

 private:
  bool fail() {
    failed_ = true;
    return false;
  }
  bool abandoned() const { return calls_ && calls_->abandoned(); }
  // Makes a blocking call: here, or on the call thread when the request may be abandoned;
  // false when it was abandoned instead.
  bool blocking(std::function<void()> call) {
    if (!calls_) {
      call();
      return true;
    }
    return calls_->run(std::move(call), [this] { leave(); });
  }
  // Leaves the call under way: closes the request handle (on Windows that ends the call)
  // and hands the handles above it to the call's state, closed once the call has ended.
  void leave() {
    request_handle_.reset();
    state_->connection.reset(connection_.get());
    connection_.release();
    state_->session.reset(session_.get());
    session_.release();
  }


  ExchangeRequest request_;
  ExchangeSettings settings_;
  // Before the handles: the request's status callback is told of its closing.
  std::shared_ptr<CallState> state_ = std::make_shared<CallState>();
  // Declared in opening order: dropped newest first.
  WinInetHandle session_, connection_, request_handle_;
  SendError error_ = SendError::none;
  std::optional<std::string> block_;
  bool failed_ = false;
  std::unique_ptr<CallThread> calls_;  // when the request may be abandoned; dropped first
};

// Opens the internet handle, the connection and the request handle, in that order; false
// when one failed (those opened are closed when the exchange is dropped, newest first).
bool WinInetExchange::set_up() {
  const ExchangeRequest& r = request_;
  const char* agent = r.agent.empty() ? nullptr : r.agent.c_str();
  session_.reset(r.proxy ? InternetOpenA(agent, INTERNET_OPEN_TYPE_PROXY,
                                         proxy_list(*r.proxy).c_str(), "", 0)
                         : InternetOpenA(agent, INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
  if (!session_) return false;
  set_timeouts(session_.get(), settings_);
  InternetSetStatusCallback(session_.get(), &WinInetExchange::on_status);  // handles under it inherit

  if (!port_fits(r.port)) return false;
  connection_.reset(InternetConnectA(session_.get(), r.host.c_str(),
                                     static_cast<INTERNET_PORT>(r.port), nullptr, nullptr,
                                     INTERNET_SERVICE_HTTP, 0, 0));
  if (!connection_) return false;
  set_timeouts(connection_.get(), settings_);

  const std::string target = request_target(r.path);
  request_handle_.reset(HttpOpenRequestA(connection_.get(), r.verb.c_str(), target.c_str(),
                                         r.version.empty() ? nullptr : r.version.c_str(),
                                         nullptr, nullptr, request_flags(r),
                                         reinterpret_cast<DWORD_PTR>(state_.get())));
  if (!request_handle_) return false;
  set_timeouts(request_handle_.get(), settings_);
  return true;
}

Sent WinInetExchange::send() {
  state_->request_sent = false;
  const ExchangeRequest& r = request_;
  const auto send_request = [state = state_, request = request_handle_.get(),
                             headers = joined_lines(r.header_lines), body = r.body]() mutable {
    state->ok = HttpSendRequestA(request, headers.data(), static_cast<DWORD>(headers.size()),
                                 body ? body->data() : nullptr,
                                 body ? static_cast<DWORD>(body->size()) : 0);
    state->error = GetLastError();
  };
  if (!blocking(send_request) || !state_->ok) {
    error_ = abandoned() ? SendError::none : send_error_of(state_->error, state_->request_sent);
    return Sent::failed;
  }
  error_ = SendError::none;
  block_ = query_text(request_handle_.get(), HTTP_QUERY_RAW_HEADERS_CRLF);
  if (!block_) return Sent::not_http;
  return Sent::answered;
}

bool WinInetExchange::read(char* buffer, std::size_t size, std::size_t& count) {
  count = 0;
  if (buffer == nullptr || !block_ || failed_ || abandoned()) return false;
  const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(size, MAXDWORD));
  if (state_->bytes.size() < asked) state_->bytes.resize(asked);
  const auto read_some = [state = state_, request = request_handle_.get(), asked] {
    state->read(request, asked);
  };
  if (!blocking(read_some) || !state_->ok) return fail();
  std::memcpy(buffer, state_->bytes.data(), state_->got);
  count = state_->got;
  return true;
}

}  // namespace

std::unique_ptr<Exchange> open_exchange(const ExchangeRequest& request,
                                        const ExchangeSettings& settings) {
  try {
    auto exchange = std::make_unique<WinInetExchange>(request, settings);
    if (!exchange->set_up()) return nullptr;
    return exchange;
  } catch (...) {
    return nullptr;
  }
}
