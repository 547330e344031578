#include "tests/app/service_fixture.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>


namespace test_service {

namespace {

std::unique_ptr<sample_service::Service> g_service;

// Stops the service when the tests are over, before static objects that its threads may
// still read (the service's catalogue among them) are destroyed.
class StopAtEnd : public ::testing::Environment {
 public:
  void TearDown() override {
    if (g_service) g_service->stop();
  }
};

[[maybe_unused]] const auto* const kStopAtEnd = ::testing::AddGlobalTestEnvironment(new StopAtEnd);

}  // namespace

sample_service::Service& get() {
  if (!g_service) {
    std::string error;
    g_service = sample_service::Service::start({}, &error);
    if (!g_service) {
      std::fprintf(stderr, "sample service: %s\n", error.c_str());
      std::abort();
    }
  }
  return *g_service;
}

std::string base_url() { return get().base_url(); }

}  // namespace test_service

