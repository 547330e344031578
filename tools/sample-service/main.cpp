// sample-service [--host ADDRESS] [--port N] [--log FILE] [--quiet]
//
// Serves the sample catalogue until SIGINT or SIGTERM. The default address is the one the
// build's TAVRO_SERVICE_HOST names (its host when that is a loopback address, else
// 127.0.0.1). --port 0 picks a free port. The first line on stdout is always
// "listening on http://ADDRESS:PORT".
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/sample-service/service.hpp"

#ifndef SAMPLE_SERVICE_DEFAULT_HOST
#define SAMPLE_SERVICE_DEFAULT_HOST "127.0.0.1:18431"
#endif

namespace {

using sample_service::Options;

// Address and port from "host[:port]": the host only if it is a 127.x.y.z address.
Options default_options() {
  const std::string_view configured = SAMPLE_SERVICE_DEFAULT_HOST;
  const std::size_t colon = configured.rfind(':');
  const std::string_view host = configured.substr(0, colon);
  Options options;
  options.host = host.starts_with("127.") ? std::string(host) : "127.0.0.1";
  options.port = colon == std::string_view::npos
                     ? 80
                     : std::atoi(std::string(configured.substr(colon + 1)).c_str());
  return options;
}

int usage(const Options& defaults) {
  std::fprintf(stderr,
               "usage: sample-service [--host ADDRESS] [--port N] [--log FILE] [--quiet]\n"
               "default address: %s:%d\n",
               defaults.host.c_str(), defaults.port);
  return 2;
}

// Fills `options` from the arguments; false on anything it doesn't know.
bool parse_arguments(int argc, char** argv, Options& options) {
  options.echo = true;
  for (int k = 1; k < argc; ++k) {
    const std::string_view arg = argv[k];
    const bool has_value = k + 1 < argc;
    if (arg == "--quiet") {
      options.echo = false;
    } else if (arg == "--host" && has_value) {
      options.host = argv[++k];
    } else if (arg == "--port" && has_value) {
      char* end = nullptr;
      const long port = std::strtol(argv[++k], &end, 10);
      if (*end != '\0' || port < 0 || port > 65535) return false;
      options.port = static_cast<int>(port);
    } else if (arg == "--log" && has_value) {
      options.log_path = argv[++k];
    } else {
      return false;
    }
  }
  return true;
}

// Blocks SIGINT and SIGTERM in this thread and every thread started after, so that only
// wait_for_stop() receives them; ignores SIGPIPE (a client that hangs up is no error).
sigset_t prepare_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  return signals;
}

void wait_for_stop(const sigset_t& signals) {
  int received = 0;
  while (sigwait(&signals, &received) != 0) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options options = default_options();
  if (!parse_arguments(argc, argv, options)) return usage(default_options());

  const sigset_t signals = prepare_signals();
  std::string error;
  auto service = sample_service::Service::start(options, &error);
  if (!service) {
    std::fprintf(stderr, "sample-service: %s\n", error.c_str());
    return 1;
  }
  std::printf("listening on %s\n", service->base_url().c_str());
  std::fflush(stdout);

  wait_for_stop(signals);
  service->stop();
  return 0;
}
