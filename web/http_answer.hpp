// Whether what a server sent back is an HTTP answer, and what one send of a request came to.
#pragma once

#include <string_view>

// True when `header_block` (status line and header lines, CRLF-separated, as the header
// query gives it) opens with a status line "HTTP/<digit>.<digit> <code>" whose code lies
// from 100 to 599, and is not the status line "HTTP/1.0 200 OK" alone. Bytes without a
// status line are no answer, but a platform library may take them for an old-style
// answer and show them as just that made-up block; a real answer of that shape (no length,
// no type, no date: the body runs to the close) can't be told from it and is refused too.
bool is_http_answer(std::string_view header_block);

// What one send of a request came to: an HTTP answer, bytes that are no HTTP answer, or
// a failure (nothing sent, nothing received).
enum class Sent { answered, not_http, failed };

// Sends with `send_once`; true when an HTTP answer came back. An answer that is none is
// asked for once more with `send_again` on a new connection: a kept connection may still
// hold bytes that a server sent past an earlier answer's length, and they read as no answer.
template <class SendOnce, class SendAgain>
bool send_with_one_retry(SendOnce send_once, SendAgain send_again) {
  const Sent sent = send_once();
  if (sent != Sent::not_http) return sent == Sent::answered;
  return send_again() == Sent::answered;
}
