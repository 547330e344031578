// Where the music service is: the build's host[:port] unless the run chose another. The
// chosen host is passed to the routines as a value (service_base), never kept in a global.
#pragma once

#include <string>
#include <string_view>

#include "text/text.hpp"

// Whether `value` is a host with an optional port: a host name or IPv4 address (letters,
// digits, "-", "." and "_"; not starting or ending with "." or "-"), then optionally ":"
// and a port from 1 to 65535 in decimal digits. Empty is none.
bool is_service_host(std::string_view value);

// The host a run uses: `option` (the command line's --service) when not empty, else
// `variable` (TAVRO_SERVICE_HOST's value, null when unset) when not empty, else the build's
// default. Not checked: is_service_host tells whether it is usable.
std::string chosen_service_host(const std::string& option, const char* variable);

// "http://" and `host` (host[:port]), without a trailing slash.
Text service_base(const std::string& host);

// The sound `code`'s page at the service at `base` (service_base's): base "/sound/" code
// "?wp", both in the one encoding the address is wanted in.
Text sound_page_address(const Text& base, const Text& code);
