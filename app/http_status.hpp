// What the raw header block that web_request hands back says about the answer.
#pragma once

#include "text/text.hpp"

// The three-digit code of the status line "HTTP/x.y NNN ..." that opens the block; -1 when
// the block does not open with one (no answer: empty or blank).
int response_status(const Text& raw_headers);

// The value of the block's Content-Length line (name in any case); -1 when there is none
// or it is not a decimal number.
long long content_length(const Text& raw_headers);
