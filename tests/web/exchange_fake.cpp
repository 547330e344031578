/*
 * Stands in for the platform's exchange. open_exchange records each request's terms and walks the
 * set-up stages the script allows, and FakeExchange then plays back the script's body and header
 * block while noting every call. One script and one record are globals shared by every exchange
 * until exchange_fake_script replaces them. Each exchange keeps its own read offset, so every hop
 * reads the body from its start.
 */
#include "tests/web/exchange_fake.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/web/process_cookies_testing.hpp"
#include "web/header_lines.hpp"

namespace {

ExchangeScript g_script;
ExchangeRecord g_record;

void note(const char* call) { g_record.calls.emplace_back(call); }

// A release is noted twice: once as a call, and once as the stage's name in the closing order.
void close_stage(const char* call, const char* stage) {
  note(call);
  g_record.closed.emplace_back(stage);
}

// The platform's flag word for a request under `rules` to an address that is `secure`, as
// the case tables give it: never from a cache, and into its file, always.
uint32_t flag_word(const HopRules& rules, bool secure) {
  // Starts from two bits that every request carries. Each rule below ORs in one more bit, so equal
  // rules and equal security always give the same word.
  uint32_t flags = 0x80000000u | 0x00000010u;
  if (!rules.program_cookies) flags |= 0x00080000u;
  if (!rules.follow_redirects) flags |= 0x00200000u;
  if (secure) flags |= 0x00800000u;
  if (rules.allow_redirect_to_https) flags |= 0x00004000u;
  if (rules.allow_redirect_to_http) flags |= 0x00008000u;
  return flags;
}

// The platform's proxy list: "http=host:port", or "http=" for a proxy naming no server.
std::string proxy_list(const HttpProxy& proxy) {
  if (proxy.host.empty()) return "http=";
  return "http=" + proxy.host + ":" + std::to_string(proxy.port);
}

// Overwrites every request field, so after further hops the record holds the last hop's terms
// while calls and reads keep accumulating.
void record_request(const ExchangeRequest& r, const ExchangeSettings& settings) {
  g_record.agent = r.agent.empty() ? std::nullopt : std::optional<std::string>(r.agent);
  g_record.access = r.proxy ? 3 : 1;
  g_record.proxy_list = r.proxy ? std::optional(proxy_list(*r.proxy)) : std::nullopt;
  g_record.host = r.host;
  g_record.port = r.port;
  g_record.verb = r.verb;
  g_record.path = r.path;
  g_record.version = r.version;
  g_record.flags = flag_word(r.rules, r.secure);
  g_record.rules = r.rules;
  g_record.settings = settings;
}

class FakeExchange : public Exchange {
 public:
  explicit FakeExchange(ExchangeRequest request) : request_(std::move(request)) {}
  // Releases all three stages newest first, the same order a failed set-up uses for the stages it
  // had opened.
  ~FakeExchange() override {
    close_stage("close request", "request");
    close_stage("close connection", "connection");
    close_stage("close internet", "internet");
  }

  Sent send() override {
    note("send request");
    g_record.sent_headers = joined_lines(request_.header_lines);
    g_record.sent_body = request_.body;
    return g_script.send_fails ? Sent::failed : Sent::answered;
  }

  SendError send_error() const override { return g_script.send_error; }

  std::optional<std::string> header_block() const override {
    note("query request");
    return g_script.raw_headers;
  }

  bool read(char* buffer, std::size_t size, std::size_t& count) override {
    note("read request");
    g_record.read_sizes.push_back(static_cast<uint32_t>(size));
    // Waits before delivering, so a slow server can be scripted: at 100 ms per read, three
    // one-byte reads take 300 ms.
    std::this_thread::sleep_for(g_script.read_pause);
    // Bounded by what remains: a 10-byte body at offset 8 with 4 asked gives 2, and at the end it
    // gives 0.
    count = std::min(size, g_script.body.size() - offset_);
    if (g_script.max_read != 0) count = std::min(count, g_script.max_read);
    std::memcpy(buffer, g_script.body.data() + offset_, count);
    offset_ += count;
    // An empty read ends the body unless body_cut makes it fail instead.
    return count > 0 || !g_script.body_cut;
  }

 private:
  ExchangeRequest request_;
  std::size_t offset_ = 0;
};

}  // namespace

void exchange_fake_script(const ExchangeScript& script) {
  g_script = script;
  g_record = ExchangeRecord{};
  reset_test_cookies();
}

const ExchangeRecord& exchange_fake_record() { return g_record; }

// The platform's set-up stages in order; a failing one releases the stages before it,
// newest first. A port the connection cannot carry fails its stage before any connection
// is tried.
std::unique_ptr<Exchange> open_exchange(const ExchangeRequest& request,
                                        const ExchangeSettings& settings) {
  record_request(request, settings);
  note("open");
  if (g_script.fail == ExchangeScript::Fail::open) return nullptr;
  if (!port_fits(request.port)) {
    // Only the session was opened, so only it is released, and no connect is noted.
    close_stage("close internet", "internet");
    return nullptr;
  }
  note("connect internet");
  if (g_script.fail == ExchangeScript::Fail::connect) {
    close_stage("close internet", "internet");
    return nullptr;
  }
  note("open_request connection");
  if (g_script.fail == ExchangeScript::Fail::request) {
    close_stage("close connection", "connection");
    close_stage("close internet", "internet");
    return nullptr;
  }
  return std::make_unique<FakeExchange>(request);
}
