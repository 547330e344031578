// Reading the status line that opens an answer's header block: the one reader behind
// is_http_answer and the status code of every answer.
#pragma once

#include <optional>
#include <string_view>

// "HTTP/<version> <code>", then the line's end or a blank and the reason.
struct StatusLine {
  std::string_view version;  // between "HTTP/" and the first blank: "1.1", "2", ...
  int code = 0;              // from 100 to 999
};

// The status line that opens `block` (its text up to the first "\r\n", or all of it).
// nullopt when that line does not start with "HTTP/", or the three bytes after its first
// blank are no code from 100 to 999 standing alone (followed by the end or a blank).
// The range is every three-digit code that does not start with 0: a header block's reader
// hands any such code on (999 included), and which classes count as an answer at all is
// is_http_answer's rule, not the reader's.
std::optional<StatusLine> read_status_line(std::string_view block);
