/*
 * Shapes one direction of the link. take works out when each packet starts sending from the time
 * the link becomes free, drops it on a full queue or on random loss, and queues it with its due
 * time. next_due and pop_due then hand packets out in arrival order. free_at_ never goes back and
 * the delay is the same for every packet, so due times never decrease and the front of waiting_ is
 * always the earliest.
 */
#include "tools/net-relay/link.hpp"

#include <algorithm>
#include <utility>

bool Link::take(std::string packet, Clock::time_point now) {
  const Clock::time_point start = std::max(free_at_, now);
  // The backlog is start - now. Being over the queue limit drops the packet before any random
  // number is drawn.
  if (shape_.queue.count() > 0 && start - now > shape_.queue) return false;  // queue full
  if (std::uniform_real_distribution<double>(0, 1)(random_) < shape_.loss) return false;
  const std::uint64_t bits = packet.size() * 8;
  // Example: 1500 bytes are 12000 bits, and at 1,000,000 bits a second that is 12,000,000 ns, so
  // 12 ms.
  const auto sending = shape_.bits_per_second == 0
                           ? Clock::duration::zero()
                           : std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::nanoseconds(bits * 1'000'000'000ull /
                                                          shape_.bits_per_second));
  free_at_ = start + sending;
  // The packet is due once its last bit is sent plus the one-way delay.
  waiting_.push_back({free_at_ + shape_.delay, std::move(packet)});
  return true;
}

std::optional<Link::Clock::time_point> Link::next_due() const {
  if (waiting_.empty()) return std::nullopt;
  return waiting_.front().due;
}

std::optional<std::string> Link::pop_due(Clock::time_point now) {
  if (waiting_.empty() || waiting_.front().due > now) return std::nullopt;
  std::string packet = std::move(waiting_.front().packet);
  waiting_.pop_front();
  return packet;
}
