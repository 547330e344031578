// Whether what a server sent back is an HTTP answer at all.
#pragma once

#include <string_view>

// True when `header_block` (status line and header lines, CRLF-separated, as the header
// query gives it) opens with a status line "HTTP/<digit>.<digit> <code>" whose code lies
// from 100 to 599, followed by at least one header line. Bytes without a status line are
// no answer: some platform libraries take them for an old-style answer and make up a
// status line of their own, "HTTP/1.0 200 OK" with no header line under it, which this
// refuses. (A real answer always carries header lines: its length, its type, its date.)
bool is_http_answer(std::string_view header_block);
