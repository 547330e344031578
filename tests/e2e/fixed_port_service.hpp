// The sample service on the fixed port that the program under test was built to call, and
// what the tests ask of it.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "tools/sample-service/service.hpp"

// Starts the service on `port`, trying again for up to a minute while another program on
// this machine still holds the port; null (with `error` set) when it never came free.
inline std::unique_ptr<sample_service::Service> start_service_on_fixed_port(int port,
                                                                            std::string& error) {
  using namespace std::chrono_literals;
  sample_service::Options options;
  options.port = port;
  std::unique_ptr<sample_service::Service> service;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!(service = sample_service::Service::start(options, &error)) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(250ms);
  }
  return service;
}

// Whether the service has been asked for `target` (as sent), waiting up to `timeout`.
inline bool service_saw(const sample_service::Service& service, const std::string& target,
                        std::chrono::seconds timeout) {
  using namespace std::chrono_literals;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    for (const auto& request : service.requests()) {
      if (request.target == target) return true;
    }
    std::this_thread::sleep_for(20ms);
  }
  return false;
}
