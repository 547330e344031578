#include "tools/sample-service/pacing.hpp"

#include <algorithm>

namespace sample_service {

namespace {

constexpr std::uint64_t kSlicesPerSecond = 50;  // one allowance holds 20 ms worth

// Waits until `when`; false when the service stops first.
bool wait_until(Pacer::Clock::time_point when, const StopSignal& stop) {
  const auto left = when - Pacer::Clock::now();
  return left <= Pacer::Clock::duration::zero() || !stop.wait_for(left);
}

}  // namespace

bool Pacer::begin_answer(Clock::time_point arrived) {
  if (shape_.delay.count() > 0 && !wait_until(arrived + shape_.delay, stop_)) return false;
  start_ = Clock::now();
  sent_ = 0;
  return true;
}

std::size_t Pacer::allow(std::size_t wanted) {
  if (shape_.rate == 0) return stop_.raised() ? 0 : wanted;
  const std::uint64_t slice = std::max<std::uint64_t>(1, shape_.rate / kSlicesPerSecond);
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, slice));
  // The moment the bytes through this allowance are due: (sent_ + n) / rate after start_.
  const std::chrono::duration<double> after(static_cast<double>(sent_ + n) /
                                            static_cast<double>(shape_.rate));
  const auto due = start_ + std::chrono::ceil<Clock::duration>(after);
  if (!wait_until(due, stop_)) return 0;
  sent_ += n;
  return n;
}

}  // namespace sample_service
