#include "tests/app/service_fixture.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/service.hpp"

namespace test_service {

sample_service::Service& get() {
  static const std::unique_ptr<sample_service::Service> service = [] {
    std::string error;
    auto started = sample_service::Service::start({}, &error);
    if (!started) {
      std::fprintf(stderr, "sample service: %s\n", error.c_str());
      std::abort();
    }
    return started;
  }();
  return *service;
}

std::string base_url() { return get().base_url(); }

}  // namespace test_service

Text service_base() { return Text(test_service::base_url()); }
