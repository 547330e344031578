// Test-only settings of the WinINet internet layer. The program never calls these; they let
// the Windows checks reach the time-outs quickly.
#pragma once

#include <chrono>

// Shortens the time-outs: to connect, and of an exchange through which no byte moves.
void inet_wininet_set_timeouts_for_testing(std::chrono::milliseconds connect,
                                           std::chrono::milliseconds idle);

// Back to the time-outs of a normal run.
void inet_wininet_reset_settings_for_testing();
