// The shape of a slow network on one connection: a delay before every answer, and a rate
// that the answer's bytes may not outrun.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "tools/sample-service/stop_signal.hpp"

namespace sample_service {

struct NetworkShape {
  std::chrono::milliseconds delay{0};  // before each answer, counted from its request's head
  std::uint64_t rate = 0;              // bytes per second of each answer; 0: no limit
};

// Paces one connection's answers. Each answer starts afresh (begin_answer); by the time its
// first n bytes have been handed over, at least n / rate seconds have passed since.
class Pacer {
public:
  using Clock = std::chrono::steady_clock;

  Pacer(const NetworkShape& shape, const StopSignal& stop) : shape_(shape), stop_(stop) {}

  // Waits out the delay from `arrived`, then starts counting the answer's bytes. False when
  // the service stops meanwhile.
  bool begin_answer(Clock::time_point arrived);

  // How many of the `wanted` bytes (> 0) may go out now, after waiting until they may:
  // at most 20 ms worth at the rate, at least 1. 0 when the service stops meanwhile.
  std::size_t allow(std::size_t wanted);

private:
  NetworkShape shape_;
  const StopSignal& stop_;
  Clock::time_point start_ = Clock::now();
  std::uint64_t sent_ = 0;  // bytes allowed since start_
};

}  // namespace sample_service
