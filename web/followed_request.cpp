#include "web/followed_request.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include "web/header_block.hpp"
#include "web/response_headers.hpp"
#include "web/status_line.hpp"

namespace {

// The header lines without those a redirect to another server leaves out. As the header
// text always went, an empty last line (the text's final line break) goes too.
std::vector<std::string> lines_for_another_server(std::vector<std::string> lines) {
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::erase_if(lines, [](const std::string& line) { return is_first_server_line(line); });
  return lines;
}

// `lines` with `line` after them: in place of an empty last line (a final line break),
// so no empty line comes before it.
void append_line(std::vector<std::string>& lines, std::string line) {
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  lines.push_back(std::move(line));
}

HopAddress address_of(const ExchangeRequest& r) {
  return {r.secure, r.host, static_cast<uint16_t>(port_fits(r.port) ? r.port : 0), r.path};
}

}  // namespace

FollowedRequest::FollowedRequest(ExchangeRequest first, const ExchangeSettings& settings,
                                 SharedCookies& cookies)
    : request_(std::move(first)),
      address_(address_of(request_)),
      settings_(settings),
      cookies_(cookies) {}

bool FollowedRequest::open() { return open_hop(); }

// The current hop's request: with a Cookie line from the store after the caller's lines
// when the caller leaves its cookies to the program and some go there.
ExchangeRequest FollowedRequest::hop_request() const {
  ExchangeRequest r = request_;
  if (!r.rules.program_cookies) return r;
  const std::string cookies = cookies_.cookie_line(address_);
  if (!cookies.empty()) append_line(r.header_lines, "Cookie: " + cookies);
  return r;
}

bool FollowedRequest::open_hop() {
  exchange_.reset();
  exchange_ = open_exchange(hop_request(), settings_);
  return exchange_ != nullptr;
}

// One send of the current hop. A header block that is no HTTP answer counts as none; an
// HTTP answer's cookies go to the store (unless the caller keeps its own).
Sent FollowedRequest::send_once() {
  block_.reset();
  status_ = 0;
  Sent sent = exchange_->send();
  if (sent != Sent::answered) return sent;
  std::optional<std::string> block = exchange_->header_block();
  if (!block) return Sent::answered;  // an answer the exchange can't show
  if (!is_http_answer(*block)) return Sent::not_http;
  if (request_.rules.program_cookies) cookies_.take_answer(*block, address_);
  const std::optional<StatusLine> status = read_status_line(*block);
  status_ = status ? status->code : 0;
  block_ = std::move(block);
  return Sent::answered;
}

// Sends the current hop; true when an HTTP answer came back. An answer that is none is
// asked for once more on a new connection.
bool FollowedRequest::send_hop() {
  return send_with_one_retry([&] { return send_once(); },
                             [&] {
                               request_.fresh_connection = true;
                               const bool ready = open_hop();
                               request_.fresh_connection = false;
                               return ready ? send_once() : Sent::failed;
                             });
}

// Moves the request on to `next`, with the verb and body the redirect's `status` leaves.
bool FollowedRequest::go_on(const HopAddress& next, int status) {
  if (next.host != address_.host || next.port != address_.port)
    request_.header_lines = lines_for_another_server(std::move(request_.header_lines));
  request_.verb = verb_after_redirect(request_.verb, status);
  if (redirect_goes_on_as_get(status)) request_.body.reset();
  request_.secure = next.secure;
  request_.host = next.host;
  request_.port = next.port;
  request_.path = next.path;
  address_ = next;
  return open_hop();
}

bool FollowedRequest::send() {
  for (int redirects = 0;; ++redirects) {
    if (!exchange_ || !send_hop()) return fail();
    if (!block_ || !follows_redirect(request_.rules, status_)) break;
    const std::optional<std::string_view> location = redirect_location(*block_);
    if (!location) break;
    const std::optional<HopAddress> next = redirect_target(address_, *location);
    if (redirects == kMaxRedirects || !next ||
        !scheme_change_allowed(request_.rules, address_.secure, next->secure)) {
      return fail();
    }
    if (!go_on(*next, status_)) return fail();  // the last answer that came stays at hand
  }
  begin_body();
  return true;
}

// The final answer came: its body's rules start.
void FollowedRequest::begin_body() {
  coded_ = block_ && has_content_coding(*block_);
  remaining_ = block_ ? announced_length(request_.verb, *block_) : std::nullopt;
  low_speed_ = LowSpeedCheck(kLowSpeedBytes, settings_.low_speed_time);
  low_speed_.restart(0, LowSpeedCheck::Clock::time_point());
}

bool FollowedRequest::fail() {
  failed_ = true;
  return false;
}

SendError FollowedRequest::send_error() const {
  return exchange_ && !block_ ? exchange_->send_error() : SendError::none;
}

std::optional<std::string> FollowedRequest::header_block() const { return block_; }

bool FollowedRequest::read(char* buffer, std::size_t size, std::size_t& count) {
  count = 0;
  if (!exchange_ || failed_) return false;
  const auto start = LowSpeedCheck::Clock::now();
  const bool ok = exchange_->read(buffer, size, count);
  waited_ += LowSpeedCheck::Clock::now() - start;
  count = std::min(count, size);
  if (remaining_) {
    // Bytes past the announced length are never handed out; once it has come, the read
    // that ends the body only lets the exchange finish (and keep its connection).
    const bool whole = *remaining_ == 0;
    count = static_cast<std::size_t>(std::min<unsigned long long>(count, *remaining_));
    if (whole) return true;
  }
  if (!ok) return fail();
  if (count > 0 && coded_) {
    count = 0;
    return fail();
  }
  if (remaining_) {
    if (count == 0) return fail();  // the body ended short of its announced length
    *remaining_ -= count;
  }
  received_ += count;
  return !low_speed_.too_slow(received_, LowSpeedCheck::Clock::time_point(waited_)) || fail();
}
