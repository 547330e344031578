#include "web/hops.hpp"

#include <string_view>
#include <utility>

#include "web/ascii.hpp"
#include "web/header_block.hpp"
#include "web/status_line.hpp"

namespace {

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

HopAddress address_of(const ExchangeRequest& r) {
  return {r.secure, r.host, static_cast<uint16_t>(port_fits(r.port) ? r.port : 0), r.path};
}

}  // namespace

Hops::Hops(ExchangeRequest first, const ExchangeSettings& settings, SharedCookies& cookies)
    : request_(std::move(first)),
      address_(address_of(request_)),
      settings_(settings),
      cookies_(cookies) {}

SetupStage Hops::open() { return open_hop(); }

// The current hop's request: with a Cookie line from the program's store after the
// caller's lines when the caller leaves its cookies to the program and some go there.
ExchangeRequest Hops::hop_request() const {
  ExchangeRequest r = request_;
  if (r.options.no_cookies) return r;
  const std::string cookies = cookies_.cookie_line(address_);
  if (cookies.empty()) return r;
  if (!r.header_text.empty() && r.header_text.back() != '\n') r.header_text += "\r\n";
  r.header_text += "Cookie: " + cookies;
  return r;
}

SetupStage Hops::open_hop() {
  exchange_.reset();
  OpenedExchange opened = open_exchange(hop_request(), settings_);
  exchange_ = std::move(opened.exchange);
  return exchange_ ? SetupStage::none : opened.failed_at;
}

// One send of the current hop. A header block that is no HTTP answer counts as none; an
// HTTP answer's cookies go to the store (unless the caller keeps its own).
Sent Hops::send_once() {
  block_.reset();
  status_ = 0;
  Sent sent = exchange_->send();
  if (sent != Sent::answered) return sent;
  std::optional<std::string> block = exchange_->header_block();
  if (!block) return Sent::answered;  // an answer the exchange can't show
  if (!is_http_answer(*block)) return Sent::not_http;
  if (!request_.options.no_cookies) cookies_.take_answer(*block, address_);
  const std::optional<StatusLine> status = read_status_line(*block);
  status_ = status ? status->code : 0;
  block_ = std::move(block);
  return Sent::answered;
}

// Sends the current hop; true when an HTTP answer came back. An answer that is none is
// asked for once more on a new connection.
bool Hops::send_hop() {
  return send_with_one_retry([&] { return send_once(); },
                             [&] {
                               request_.fresh_connection = true;
                               const bool ready = open_hop() == SetupStage::none;
                               request_.fresh_connection = false;
                               return ready ? send_once() : Sent::failed;
                             });
}

// Moves the request on to `next`, with the verb and body the redirect's `status` leaves.
bool Hops::go_on(const HopAddress& next, int status) {
  if (next.host != address_.host || next.port != address_.port)
    request_.header_text = headers_for_another_server(request_.header_text);
  request_.verb = verb_after_redirect(request_.verb, status);
  if (redirect_goes_on_as_get(status)) request_.body.reset();
  request_.secure = next.secure;
  request_.host = next.host;
  request_.port = next.port;
  request_.path = next.path;
  address_ = next;
  return open_hop() == SetupStage::none;
}

bool Hops::send() {
  for (int redirects = 0;; ++redirects) {
    if (!exchange_ || !send_hop()) {
      failed_ = true;
      return false;
    }
    if (!block_ || !follows_redirect(request_.options, status_)) break;
    const std::optional<std::string_view> location = header_value(*block_, "Location");
    if (!location) break;
    const std::optional<HopAddress> next = redirect_target(address_, *location);
    if (redirects == kMaxRedirects || !next ||
        !scheme_change_allowed(request_.options, address_.secure, next->secure)) {
      failed_ = true;
      return false;
    }
    if (!go_on(*next, status_)) {  // the last answer that came stays at hand
      failed_ = true;
      return false;
    }
  }
  coded_ = block_ && has_content_coding(*block_);
  return true;
}

SendError Hops::send_error() const {
  return exchange_ && !block_ ? exchange_->send_error() : SendError::none;
}

std::optional<std::string> Hops::header_block() const { return block_; }

bool Hops::read(char* buffer, std::size_t size, std::size_t& count) {
  count = 0;
  if (!exchange_ || failed_) return false;
  const bool ok = exchange_->read(buffer, size, count);
  if (count > 0 && coded_) {
    count = 0;
    failed_ = true;
    return false;
  }
  return ok;
}
