// Test-only settings of the WinINet internet layer. The program never calls these; they let
// the Windows checks reach the time-outs quickly.
#pragma once

#include <chrono>

// Shortens the time-outs: to connect, and of an exchange through which no byte moves.
void inet_wininet_set_timeouts_for_testing(std::chrono::milliseconds connect,
                                           std::chrono::milliseconds idle);

// Shortens the low-speed limit's window (kLowSpeedTime); its byte count stays.
void inet_wininet_set_low_speed_time_for_testing(std::chrono::milliseconds time);

// Back to the time-outs and low-speed window of a normal run.
void inet_wininet_reset_settings_for_testing();
