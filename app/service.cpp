// The service base of the program: a build-time constant (CMake TAVRO_SERVICE_HOST).
#include "app/service.hpp"

#ifndef TAVRO_SERVICE_HOST
#error "TAVRO_SERVICE_HOST must name the service's host[:port]"
#endif

Text service_base() { return concat_text("http://", TAVRO_SERVICE_HOST); }
