// What the end-to-end tests ask of the sample service they start.
#pragma once

#include <chrono>
#include <string>
#include <thread>

#include "tools/sample-service/service.hpp"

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
