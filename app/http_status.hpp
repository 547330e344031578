// The status of an HTTP answer, from the raw header block that web_request hands back.
#pragma once

#include "text/text.hpp"

// The three-digit code of a status line "HTTP/x.y NNN ..." that opens the block; -1 when
// the block does not open with one (no answer: empty or blank).
int response_status(const Text& raw_headers);
