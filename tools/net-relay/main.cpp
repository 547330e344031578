// net-relay: joins two network namespaces through a TUN device in each and carries the
// packets between them over an emulated wide-area link (README.md beside this file).
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/net-relay/link.hpp"
#include "tools/net-relay/tun_posix.hpp"

namespace {

using Clock = Link::Clock;

// Set only by the signal handler. The signal also interrupts ppoll with EINTR, so the loop soon
// sees it.
volatile std::sig_atomic_t g_stop = 0;
void on_stop(int) { g_stop = 1; }

struct Options {
  std::string netns_a, netns_b, tun_a = "relay-a", tun_b = "relay-b";
  LinkShape shape;
  std::uint32_t seed = 1;
  long seconds = 3600;
  std::string count_file;
};

[[noreturn]] void usage(const char* problem) {
  std::fprintf(stderr,
               "net-relay: %s\nusage: net-relay --a NETNS --b NETNS [--tun-a NAME] [--tun-b NAME]\n"
               "                 [--delay MS] [--rate BITS_PER_S] [--queue MS] [--loss PERCENT]\n"
               "                 [--seed N] [--seconds N] [--count-file FILE]\n",
               problem);
  std::exit(2);
}

// Rejects empty text and trailing characters. The negated range test also rejects NaN, which fails
// both comparisons.
double number(const char* option, const char* text, double low, double high) {
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  if (end == text || *end != '\0' || !(value >= low && value <= high)) usage(option);
  return value;
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    // Every option takes a value, so a final word standing alone is reported here.
    if (i + 1 >= argc) usage(("no value after " + word).c_str());
    const char* value = argv[++i];
    const auto ms = [&](const char* name) {
      // Fractions are allowed: "2.5" becomes 2500 microseconds; 60000 ms is the ceiling.
      return std::chrono::microseconds(static_cast<long long>(number(name, value, 0, 60000) * 1000));
    };
    // Later repeats of an option overwrite earlier ones. --loss is given in percent and stored as
    // a fraction, so 1 becomes 0.01.
    if (word == "--a") o.netns_a = value;
    else if (word == "--b") o.netns_b = value;
    else if (word == "--tun-a") o.tun_a = value;
    else if (word == "--tun-b") o.tun_b = value;
    else if (word == "--delay") o.shape.delay = ms("--delay wants milliseconds");
    else if (word == "--queue") o.shape.queue = ms("--queue wants milliseconds");
    else if (word == "--rate") o.shape.bits_per_second = static_cast<std::uint64_t>(number("--rate wants bits a second", value, 0, 1e12));
    else if (word == "--loss") o.shape.loss = number("--loss wants a percentage", value, 0, 100) / 100;
    else if (word == "--seed") o.seed = static_cast<std::uint32_t>(number("--seed wants a number", value, 0, 4e9));
    else if (word == "--seconds") o.seconds = static_cast<long>(number("--seconds wants 1 to 86400", value, 1, 86400));
    else if (word == "--count-file") o.count_file = value;
    else usage(("unknown option " + word).c_str());
  }
  // Only the namespaces are needed; the device names have defaults.
  if (o.netns_a.empty() || o.netns_b.empty()) usage("--a and --b are needed");
  return o;
}

// Whether an IPv4 packet opens a TCP connection (SYN without ACK).
bool opens_connection(const std::string& p) {
  // Byte 0's high nibble is the IP version, and byte 9 is the protocol, where 6 is TCP.
  if (p.size() < 20 || (p[0] >> 4) != 4 || p[9] != 6) return false;
  // The header length is counted in 4-byte words: 0x45 gives 5 * 4 = 20 bytes.
  const std::size_t tcp = static_cast<std::size_t>(p[0] & 0x0F) * 4;
  // The TCP flags byte sits at offset 13 of the TCP header, so tcp + 14 bytes must be present.
  if (p.size() < tcp + 14) return false;
  const unsigned flags = static_cast<unsigned char>(p[tcp + 13]);
  // SYN is 0x02 and ACK is 0x10. Excluding SYN-ACK counts each handshake once, by its first
  // packet.
  return (flags & 0x02) != 0 && (flags & 0x10) == 0;
}

// The count of connections opened, written over the file each time it grows.
void write_count(const std::string& file, unsigned long count) {
  // An empty name turns counting to a file off.
  if (file.empty()) return;
  if (std::FILE* out = std::fopen(file.c_str(), "w")) {
    std::fprintf(out, "%lu\n", count);
    std::fclose(out);
  }
}

// Pairs a device with the link that carries the packets read from it toward the other side.
struct Side {
  int fd;
  Link out;  // packets read here, on their way to the other side
};

// Reads every packet waiting at `from` into its link; false when the device failed.
bool read_all(Side& from, Clock::time_point now, unsigned long& opened, bool count) {
  // 65536 bytes holds the largest IP packet, so one read takes one whole packet.
  std::string buffer(65536, '\0');
  for (;;) {
    const ssize_t got = read(from.fd, buffer.data(), buffer.size());
    // EAGAIN means the non-blocking device has been drained, which is normal. Any other error ends
    // the relay.
    if (got < 0) return errno == EAGAIN || errno == EINTR;
    if (got == 0) return true;
    std::string packet(buffer.data(), static_cast<std::size_t>(got));
    // Only side a is counted, so the file holds connections opened from namespace a. A dropped
    // packet is simply gone.
    if (count && opens_connection(packet)) ++opened;
    (void)from.out.take(std::move(packet), now);
  }
}

// Writes the packets of `from`'s link that are due onto `to`.
void write_due(Side& from, const Side& to, Clock::time_point now) {
  // Drains every packet due by now, not just one.
  while (std::optional<std::string> packet = from.out.pop_due(now)) {
    (void)!write(to.fd, packet->data(), packet->size());  // a refused packet is a lost one
  }
}

}  // namespace

// Opens both devices, then loops, sleeping until the next packet is due, moving packets read in
// each direction through its link, and stopping on a signal, at the time limit, or on a device
// error.
int main(int argc, char** argv) {
  const Options o = parse(argc, argv);
  std::string error;
  const int a = open_tun_in(o.netns_a, o.tun_a, error);
  // b is tried only if a opened, so `error` keeps the first failure.
  const int b = a < 0 ? -1 : open_tun_in(o.netns_b, o.tun_b, error);
  if (a < 0 || b < 0) {
    std::fprintf(stderr, "net-relay: %s\n", error.c_str());
    return 1;
  }
  std::signal(SIGINT, on_stop);
  std::signal(SIGTERM, on_stop);
  // Different seeds give the two directions independent random loss.
  Side sides[2] = {{a, Link(o.shape, o.seed)}, {b, Link(o.shape, o.seed + 1)}};
  unsigned long opened = 0;
  // Writes 0 at once, so the file exists before any connection is made.
  write_count(o.count_file, opened);
  std::printf("relaying %s:%s <-> %s:%s\n", o.netns_a.c_str(), o.tun_a.c_str(),
              o.netns_b.c_str(), o.tun_b.c_str());
  // Flushed so that a reader on a pipe sees the line straight away.
  std::fflush(stdout);

  const Clock::time_point end = Clock::now() + std::chrono::seconds(o.seconds);
  while (!g_stop && Clock::now() < end) {
    // Waking at least every 100 ms rechecks g_stop and the end time even when nothing happens.
    Clock::time_point wake = Clock::now() + std::chrono::milliseconds(100);
    for (const Side& side : sides) {
      if (const auto due = side.out.next_due()) wake = std::min(wake, *due);
    }
    const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(wake - Clock::now());
    // wait is at most about 100 ms, so it fits in the nanoseconds field. A packet already due
    // gives a negative wait, which is clamped to 0.
    const timespec timeout{0, std::max<long>(0, static_cast<long>(wait.count()))};
    pollfd polls[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    // EINTR is not an error here: the loop goes round and sees g_stop.
    if (ppoll(polls, 2, &timeout, nullptr) < 0 && errno != EINTR) break;
    const Clock::time_point now = Clock::now();
    const unsigned long before = opened;
    // Packets read now can be due at once (zero delay and no rate limit), so reading comes before
    // writing.
    if (!read_all(sides[0], now, opened, true) || !read_all(sides[1], now, opened, false)) break;
    // The file is rewritten only when the count has grown.
    if (opened != before) write_count(o.count_file, opened);
    write_due(sides[0], sides[1], now);
    write_due(sides[1], sides[0], now);
  }
  close(a);
  close(b);
  return 0;
}
