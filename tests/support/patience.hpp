// How long a test waits for an event before it calls it a hang: minutes, so that no load on
// the machine reaches it, while a real hang still ends the test with a message.
#pragma once

#include <chrono>

namespace test_support {

inline constexpr std::chrono::minutes kPatience{5};

}  // namespace test_support
