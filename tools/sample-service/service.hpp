// The sample service in-process: start it, read what clients sent, stop it.
//
//   auto service = sample_service::Service::start({});   // 127.0.0.1, a free port
//   ... fetch service->base_url() + "/sound/1001?wp" ...
//   for (const auto& r : service->requests()) r.method, r.target, r.headers (sent order)
//   service->stop();                                     // or let it go out of scope
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tools/sample-service/recording_server.hpp"
#include "tools/sample-service/request_log.hpp"
#include "tools/sample-service/stop_signal.hpp"

namespace sample_service {

struct Options {
  std::string host = "127.0.0.1";
  int port = 0;          // 0: any free port
  std::string log_path;  // also append every request head to this file
  bool echo = false;     // print "METHOD target status" to stderr per answered request
  std::size_t threads = 64;  // connections served at once
  NetworkShape shape;        // every answer's delay and rate (none by default)
  std::size_t keep_alive_requests = 5;  // answers on one connection before it closes
};

class Service {
public:
  // Binds and starts serving on a thread of its own; null (and `error` says why) when the
  // address can't be bound or the log file can't be opened.
  static std::unique_ptr<Service> start(const Options& options, std::string* error = nullptr);

  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  int port() const { return port_; }
  std::string host_port() const;  // "127.0.0.1:<port>"
  std::string base_url() const;   // "http://127.0.0.1:<port>"

  // Every request received so far (the service's own /__ paths aside), in arrival order.
  std::vector<LoggedRequest> requests() const { return log_.entries(); }
  void clear_requests() { log_.clear(); }

  // Stops listening, wakes hanging answers, and returns once every connection is closed.
  // Safe to call twice.
  void stop();

private:
  explicit Service(const Options& options);
  ConnectionHooks hooks();

  Options options_;
  StopSignal stop_;
  RequestLog log_;
  RecordingServer server_;
  int port_ = -1;
  std::atomic<bool> listen_ended_{false};
  std::thread thread_;
};

}  // namespace sample_service
