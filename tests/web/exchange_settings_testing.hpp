// The exchange settings of a test program, linked in place of the program's defaults
// (web/exchange_settings.cpp): the defaults until a test changes them, so that tests can
// reach time-outs quickly and trust their own certificate authority.
#pragma once

#include <chrono>
#include <string>

#include "web/exchange_settings.hpp"

// Shortens the time-outs: to connect, and of an exchange through which nothing moves.
void set_test_timeouts(std::chrono::milliseconds connect, std::chrono::milliseconds idle);

// Shortens the low-speed limit's window; its byte count stays.
void set_test_low_speed_time(std::chrono::milliseconds time);

// Verifies peers against this CA file instead of the system's store; empty: the system's.
void set_test_ca_file(const std::string& ca_file);

// Back to the defaults.
void reset_test_settings();
