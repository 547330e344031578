// The service the window's handlers ask: set once by program_start, before the window
// exists, and only read after.
#pragma once

#include "text/text.hpp"

void set_window_service_base(const Text& base);
// "http://host[:port]" as program_start was given it.
const Text& window_service_base();
