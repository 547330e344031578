// The service's host: the build-time default (CMake TAVRO_SERVICE_HOST) or the one the run
// chose, checked here and turned into the base of every service address.
#include "app/core/service.hpp"

#include <algorithm>

#include "text/ascii_digit.hpp"

#ifndef TAVRO_SERVICE_HOST
#error "TAVRO_SERVICE_HOST must name the service's host[:port]"
#endif

// Splits at the last colon, so "media.host:8080" gives host "media.host" and port "8080"; without
// a colon, substr(0, npos) leaves the whole value as the host.
bool is_service_host(std::string_view value) {
  const std::size_t colon = value.rfind(':');
  const std::string_view host = value.substr(0, colon);
  const auto host_char = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_ascii_digit(c) ||
           c == '-' || c == '.' || c == '_';
  };
  if (host.empty() || !std::all_of(host.begin(), host.end(), host_char) ||
      host.front() == '.' || host.front() == '-' || host.back() == '.' || host.back() == '-') {
    return false;
  }
  if (colon == std::string_view::npos) return true;
  const std::string_view port = value.substr(colon + 1);
  // Five digits at most keeps std::stoi within int before the range check; leading zeros pass, so
  // "00080" reads as 80, while "0" and "70000" fail.
  if (port.empty() || port.size() > 5 ||
      !std::all_of(port.begin(), port.end(), is_ascii_digit)) {
    return false;
  }
  const int number = std::stoi(std::string(port));
  return number >= 1 && number <= 65535;
}

// An empty option or variable falls through to the next source, so an empty --service still
// reaches the build's host.
std::string chosen_service_host(const std::string& option, const char* variable) {
  if (!option.empty()) return option;
  if (variable != nullptr && *variable != '\0') return variable;
  return TAVRO_SERVICE_HOST;
}

Text service_base(const std::string& host) { return concat_text("http://", Text(host)); }

Text sound_page_address(const Text& base, const Text& code) {
  return concat_text(base, "/sound/", code, "?wp");
}
