// Where the music service is.
#pragma once

#include "text/text.hpp"

// "http://" and the service's host[:port], without a trailing slash.
Text service_base();
