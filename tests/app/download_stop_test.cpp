// Segments fetched eight at a time, in-process against the sample service: a download
// that must stop abandons every transfer under way at once, whatever it is doing; and a
// segment held up does not hold up the others.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/core/download.hpp"
#include "tests/app/handler_fixture.hpp"
#include "tests/support/scratch_mount.hpp"
#include "tests/support/tcp_table.hpp"
#include "tests/web/exchange_settings_testing.hpp"
#include "tools/sample-service/fixture.hpp"

namespace {

using namespace std::chrono_literals;

// Far longer than the safety net below: a transfer that was not abandoned holds its call
// until one of these ends it, so a call that returns within the net was abandoned.
constexpr auto kTimeOuts = 10min;
constexpr auto kSafetyNet = 2min;

// A descriptor closed when dropped.
struct Socket {
  int fd = -1;
  Socket() = default;
  explicit Socket(int descriptor) : fd(descriptor) {}
  Socket(Socket&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
  Socket& operator=(Socket&&) = delete;
  ~Socket() {
    if (fd >= 0) close(fd);
  }
};

// Listens on a port of 127.0.0.1 that the system picks, with `backlog` connections
// waiting at most; the port, with `address` filled in to reach it, or 0 when it can't.
int listen_on_loopback(Socket& listener, int backlog, sockaddr_in& address) {
  listener.fd = socket(AF_INET, SOCK_STREAM, 0);
  address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (bind(listener.fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      listen(listener.fd, backlog) != 0 ||
      getsockname(listener.fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    return 0;
  }
  return ntohs(address.sin_port);
}

// A listener on 127.0.0.1 whose queue of connections waiting to be accepted is full and
// never taken from: the system drops every further connection's opening packet, so a
// connect to it hangs until it times out.
class FullListener {
 public:
  FullListener() {
    sockaddr_in address;
    port_ = listen_on_loopback(listener_, 0, address);
    if (port_ == 0) return;
    const socklen_t size = sizeof address;
    for (Socket& filler : fillers_) {
      filler.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      (void)connect(filler.fd, reinterpret_cast<sockaddr*>(&address), size);
    }
  }
  int port() const { return port_; }

  // Whether a connection to it is still being opened: a socket of this machine in state
  // SYN-SENT towards its port (/proc/net/tcp).
  bool connect_hangs() const {
    return test_support::connect_pending_towards("/proc/net/tcp", port_);
  }

 private:
  Socket listener_;
  Socket fillers_[1];
  int port_ = 0;
};

// One segment on 127.0.0.1 whose first request is never answered (its connection held
// open) and whose later ones get the segment whole, then the close. Serves at most 8
// connections, each for one request, and stops when dropped.
class SilentFirstServer {
 public:
  explicit SilentFirstServer(std::string body) : body_(std::move(body)) {
    sockaddr_in address;
    port_ = listen_on_loopback(listener_, 8, address);
    if (port_ == 0) return;
    thread_ = std::thread([this] { serve(); });
  }
  ~SilentFirstServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  int port() const { return port_; }
  int requests() const { return requests_; }

 private:
  // Waits up to 100 ms for `fd` to be readable; false once stopped.
  bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return !stop_ && poll(&p, 1, 100) > 0;
  }
  void serve() {
    std::vector<Socket> held;
    for (int served = 0; served < 8 && !stop_;) {
      if (!readable(listener_.fd)) continue;
      Socket client(accept(listener_.fd, nullptr, nullptr));
      std::string head;
      char buffer[4096];
      while (head.find("\r\n\r\n") == std::string::npos && !stop_) {
        if (!readable(client.fd)) continue;
        const ssize_t got = recv(client.fd, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        head.append(buffer, static_cast<std::size_t>(got));
      }
      ++served;
      if (++requests_ == 1) {
        held.push_back(std::move(client));  // silent until the end
        continue;
      }
      const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: video/mp2t\r\nContent-Length: " +
                                 std::to_string(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_;
      (void)send(client.fd, answer.data(), answer.size(), MSG_NOSIGNAL);
    }
    while (!stop_) std::this_thread::sleep_for(20ms);
  }

  std::string body_;
  Socket listener_;
  int port_ = 0;
  std::atomic<int> requests_ = 0;
  std::atomic<bool> stop_ = false;
  std::thread thread_;
};

class StoppingDownload : public HandlerTest {
 protected:
  void SetUp() override {
    HandlerTest::SetUp();
    set_test_timeouts(kTimeOuts, kTimeOuts);
    set_test_low_speed_time(kTimeOuts);
  }
  void TearDown() override {
    reset_test_settings();
    HandlerTest::TearDown();
  }
};

std::string segment_address(const std::string& code, int index) {
  return test_service::base_url() + "/hls/" + code + "/" + std::to_string(index) + ".ts";
}

std::size_t requests_for(const std::string& target) {
  std::size_t count = 0;
  for (const auto& request : test_service::get().requests()) count += request.target == target;
  return count;
}

bool service_saw(const std::string& target) { return requests_for(target) > 0; }

// Waits, for up to the safety net, until `held` says a transfer is held up.
template <class Held>
bool wait_until(Held held) {
  const auto end = std::chrono::steady_clock::now() + kSafetyNet;
  while (!held()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// The reader of a download to a stream goes away after the first segment, once one of the
// other segments' transfers is held up (connecting, waiting for its answer, or waiting for
// its body's bytes): the download ends (sink_closed) without waiting for that transfer.
TEST_F(StoppingDownload, AGoneReaderEndsEveryTransferAtOnce) {
  FullListener full;
  ASSERT_NE(full.port(), 0) << "no listener on 127.0.0.1";
  const struct {
    const char* cause;
    std::vector<std::string> addresses;
    std::function<bool()> held;
  } cases[] = {
      {"a hanging connect",
       {segment_address("1001", 0),
        "http://127.0.0.1:" + std::to_string(full.port()) + "/hls/1001/1.ts",
        segment_address("1001", 2)},
       [&] { return full.connect_hangs(); }},
      {"a silent answer",
       {segment_address("seg-hang", 0), segment_address("seg-hang", 2), segment_address("seg-hang", 3)},
       [] { return service_saw("/hls/seg-hang/2.ts"); }},
      {"a stalled body",
       {segment_address("seg-stall", 0), segment_address("seg-stall", 2), segment_address("seg-stall", 3)},
       [] { return service_saw("/hls/seg-stall/2.ts"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cause);
    TextList addresses;
    for (const std::string& address : c.addresses) list_append(addresses, Text(address));
    bool was_held = false;
    const SegmentSink reader_gone = [&](std::string_view) {
      was_held = wait_until(c.held);
      return Written::closed;
    };
    auto download = std::async(std::launch::async, [&] {
      return download_to_sink(addresses, directory_, reader_gone, {},
                              DownloadOptions{.concurrent = 8});
    });
    const bool returned = download.wait_for(kSafetyNet) == std::future_status::ready;
    EXPECT_TRUE(returned) << "the download had not returned " << kSafetyNet.count()
                          << " minutes after its reader went away; its transfers wait out "
                             "time-outs of "
                          << kTimeOuts.count() << " minutes: one was not abandoned";
    const DownloadOutcome outcome = download.get();  // at worst, once the time-outs end it
    EXPECT_TRUE(was_held) << "the transfer was never seen held up";
    EXPECT_EQ(outcome.end, DownloadEnd::sink_closed);
    EXPECT_TRUE(files().empty()) << "a spool was left behind";
  }
}

// The reader goes away while the download waits for a silent segment, having taken the
// ones before it: the wait ends at once (sink_closed), not when the segment's time-out
// would end it.
TEST_F(StoppingDownload, AReaderGoneWhileASegmentIsSilentEndsTheWaitAtOnce) {
  TextList addresses;
  for (int i = 0; i < 6; ++i) list_append(addresses, Text(segment_address("seg-hang", i)));
  int taken = 0;
  DownloadOptions options{.concurrent = 8};
  options.sink_gone = [&] { return taken == 2 && service_saw("/hls/seg-hang/2.ts"); };
  auto download = std::async(std::launch::async, [&] {
    return download_to_sink(addresses, directory_, [&](std::string_view) {
      ++taken;
      return Written::all;
    }, {}, options);
  });
  const bool returned = download.wait_for(kSafetyNet) == std::future_status::ready;
  EXPECT_TRUE(returned) << "the download had not returned " << kSafetyNet.count()
                        << " minutes after its reader went away; segment 2 waits out a "
                           "time-out of "
                        << kTimeOuts.count() << " minutes";
  EXPECT_EQ(download.get().end, DownloadEnd::sink_closed);
  EXPECT_EQ(taken, 2);
}

// A spool that fills the disk at a later segment stops the download at once, while the
// first segment is still connecting: save_failed with the system's reason, no spool left.
TEST_F(StoppingDownload, AFullDiskAtALaterSegmentEndsEveryTransferAtOnce) {
  std::string error;
  const auto disk = test_support::ScratchMount::mount(directory_, 1024 * 1024, &error);
  if (!disk) GTEST_SKIP() << "needs a file system of its own: " << error;
  FullListener full;
  ASSERT_NE(full.port(), 0) << "no listener on 127.0.0.1";
  TextList addresses;
  list_append(addresses, Text("http://127.0.0.1:" + std::to_string(full.port()) + "/0.ts"));
  for (int i = 0; i < 8; ++i) {  // 2 MiB in all: more than the disk holds
    list_append(addresses, Text(segment_address("synth-8x262144", i)));
  }
  auto download = std::async(std::launch::async, [&] {
    return download_to_sink(addresses, directory_, [](std::string_view) { return Written::all; },
                            {}, DownloadOptions{.concurrent = 8});
  });
  const bool returned = download.wait_for(kSafetyNet) == std::future_status::ready;
  EXPECT_TRUE(returned) << "the download had not returned " << kSafetyNet.count()
                        << " minutes after its disk filled up; its first segment waits out a "
                           "connect time-out of "
                        << kTimeOuts.count() << " minutes: it was not abandoned";
  const DownloadOutcome outcome = download.get();
  EXPECT_EQ(outcome.end, DownloadEnd::save_failed);
  EXPECT_NE(outcome.save_error.find("No space left on device"), std::string::npos)
      << outcome.save_error;
  EXPECT_TRUE(files().empty()) << "a spool was left behind";
}

// Two at a time, while segment 2 never answers: the other thread fetches every later
// segment meanwhile (more than two past the one due), then, with nothing left to take,
// asks for segment 2 once more beside the silent copy.
TEST_F(StoppingDownload, ASilentSegmentHoldsUpNoOtherAndIsAskedForAgain) {
  TextList addresses;
  for (int i = 0; i < 6; ++i) list_append(addresses, Text(segment_address("seg-hang", i)));
  bool fetched_ahead = false;
  bool asked_again = false;
  const SegmentSink reader = [&](std::string_view) {
    fetched_ahead = wait_until([] { return service_saw("/hls/seg-hang/5.ts"); });
    asked_again = wait_until([] { return requests_for("/hls/seg-hang/2.ts") == 2; });
    return Written::closed;
  };
  auto download = std::async(std::launch::async, [&] {
    return download_to_sink(addresses, directory_, reader, {}, DownloadOptions{.concurrent = 2});
  });
  const bool returned = download.wait_for(kSafetyNet) == std::future_status::ready;
  EXPECT_TRUE(returned) << "the download had not returned " << kSafetyNet.count()
                        << " minutes after its reader went away";
  EXPECT_EQ(download.get().end, DownloadEnd::sink_closed);
  EXPECT_TRUE(fetched_ahead) << "segment 5 was not asked for while segment 2 was silent";
  EXPECT_TRUE(asked_again) << "segment 2 was not asked for a second time";
}

// A segment whose first copy stays silent is asked for again beside it, and the second
// copy, whole, is the one kept: the file is the sound byte for byte, nothing failed.
TEST_F(StoppingDownload, TheFirstWholeCopyOfASilentSegmentWins) {
  SilentFirstServer silent_first{std::string(sample_service::fixture_segment(2))};
  ASSERT_NE(silent_first.port(), 0) << "no listener on 127.0.0.1";
  TextList addresses;
  for (int i = 0; i < 6; ++i) {
    list_append(addresses, Text(i != 2 ? segment_address("1001", i)
                                       : "http://127.0.0.1:" + std::to_string(silent_first.port()) +
                                             "/hls/1001/2.ts"));
  }
  std::string joined;
  const SegmentSink reader = [&](std::string_view bytes) {
    joined += bytes;
    return Written::all;
  };
  auto download = std::async(std::launch::async, [&] {
    return download_to_sink(addresses, directory_, reader, {}, DownloadOptions{.concurrent = 2});
  });
  const bool returned = download.wait_for(kSafetyNet) == std::future_status::ready;
  EXPECT_TRUE(returned) << "the download had not ended " << kSafetyNet.count()
                        << " minutes on: the second copy of segment 2 was not taken";
  const DownloadOutcome outcome = download.get();
  EXPECT_EQ(outcome.end, DownloadEnd::saved);
  EXPECT_EQ(outcome.failed, 0);
  EXPECT_TRUE(joined == sample_service::fixture_bytes()) << joined.size() << " bytes";
  EXPECT_EQ(silent_first.requests(), 2);
}

}  // namespace
