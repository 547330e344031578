// The exchange over libcurl: set-up only describes the request; send() runs the transfer
// (web/transfer_curl.hpp) until the body begins, read() streams the body. The transfer
// itself fails a body cut short of its final chunk, keeps the time-outs, and never follows
// a redirect or keeps a cookie.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "web/ascii.hpp"
#include "web/exchange.hpp"
#include "web/request_target.hpp"
#include "web/transfer_curl.hpp"

namespace {

std::string without_line_breaks(std::string text) {
  std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
  return text;
}

// The lines libcurl can send: empty lines and lines that are no header (no name before a
// ":") left out, and a line holding a line break cut there, so no line can end the header
// early.
std::vector<std::string> sendable_lines(const std::vector<std::string>& given) {
  std::vector<std::string> lines;
  for (const std::string& text : given) {
    for (const std::string_view line : split_lines(text, LineBreaks::cr_or_lf)) {
      const std::size_t colon = line.find(':');
      if (colon != std::string_view::npos && colon > 0) lines.emplace_back(line);
    }
  }
  return lines;
}

// "host:port" of the proxy a plain-http request goes through; empty: direct.
std::string proxy_of(const ExchangeRequest& r) {
  if (r.secure || !r.proxy || r.proxy->host.empty()) return "";
  return r.proxy->host + ":" + std::to_string(r.proxy->port);
}

bool is_host_name(std::string_view host) {
  if (host.empty()) return false;
  for (const char c : host) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_ascii_digit(c) ||
                    c == '-' || c == '.' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// "scheme://host[:port]".
std::string origin_of(const ExchangeRequest& r) {
  std::string origin = (r.secure ? "https://" : "http://") + r.host;
  if (r.port != 0) origin += ":" + std::to_string(r.port);
  return origin;
}

TransferRequest describe(const ExchangeRequest& r, const ExchangeSettings& settings) {
  TransferRequest t;
  t.origin = origin_of(r);
  t.target = request_target(r.path);
  t.verb = r.verb.empty() ? "GET" : r.verb;
  t.http_1_0 = r.version == "HTTP/1.0";
  t.agent = without_line_breaks(r.agent);
  t.proxy = proxy_of(r);
  t.header_lines = sendable_lines(r.header_lines);
  // A GET's empty body block is no body; a POST sends its block, even an empty one.
  if (r.body && (t.verb == "POST" || !r.body->empty())) t.body = *r.body;
  if (!r.body && t.verb == "POST") t.body = std::string();
  t.fresh_connection = r.fresh_connection;
  t.abandon = r.abandon;
  t.settings = settings;
  return t;
}

// Why a transfer that got no answer failed; none for other causes. A time-out is the
// connection's when no connection came to carry the request, else the answer's.
SendError send_error_of(const CurlTransfer& transfer) {
  switch (transfer.result()) {
    case CURLE_COULDNT_CONNECT: return SendError::refused;
    case CURLE_COULDNT_RESOLVE_HOST: return SendError::name_not_found;
    case CURLE_OPERATION_TIMEDOUT:
      return transfer.connected() ? SendError::answer_timed_out : SendError::connect_timed_out;
    default: return SendError::none;
  }
}

class CurlExchange : public Exchange {
 public:
  CurlExchange(TransferRequest request, bool host_ok)
      : request_(std::move(request)), host_ok_(host_ok) {}

  // A host that is no host name fails here, as a name that does not resolve would.
  Sent send() override {
    if (!host_ok_) {
      error_ = SendError::name_not_found;
      return Sent::failed;
    }
    // A transfer that failed once its header block had come (a body cut at once) still
    // hands out what it buffered; its reads tell the failure.
    (void)transfer_.start(request_);
    const std::optional<std::string>& block = transfer_.header_block();
    error_ = block ? SendError::none : send_error_of(transfer_);
    if (block) {
      answered_ = true;
      return Sent::answered;
    }
    return transfer_.answer_was_not_http() ? Sent::not_http : Sent::failed;
  }

  SendError send_error() const override { return error_; }

  std::optional<std::string> header_block() const override { return transfer_.header_block(); }

  bool read(char* buffer, std::size_t size, std::size_t& count) override {
    count = 0;
    if (!answered_ || buffer == nullptr) return false;
    count = transfer_.read(buffer, static_cast<uint32_t>(std::min<std::size_t>(size, UINT32_MAX)));
    return count > 0 || !transfer_.failed();
  }

 private:
  TransferRequest request_;
  bool host_ok_;
  CurlTransfer transfer_;
  SendError error_ = SendError::none;
  bool answered_ = false;
};

}  // namespace

std::unique_ptr<Exchange> open_exchange(const ExchangeRequest& request,
                                        const ExchangeSettings& settings) {
  try {
    if (!port_fits(request.port)) return nullptr;
    return std::make_unique<CurlExchange>(describe(request, settings), is_host_name(request.host));
  } catch (...) {
    return nullptr;
  }
}
