// web_check.exe: web_request over WinINet against the sample service's misbehaving
// segments, with the time-outs shortened through the test programs' exchange settings;
// the same table the native build is checked against (tests/support/segment_answers.hpp).
//
//   web_check.exe BASE      BASE: the service base, such as "http://127.0.0.1:18431"
//
// Prints one line per check; exits 0 when all passed, 1 when any failed, 2 on bad usage.
#include <windows.h>

#include <chrono>
#include <string>

#include "tests/support/segment_answers.hpp"
#include "tests/web/exchange_settings_testing.hpp"
#include "tests/windows/report.hpp"
#include "web/web_request.hpp"

namespace {

using driver::check;
using driver::number;

struct Outcome {
  std::string body;
  int status = -1;
  bool complete = false;
  NoAnswer no_answer = NoAnswer::answered;
};

Outcome fetch(const std::string& url) {
  Outcome o;
  WebRequestOptions options;
  options.status = &o.status;
  options.body_complete = &o.complete;
  options.no_answer = &o.no_answer;
  o.body = web_request(Text(url), options).str();
  return o;
}

// What a path shows in the report: its line breaks written out.
std::wstring shown(const std::string& path) {
  std::wstring out;
  for (const char c : path) {
    if (c == '\r') out += L"\\r";
    else if (c == '\n') out += L"\\n";
    else out += static_cast<wchar_t>(static_cast<unsigned char>(c));
  }
  return out;
}

void check_answer(const std::string& base, const SegmentAnswer& answer,
                  const std::string& segment) {
  const Outcome got = fetch(base + answer.path);
  const std::wstring what = shown(answer.path) + L": status " + number(got.status) + L", " +
                            (got.complete ? L"complete" : L"incomplete") + L", " +
                            number(static_cast<long long>(got.body.size())) + L" bytes, cause " +
                            number(static_cast<long long>(got.no_answer));
  bool body_ok = true;
  if (answer.body == SegmentAnswer::Body::segment) body_ok = got.body == segment;
  if (answer.body == SegmentAnswer::Body::empty) body_ok = got.body.empty();
  check(got.status == answer.status && got.complete == answer.complete &&
            no_answer_kind(got.no_answer) == no_answer_kind(answer.no_answer) && body_ok,
        what);
}

// The bytes past the Content-Length stay off the next answer on the same connection.
void check_extra_bytes_spoil_nothing(const std::string& base, const std::string& segment3) {
  check(fetch(base + "/hls/seg-extra/2.ts").complete, L"seg-extra segment 2 complete");
  const Outcome next = fetch(base + "/hls/seg-extra/3.ts");
  check(next.status == 200 && next.complete && next.body == segment3,
        L"seg-extra segment 3 after it: status " + number(next.status) + L", " +
            number(static_cast<long long>(next.body.size())) + L" bytes");
}

// How many requests with this request line the service's log holds.
std::size_t logged(const std::string& base, const std::string& request_line) {
  const std::string log = fetch(base + "/__log").body;
  std::size_t count = 0;
  for (std::size_t at = log.find(request_line); at != std::string::npos;
       at = log.find(request_line, at + 1)) {
    ++count;
  }
  return count;
}

// Bytes without a status line are asked for once more, on a new connection; then the
// fetch fails.
void check_no_http_answer_asked_twice(const std::string& base) {
  const std::string line = "GET /hls/seg-not-http/2.ts HTTP/1.1\r\n";
  const std::size_t before = logged(base, line);
  fetch(base + "/hls/seg-not-http/2.ts");
  const std::size_t asked = logged(base, line) - before;
  check(asked == 2, L"seg-not-http asked for " + number(static_cast<long long>(asked)) + L" times");
}

// The head of the last request with this request line in the service's log; empty when
// there is none.
std::string last_head(const std::string& base, const std::string& request_line) {
  const std::string log = fetch(base + "/__log").body;
  const std::size_t at = log.rfind(request_line);
  if (at == std::string::npos) return {};
  return log.substr(at, log.find("\r\n\r\n", at) - at);
}

// The value of the head's Cookie line; empty when it has none.
std::string cookie_line(const std::string& head) {
  const std::size_t at = head.find("\r\nCookie: ");
  if (at == std::string::npos) return {};
  const std::size_t start = at + 10;
  return head.substr(start, head.find("\r\n", start) - start);
}

// The number in a flood cookie's name ("flood123=ccc..."); -1 when there is none.
long long flood_number(const std::string& cookie) {
  const std::size_t equals = cookie.find('=');
  if (cookie.rfind("flood", 0) != 0 || equals == std::string::npos) return -1;
  return std::stoll(cookie.substr(5, equals - 5));
}

// The cookies an answer sets go back with the next request to its host, from the program's
// own store: newest first, no more than fit in 8,190 bytes. A caller that gives cookies of
// its own gets none of the store's.
void check_stored_cookies_go_back(const std::string& base) {
  fetch(base + "/hls/cookie-flood/0.ts");  // 50 cookies of 3,000 bytes
  const std::string line = "GET /hls/1001/3.ts HTTP/1.1\r\n";
  fetch(base + "/hls/1001/3.ts");
  const std::string cookies = cookie_line(last_head(base, line));
  const std::size_t separator = cookies.find("; ");
  const std::string first = cookies.substr(0, separator);
  const std::string second =
      separator == std::string::npos ? std::string() : cookies.substr(separator + 2);
  check(cookies.size() <= 8190 && second.find("; ") == std::string::npos &&
            flood_number(first) > flood_number(second) && flood_number(second) >= 0,
        L"after a flood the next request sends its two newest cookies: " +
            number(static_cast<long long>(cookies.size())) + L" bytes");

  Text given;
  WebRequestOptions options;
  options.send_cookies = &given;
  web_request(Text(base + "/hls/1001/3.ts"), options);
  check(cookie_line(last_head(base, line)).empty(),
        L"a caller that gives its cookies gets none of the store's");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    driver::print(L"usage: web_check.exe BASE");
    return 2;
  }
  std::string base;
  for (const wchar_t* c = argv[1]; *c != L'\0'; ++c) base += static_cast<char>(*c);
  set_test_timeouts(std::chrono::seconds(5), std::chrono::seconds(1));
  set_test_low_speed_time(std::chrono::seconds(2));

  const Outcome reference2 = fetch(base + "/hls/1001/2.ts");
  const Outcome reference3 = fetch(base + "/hls/1001/3.ts");
  if (!check(reference2.complete && !reference2.body.empty() && reference3.complete,
             L"the real sound's segments 2 and 3 as references")) {
    return 1;
  }
  for (const SegmentAnswer& answer : segment_answers()) check_answer(base, answer, reference2.body);
  check_extra_bytes_spoil_nothing(base, reference3.body);
  check_no_http_answer_asked_twice(base);
  check_stored_cookies_go_back(base);
  return driver::failures() ? 1 : 0;
}
