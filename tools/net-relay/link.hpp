// One direction of an emulated wide-area link: packets go out in the order they came,
// each after the link's delay, paced at its rate behind a queue of bounded length (a
// packet that finds the queue full is dropped, as a router's tail drop does), and a share
// of them lost at random. Pure: time is given, nothing is read or written here.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <random>
#include <string>

struct LinkShape {
  std::chrono::microseconds delay{0};   // one way, added to every packet
  std::uint64_t bits_per_second = 0;    // 0: no limit
  std::chrono::microseconds queue{0};   // the most waiting to be sent; 0: no limit
  double loss = 0;                      // 0 to 1, each packet alone
};

class Link {
 public:
  using Clock = std::chrono::steady_clock;

  Link(const LinkShape& shape, std::uint32_t seed) : shape_(shape), random_(seed) {}

  // Takes a packet that arrived at `now`; false when it is dropped (lost, or the queue
  // is full), and it then never comes out.
  bool take(std::string packet, Clock::time_point now);
  // When the next packet is due; nullopt when none waits.
  std::optional<Clock::time_point> next_due() const;
  // The next packet if it is due at `now`; nullopt when none is.
  std::optional<std::string> pop_due(Clock::time_point now);

 private:
  struct Waiting {
    Clock::time_point due;
    std::string packet;
  };
  LinkShape shape_;
  std::mt19937 random_;
  Clock::time_point free_at_{};  // when the last packet taken has been sent whole
  std::deque<Waiting> waiting_;
};
