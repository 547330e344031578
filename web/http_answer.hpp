// Whether what a server sent back is an HTTP answer at all.
#pragma once

#include <string_view>

// True when `header_block` (status line and header lines, CRLF-separated, as the header
// query gives it) opens with a status line "HTTP/<digit>.<digit> <code>" whose code lies
// from 100 to 599, and is not the status line "HTTP/1.0 200 OK" alone. Bytes without a
// status line are no answer, but a platform library may take them for an old-style
// answer and show them as just that made-up block; a real answer of that shape (no length,
// no type, no date: the body runs to the close) can't be told from it and is refused too.
bool is_http_answer(std::string_view header_block);
