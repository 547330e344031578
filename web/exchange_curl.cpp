// The exchange over libcurl: set-up only describes the request; send() runs the transfer
// (web/transfer_curl.hpp) until the body begins, read() streams the body. The transfer
// itself fails a body short of its Content-Length or of its final chunk, keeps the
// time-outs and the low-speed limit, and never follows a redirect or keeps a cookie.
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

// The proxy for `scheme` in a list of the platform's form: entries separated by blanks or
// ";", each "scheme=host[:port]" or "host[:port]" (for every scheme); port 80 when left
// out. Empty when the list names none, or names one with nothing after "=".
std::string proxy_for(std::string_view list, std::string_view scheme) {
  std::string any_scheme;
  while (!list.empty()) {
    const std::size_t end = std::min(list.find_first_of("; "), list.size());
    std::string_view entry = list.substr(0, end);
    list.remove_prefix(std::min(end + 1, list.size()));
    if (entry.empty()) continue;
    const std::size_t equals = entry.find('=');
    std::string_view server = equals == std::string_view::npos ? entry : entry.substr(equals + 1);
    if (server.substr(0, 7) == "http://") server.remove_prefix(7);
    while (!server.empty() && server.back() == '/') server.remove_suffix(1);
    std::string value(server);
    if (!value.empty() && value.find(':') == std::string::npos) value += ":80";
    if (equals == std::string_view::npos) {
      if (any_scheme.empty()) any_scheme = value;
    } else if (entry.substr(0, equals) == scheme) {
      return value;
    }
  }
  return any_scheme;
}

// The header text's lines: split at line breaks, empty lines and lines that are no
// header (no name before a ":") left out, so no line can end the header early.
std::vector<std::string> header_lines(std::string_view text) {
  std::vector<std::string> lines;
  for (const std::string_view line : split_lines(text, LineBreaks::cr_or_lf)) {
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos && colon > 0) lines.emplace_back(line);
  }
  return lines;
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
  t.proxy = proxy_for(r.proxy_list.value_or(""), r.secure ? "https" : "http");
  t.header_lines = header_lines(r.header_text);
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

OpenedExchange open_exchange(const ExchangeRequest& request, const ExchangeSettings& settings) {
  try {
    if (!port_fits(request.port)) return {nullptr, SetupStage::connection};
    return {std::make_unique<CurlExchange>(describe(request, settings), is_host_name(request.host)),
            SetupStage::none};
  } catch (...) {
    return {nullptr, SetupStage::session};
  }
}
