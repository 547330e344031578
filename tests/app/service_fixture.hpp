// The sample service for tests of the handlers: started once per test program on a free
// port of 127.0.0.1, whose base the tests hand to the routines and the window, so
// tests run side by side without sharing a port.
#pragma once

#include <string>

#include "tools/sample-service/service.hpp"

namespace test_service {

// Starts the service on first use; fails the test program when it can't be bound.
sample_service::Service& get();

// The service's "http://127.0.0.1:<port>".
std::string base_url();

}  // namespace test_service
