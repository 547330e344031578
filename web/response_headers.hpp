// Reading the raw header block that web_request hands back: one line's value, the status
// and the announced length. Pure text work, apart from the exchange itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "text/text.hpp"

// The part of a header line after its first ":", trimmed of blanks; empty without ":".
Text header_line_value(const Text& line);

// The value of the block's Content-Length line (name in any case); -1 when there is none
// or its value is not a run of decimal digits (or too large to be read as one).
long long content_length(const Text& raw_headers);
// Whether the block has a Content-Length line at all, readable or not: with
// content_length, it tells an answer without a length from one whose length can't be read.
bool has_content_length(const Text& raw_headers);

// How many body bytes the answer with `block` to a request with `verb` carries: 0 when it
// can have none (HEAD, a status below 200, 204, 304), nullopt when it does not say (a
// Transfer-Encoding, no readable Content-Length: the body ends where the server ends it).
std::optional<unsigned long long> announced_length(std::string_view verb, std::string_view block);
