// Where the music service is: the build's host[:port] unless the run chose another.
#pragma once

#include <string>

#include "text/text.hpp"

// "http://" and the service's host[:port], without a trailing slash.
Text service_base();
// The service's host[:port] as service_base uses it.
std::string service_host();
// From now on the service is at `host` (host[:port], as is_service_host accepts it); empty:
// the build's again. Call it before any thread starts.
void set_service_host(const std::string& host);
