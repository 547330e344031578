#include "tools/sample-service/service.hpp"

#include <chrono>
#include <cstdio>

#include "tools/sample-service/raw_pages.hpp"
#include "tools/sample-service/raw_segments.hpp"
#include "tools/sample-service/routes.hpp"

namespace sample_service {

namespace {

// Control paths ("/__log", "/__digest/...") are not part of what clients are checked on.
bool is_control_target(const std::string& target) {
  return target.starts_with("/__");
}

void echo(const std::string& method, const std::string& target, int status) {
  std::fprintf(stderr, "%s %s %d\n", method.c_str(), target.c_str(), status);
}

void echo_answer(const httplib::Request& request, const httplib::Response& response) {
  echo(request.method, request.target, response.status);
}

}  // namespace

Service::Service(const Options& options)
    : options_(options),
      log_(options.log_path),
      server_(stop_, hooks(), options.threads, options.shape) {}

std::unique_ptr<Service> Service::start(const Options& options, std::string* error) {
  const auto fail = [error](const std::string& why) {
    if (error) *error = why;
    return nullptr;
  };
  std::unique_ptr<Service> service(new Service(options));
  if (!service->log_.file_ok()) return fail("can't open the log file " + options.log_path);

  Service& s = *service;
  if (options.port == 0) {
    s.port_ = s.server_.bind_to_any_port(options.host);
  } else if (s.server_.bind_to_port(options.host, options.port)) {
    s.port_ = options.port;
  }
  if (s.port_ <= 0) {
    return fail("can't listen on " + options.host + ":" + std::to_string(options.port));
  }
  s.server_.widen_backlog();
  s.server_.set_keep_alive_max_count(options.keep_alive_requests);
  add_routes(s.server_, RouteContext{&s.stop_, &s.log_, s.host_port()});
  if (options.echo) s.server_.set_logger(echo_answer);

  // stop() only takes effect on a running server, and a client's first request should not
  // wait for the serving threads, so wait until they exist (or listening failed).
  s.thread_ = std::thread([&s] {
    s.server_.listen_after_bind();
    s.listen_ended_ = true;
  });
  while (!s.server_.ready() && !s.listen_ended_) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!s.server_.is_running()) return fail("the server didn't start");
  return service;
}

Service::~Service() {
  stop();
}

std::string Service::host_port() const {
  return options_.host + ":" + std::to_string(port_);
}

std::string Service::base_url() const {
  return "http://" + host_port();
}

void Service::stop() {
  stop_.raise();
  server_.stop();
  if (thread_.joinable()) thread_.join();
}

// Logs every head as received; answers segments whose faults need raw bytes; and keeps
// answers byte-exact: the service never compresses a body, so a client's Accept-Encoding is
// set aside before routing.
ConnectionHooks Service::hooks() {
  ConnectionHooks hooks;
  hooks.on_head = [this](const std::string& head) {
    LoggedRequest request = parse_request_head(head);
    if (!is_control_target(request.target)) log_.add(std::move(request));
  };
  hooks.answer_raw = [this](const std::string& head, bool last, const Send& send) {
    auto reply = answer_raw_segment(head, last, stop_, send);
    if (!reply) reply = answer_raw_page(head, stop_);
    if (reply && options_.echo) {
      const LoggedRequest request = parse_request_head(head);
      echo(request.method, request.target, reply->status);
    }
    return reply;
  };
  hooks.before_routing = [](httplib::Request& request) {
    request.headers.erase("Accept-Encoding");
  };
  return hooks;
}

}  // namespace sample_service
