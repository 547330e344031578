/*
 * Keeps one process-wide settings value behind a mutex. Every setter changes it under the lock and
 * exchange_settings returns a copy, so a request reads a consistent set even while a test changes
 * it.
 */
#include "tests/web/exchange_settings_testing.hpp"

#include <mutex>

namespace {

std::mutex g_mutex;
ExchangeSettings g_settings;

}  // namespace

ExchangeSettings exchange_settings() {
  std::lock_guard lock(g_mutex);
  return g_settings;
}

void set_test_timeouts(std::chrono::milliseconds connect, std::chrono::milliseconds idle) {
  std::lock_guard lock(g_mutex);
  g_settings.connect_timeout = connect;
  g_settings.idle_timeout = idle;
}

void set_test_low_speed_time(std::chrono::milliseconds time) {
  std::lock_guard lock(g_mutex);
  g_settings.low_speed_time = time;
}

void set_test_ca_file(const std::string& ca_file) {
  std::lock_guard lock(g_mutex);
  g_settings.ca_file = ca_file;
}

void reset_test_settings() {
  std::lock_guard lock(g_mutex);
  g_settings = ExchangeSettings{};
}
