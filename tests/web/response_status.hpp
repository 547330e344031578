// The status of web_request's raw header block, as the tests read it.
#pragma once

#include <optional>

#include "text/text.hpp"
#include "web/status_line.hpp"

// The three-digit code (100 to 999) of the status line "HTTP/x.y NNN ..." that opens the
// block, as read_status_line reads it; -1 when the block does not open with one (no
// answer: empty or blank).
inline int response_status(const Text& raw_headers) {
  const std::optional<StatusLine> status = read_status_line(raw_headers.view());
  return status ? status->code : -1;
}
