// Test-only settings of the curl internet layer. The program never calls these; they let
// tests reach time-outs quickly, trust their own certificate authority and start from an
// empty cookie store.
#pragma once

#include <chrono>
#include <string>

// Shortens the time-outs: to connect, and of a transfer through which nothing moves.
void inet_curl_set_timeouts_for_testing(std::chrono::milliseconds connect,
                                        std::chrono::milliseconds idle);

// Shortens the low-speed limit's window (kLowSpeedTime); its byte count stays.
void inet_curl_set_low_speed_time_for_testing(std::chrono::milliseconds time);

// Verifies peers against this CA file instead of the system's store; empty: the system's.
void inet_curl_trust_ca_for_testing(const std::string& ca_file);

// Back to the time-outs, low-speed window and trust of a normal run.
void inet_curl_reset_settings_for_testing();

void inet_curl_clear_cookies_for_testing();
