// stop_check.exe: a download of segments eight at a time whose reader goes away while one
// of its transfers is held up must end at once, whatever that transfer is doing. The
// time-outs are set far longer than the wait for the end, so only the abandon can end
// the held transfer in time.
//
//   stop_check.exe BASE CAUSE   BASE: the service base, such as "http://127.0.0.1:18431";
//                               CAUSE: connect (a connect that hangs), answer (seg-hang:
//                               an answer that never comes) or body (seg-stall: a body that
//                               never comes)
//
// Prints one line per check; exits 0 when all passed, 1 when any failed, 2 on bad usage.
#include <winsock2.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "app/core/download.hpp"
#include "tests/support/patience.hpp"
#include "tests/support/tcp_table.hpp"
#include "tests/web/exchange_settings_testing.hpp"
#include "tests/windows/report.hpp"
#include "web/web_request.hpp"

namespace {

using namespace std::chrono_literals;
using driver::check;
using driver::number;
using test_support::kPatience;

// Twice the patience: a transfer that was not abandoned holds its call until one of these
// ends it, so a download that returns within the patience was abandoned.
constexpr auto kTimeOuts = 10min;

// A socket closed when dropped.
struct Socket {
  SOCKET s = INVALID_SOCKET;
  Socket() = default;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() {
    if (s != INVALID_SOCKET) closesocket(s);
  }
};

// A listener on 127.0.0.1 whose queue of connections waiting to be accepted is full and
// never taken from: the system drops every further connection's opening packet, so a
// connect to it hangs until it times out.
class FullListener {
 public:
  FullListener() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    listener_.s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (bind(listener_.s, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(listener_.s, 0) != 0 ||
        getsockname(listener_.s, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      return;
    }
    filler_.s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (connect(filler_.s, reinterpret_cast<sockaddr*>(&address), size) != 0) return;
    port_ = ntohs(address.sin_port);
  }
  // 0 when it could not be made.
  int port() const { return port_; }

  // Whether a connection to it is being opened: a socket of this machine in state SYN-SENT
  // towards its port, in the table the system under Wine keeps (/proc/net/tcp, on Z:).
  bool connect_hangs() const {
    return test_support::connect_pending_towards("Z:\\proc\\net\\tcp", port_);
  }

 private:
  Socket listener_, filler_;
  int port_ = 0;
};

// Whether the service's log holds a request for `target`.
bool service_saw(const std::string& base, const std::string& target) {
  return web_request(Text(base + "/__log")).str().find("GET " + target + " ") != std::string::npos;
}

// Waits, for up to the patience, until `held` says so.
bool wait_until(const std::function<bool()>& held) {
  const auto end = std::chrono::steady_clock::now() + kPatience;
  while (!held()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

std::wstring wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// A directory of its own in the system's temporary one, removed when dropped.
struct ScratchDirectory {
  std::filesystem::path path;
  ScratchDirectory() {
    path = std::filesystem::temp_directory_path() /
           ("tavro-stop-check-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(path);
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  bool empty() const { return std::filesystem::is_empty(path); }
};

// The download of `addresses`, eight at a time, whose reader goes away after the first
// segment, once `held` says a transfer is held up: it must return sink_closed, within the
// patience, with no spool left. Prints how long it took to return after the reader left.
void check_stop(const std::wstring& cause, const std::vector<std::string>& addresses,
                const std::function<bool()>& held) {
  ScratchDirectory spools;
  TextList list;
  for (const std::string& address : addresses) list_append(list, Text(address));
  bool was_held = false;
  auto gone = std::chrono::steady_clock::now();  // when the reader went away
  const SegmentSink reader_gone = [&](std::string_view) {
    was_held = wait_until(held);
    gone = std::chrono::steady_clock::now();
    return Written::closed;
  };
  auto download = std::async(std::launch::async, [&] {
    return download_to_sink(list, spools.path, reader_gone, {}, DownloadOptions{.concurrent = 8});
  });
  const bool returned = download.wait_for(kPatience) == std::future_status::ready;
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - gone);
  check(was_held, cause + L": the transfer was seen held up");
  check(returned, cause + (returned ? L": the download returned " : L": the download had not returned ") +
                      number(took.count()) + L" ms after its reader went away (time-outs of " +
                      number(kTimeOuts.count()) + L" minutes: a transfer not abandoned waits them out)");
  const DownloadOutcome outcome = download.get();  // at worst, once the time-outs end it
  check(outcome.end == DownloadEnd::sink_closed,
        cause + L": the download ended as its reader did (end " +
            number(static_cast<long long>(outcome.end)) + L")");
  check(spools.empty(), cause + L": no spool left");
}

std::string segment(const std::string& base, const std::string& code, int index) {
  return base + "/hls/" + code + "/" + std::to_string(index) + ".ts";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    driver::print(L"usage: stop_check.exe BASE connect|answer|body");
    return 2;
  }
  std::string base, cause;
  for (const wchar_t* c = argv[1]; *c != L'\0'; ++c) base += static_cast<char>(*c);
  for (const wchar_t* c = argv[2]; *c != L'\0'; ++c) cause += static_cast<char>(*c);
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return 2;
  set_test_timeouts(kTimeOuts, kTimeOuts);
  set_test_low_speed_time(kTimeOuts);

  if (cause == "connect") {
    FullListener full;
    if (!check(full.port() != 0, L"a listener on 127.0.0.1 whose queue is full")) return 1;
    const std::string hanging =
        "http://127.0.0.1:" + std::to_string(full.port()) + "/hls/1001/1.ts";
    check_stop(L"a hanging connect", {segment(base, "1001", 0), hanging, segment(base, "1001", 2)},
               [&] { return full.connect_hangs(); });
  } else if (cause == "answer" || cause == "body") {
    const std::string code = cause == "answer" ? "seg-hang" : "seg-stall";
    check_stop(cause == "answer" ? L"a silent answer" : L"a stalled body",
               {segment(base, code, 0), segment(base, code, 2), segment(base, code, 3)},
               [&] { return service_saw(base, "/hls/" + code + "/2.ts"); });
  } else {
    driver::print(L"stop_check.exe: unknown cause " + wide(cause));
    return 2;
  }
  WSACleanup();
  return driver::failures() ? 1 : 0;
}
