#include "tests/web/exchange_fake.hpp"

#include <algorithm>
#include <cstring>
#include <memory>

#include "tests/web/process_cookies_testing.hpp"

namespace {

ExchangeScript g_script;
ExchangeRecord g_record;

void note(const char* call) { g_record.calls.emplace_back(call); }

void close_stage(const char* call, const char* stage) {
  note(call);
  g_record.closed.emplace_back(stage);
}

// The platform's flag word for a request with `options` to an address that is `secure`,
// as the case tables give it.
uint32_t flag_word(const RequestOptions& o, bool secure) {
  uint32_t flags = 0;
  if (o.reload) flags |= 0x80000000u;
  if (o.need_file) flags |= 0x00000010u;
  if (o.no_cookies) flags |= 0x00080000u;
  if (o.no_auto_redirect) flags |= 0x00200000u;
  if (secure) flags |= 0x00800000u;
  if (o.ignore_redirect_to_https) flags |= 0x00004000u;
  if (o.ignore_redirect_to_http) flags |= 0x00008000u;
  return flags;
}

void record_request(const ExchangeRequest& r) {
  g_record.agent = r.agent.empty() ? std::nullopt : std::optional<std::string>(r.agent);
  g_record.access = r.proxy_list ? 3 : 1;
  g_record.proxy_list = r.proxy_list;
  g_record.host = r.host;
  g_record.port = r.port;
  g_record.verb = r.verb;
  g_record.path = r.path;
  g_record.version = r.version;
  g_record.flags = flag_word(r.options, r.secure);
  g_record.options = r.options;
}

class FakeExchange : public Exchange {
 public:
  explicit FakeExchange(ExchangeRequest request) : request_(std::move(request)) {}
  ~FakeExchange() override {
    close_stage("close request", "request");
    close_stage("close connection", "connection");
    close_stage("close internet", "internet");
  }

  Sent send() override {
    note("send request");
    g_record.sent_headers = request_.header_text;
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
    count = std::min(size, g_script.body.size() - offset_);
    if (g_script.max_read != 0) count = std::min(count, g_script.max_read);
    std::memcpy(buffer, g_script.body.data() + offset_, count);
    offset_ += count;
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

// The set-up stages in order; a failing one releases the stages before it, newest first.
// A port the connection cannot carry fails its stage before any connection is tried.
OpenedExchange open_exchange(const ExchangeRequest& request, const ExchangeSettings&) {
  record_request(request);
  note("open");
  if (g_script.fail == ExchangeScript::Fail::open) return {nullptr, SetupStage::session};
  if (!port_fits(request.port)) {
    close_stage("close internet", "internet");
    return {nullptr, SetupStage::connection};
  }
  note("connect internet");
  if (g_script.fail == ExchangeScript::Fail::connect) {
    close_stage("close internet", "internet");
    return {nullptr, SetupStage::connection};
  }
  note("open_request connection");
  if (g_script.fail == ExchangeScript::Fail::request) {
    close_stage("close connection", "connection");
    close_stage("close internet", "internet");
    return {nullptr, SetupStage::request};
  }
  return {std::make_unique<FakeExchange>(request), SetupStage::none};
}
