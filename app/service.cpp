// The service base of the program: the build-time default (CMake TAVRO_SERVICE_HOST), or
// the host the run chose.
#include "app/service.hpp"

#ifndef TAVRO_SERVICE_HOST
#error "TAVRO_SERVICE_HOST must name the service's host[:port]"
#endif

namespace {

std::string g_chosen_host;  // set before any thread starts, then only read

}  // namespace

std::string service_host() { return g_chosen_host.empty() ? TAVRO_SERVICE_HOST : g_chosen_host; }

void set_service_host(const std::string& host) { g_chosen_host = host; }

Text service_base() { return concat_text("http://", Text(service_host())); }
