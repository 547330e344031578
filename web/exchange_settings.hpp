// How long an exchange waits, and whom it trusts.
#pragma once

#include <chrono>
#include <string>

#include "web/transfer_rules.hpp"

struct ExchangeSettings {
  std::chrono::milliseconds connect_timeout{60'000};
  std::chrono::milliseconds idle_timeout{30'000};  // no byte moving either way
  std::chrono::milliseconds low_speed_time = kLowSpeedTime;  // the low-speed limit's window
  std::string ca_file;  // a CA file to verify peers against; empty: the system's store
};

// The settings of this process's exchanges, a request's default. The program links the
// defaults (exchange_settings.cpp); a test links its own.
ExchangeSettings exchange_settings();
