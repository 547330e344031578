// The relay's emulated link: its delay, its pace, the queue it drops behind, its loss.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tools/net-relay/link.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = Link::Clock;

// Sends `sizes` in at `start`, all at once, and tells when each came out (offsets from
// `start`); a dropped packet shows as -1.
std::vector<std::chrono::microseconds> carry(const LinkShape& shape, std::vector<std::size_t> sizes) {
  Link link(shape, 7);
  const Clock::time_point start{};
  std::vector<bool> taken;
  for (const std::size_t size : sizes) taken.push_back(link.take(std::string(size, 'x'), start));
  std::vector<std::chrono::microseconds> out;
  for (const bool came : taken) {
    if (!came) {
      out.push_back(-1us);
      continue;
    }
    const Clock::time_point due = *link.next_due();
    EXPECT_FALSE(link.pop_due(due - 1us)) << "a packet came out before it was due";
    EXPECT_TRUE(link.pop_due(due));
    out.push_back(std::chrono::duration_cast<std::chrono::microseconds>(due - start));
  }
  EXPECT_FALSE(link.next_due()) << "more came out than went in";
  return out;
}

TEST(NetRelayLink, DelaysPacesAndDropsAsALinkDoes) {
  const struct {
    const char* what;
    LinkShape shape;
    std::vector<std::size_t> sizes;
    std::vector<std::chrono::microseconds> out;
  } cases[] = {
      {"a delay alone", {.delay = 50ms}, {100, 1500}, {50ms, 50ms}},
      // 1,250 bytes take 1 ms at 10 Mbit/s: each waits for those before it.
      {"a rate", {.delay = 50ms, .bits_per_second = 10'000'000}, {1250, 1250, 1250},
       {51ms, 52ms, 53ms}},
      // At 1 Mbit/s a packet of 1,250 bytes takes 10 ms: behind a queue of 15 ms the second
      // waits 10 ms and goes; the third would wait 20 ms, and is dropped.
      {"a full queue", {.bits_per_second = 1'000'000, .queue = 15ms}, {1250, 1250, 1250},
       {10ms, 20ms, -1us}},
      {"all lost", {.delay = 1ms, .loss = 1}, {100, 100}, {-1us, -1us}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(carry(c.shape, c.sizes), c.out);
  }
}

TEST(NetRelayLink, LosesAboutTheShareAskedFor) {
  Link link({.loss = 0.01}, 1);
  int lost = 0;
  for (int i = 0; i < 100'000; ++i) lost += link.take("x", Clock::time_point{}) ? 0 : 1;
  EXPECT_GT(lost, 800);
  EXPECT_LT(lost, 1200);
}

}  // namespace
