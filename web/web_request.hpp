// One complete HTTP or HTTPS exchange, returning the response body.
#pragma once

#include <functional>
#include <cstddef>
#include <optional>
#include <string_view>

#include "text/text.hpp"
#include "web/exchange_settings.hpp"

class SharedCookies;

// Why a request got no HTTP answer at all. refused, name_not_found and timed_out mean the
// service was never reached; answer_timed_out and other mean it was, and then failed.
enum class NoAnswer {
  answered,          // an answer came (whatever its status)
  refused,           // the connection was refused
  name_not_found,    // the host name did not resolve
  timed_out,         // connecting took too long
  answer_timed_out,  // connected and sent, then nothing within the idle time-out
  other,             // sent, then a reset or close, bytes that are no HTTP answer, or a
                     // cause the layer can't tell
  not_sent,          // refused before sending: a control byte, a handle that didn't open
};

// Whether `cause` says the service could not be reached at all (refused, name not found,
// connecting timed out): false for an answer, for a service reached that then failed, and
// for a request never sent.
bool service_unreached(NoAnswer cause);

// How a request goes: its verb, and whether it carries a body.
enum class RequestMethod {
  get,            // GET without body
  post,           // POST with the body
  get_with_body,  // the verb stays GET, but the body goes as for post
};

// The optional parameters of web_request. A pointer left null is a parameter left out:
// the call then uses a private empty variable. A given one is the caller's variable,
// which the call replaces as described beside it.
struct WebRequestOptions {
  RequestMethod method = RequestMethod::get;
  Text post_text;      // the body when post_bytes is empty
  Text* send_cookies = nullptr;      // given (even empty): sent, then merged with the reply's
  Text* returned_cookies = nullptr;  // out: the reply's cookies, "a=1; b=2"
  Text* headers = nullptr;           // in-out: extra header lines; receives the completed text
  // Out, not cleared on entry: the Location value. With no Location line and `location`
  // still empty, the whole raw header block instead (see raw_headers).
  Text* location = nullptr;
  bool no_redirect = false;
  Bytes* post_bytes = nullptr;       // in-out: the body; filled from post_text when empty
  std::optional<Text> proxy;         // given: "http=" + proxy is the proxy list
  // Out: status line and header lines, CRLF-separated; 5000 blanks when the block was
  // not read (no answer arrived, or the block does not fit in a 5000-byte buffer).
  Text* raw_headers = nullptr;
  // Out, set on every call: the final answer's status code, read from its whole header
  // block (also when raw_headers is left blank for a long one); 0 when no HTTP answer
  // arrived or the call sent nothing.
  int* status = nullptr;
  // Out, set on every call: whether the body ended cleanly, true only when the send and
  // every read succeeded (no cut connection, no body short of its length or its final
  // chunk, no time-out).
  bool* body_complete = nullptr;
  // Out, set on every call: why no HTTP answer arrived; answered when one did.
  NoAnswer* no_answer = nullptr;
  // Given: the body goes here as it arrives, piece by piece in arrival order, and the call
  // returns empty. A false return stops the reading at once, and body_complete is false.
  std::function<bool(std::string_view)> body_sink;
  // The most body bytes to hold; 0: no limit. A body that goes past it stops being read
  // there: the call returns the bytes up to the limit and counts the body as not complete.
  std::size_t max_body_bytes = 0;
  // Given: asked at least every 100 ms while the request waits (connecting, for the
  // answer, for body bytes), on the calling thread or on one that watches the request (so
  // it must be safe on any thread); true abandons it at once, as a connection that broke
  // would end it (no answer, or a body not complete).
  std::function<bool()> abandon;
  // Given: the time-outs and trust of this request's exchanges; null: the process's own
  // (exchange_settings()).
  const ExchangeSettings* settings = nullptr;
  // Given: the store whose cookies go and which keeps the reply's, when send_cookies is
  // not given; null: the process's own (process_cookies()).
  SharedCookies* cookie_store = nullptr;
};

// The whole body in arrival order (empty when body_sink took it); empty when nothing was
// read or when the internet handle, the connection or the request could not be opened
// (then no given variable is touched). An address, header text or cookie text holding a
// control character (a byte below 0x20, or 0x7F; in the header text, apart from the
// "\r\n" between its lines and tabs) sends nothing and counts as such a failure: no such
// byte can end the request line or add a header line of its own.
Bytes web_request(const Text& url, const WebRequestOptions& options = {});
