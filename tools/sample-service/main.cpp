// sample-service [--host ADDRESS] [--port N] [--log FILE] [--quiet] [--delay MS]
//                [--rate BYTES_PER_S] | --help
//
// Serves the sample catalogue until SIGINT or SIGTERM. The default address is the one the
// build's TAVRO_SERVICE_HOST names (its host when that is a loopback address, else
// 127.0.0.1). --port 0 picks a free port. The first line on stdout is always
// "listening on http://ADDRESS:PORT". --delay and --rate give every answer a slow
// network's shape (kHelp below).
#include <csignal>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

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

constexpr const char* kUsage =
    "usage: sample-service [--host ADDRESS] [--port N] [--log FILE] [--quiet] [--delay MS]\n"
    "                      [--rate BYTES_PER_S] [--keep-alive N] | --help\n";

constexpr const char* kHelp =
    "Serves the sample catalogue until SIGINT or SIGTERM.\n"
    "\n"
    "  --host ADDRESS       listen on ADDRESS\n"
    "  --port N             listen on port N (0 to 65535; 0: a free one)\n"
    "  --log FILE           append every request head to FILE\n"
    "  --quiet              print no line per answer on stderr\n"
    "  --delay MS           every answer waits MS milliseconds (0 to 600000, default 0)\n"
    "                       from the arrival of its request before its status line;\n"
    "                       each request waits on its own, so concurrent ones overlap\n"
    "  --rate BYTES_PER_S   every answer's bytes, head and body, go out at no more than\n"
    "                       BYTES_PER_S (1 to 1099511627776; default: no limit), on each\n"
    "                       connection on its own\n"
    "  --keep-alive N       answer N requests on a connection before closing it\n"
    "                       (1 to 100000, default 5)\n"
    "  --help               print this help\n";

constexpr std::uint64_t kMaxDelayMs = 600000;              // 10 minutes
constexpr std::uint64_t kMaxRate = std::uint64_t{1} << 40;  // 1 TiB a second

int usage(const Options& defaults) {
  std::fprintf(stderr, "%sdefault address: %s:%d\n", kUsage, defaults.host.c_str(),
               defaults.port);
  return 2;
}

// `text` as a decimal number from `low` to `high`: digits only, no sign; nullopt otherwise.
std::optional<std::uint64_t> number_in(std::string_view text, std::uint64_t low,
                                       std::uint64_t high) {
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || text.front() == '+' || error != std::errc() || stop != end) return std::nullopt;
  if (value < low || value > high) return std::nullopt;
  return value;
}

enum class Parsed { run, help, bad };

bool takes_value(std::string_view option) {
  for (const std::string_view known : {"--host", "--port", "--log", "--delay", "--rate", "--keep-alive"})
    if (option == known) return true;
  return false;
}

// Fills `options` from the arguments; `bad`, with `why` saying what was wrong, on anything
// it can't take.
Parsed parse_arguments(int argc, char** argv, Options& options, std::string& why) {
  options.echo = true;
  const auto bad_value = [&why](std::string_view option, std::string_view value,
                                std::string_view wanted) {
    why = std::string(option) + " wants " + std::string(wanted) + ", not '" +
          std::string(value) + "'";
    return Parsed::bad;
  };
  for (int k = 1; k < argc; ++k) {
    const std::string_view arg = argv[k];
    const bool has_value = k + 1 < argc;
    if (arg == "--help") {
      return Parsed::help;
    } else if (arg == "--quiet") {
      options.echo = false;
    } else if (arg == "--host" && has_value) {
      options.host = argv[++k];
    } else if (arg == "--port" && has_value) {
      const auto port = number_in(argv[++k], 0, 65535);
      if (!port) return bad_value(arg, argv[k], "a port number from 0 to 65535");
      options.port = static_cast<int>(*port);
    } else if (arg == "--log" && has_value) {
      options.log_path = argv[++k];
    } else if (arg == "--delay" && has_value) {
      const auto ms = number_in(argv[++k], 0, kMaxDelayMs);
      if (!ms) return bad_value(arg, argv[k], "whole milliseconds from 0 to 600000");
      options.shape.delay = std::chrono::milliseconds(*ms);
    } else if (arg == "--rate" && has_value) {
      const auto rate = number_in(argv[++k], 1, kMaxRate);
      if (!rate) return bad_value(arg, argv[k], "bytes per second from 1 to 1099511627776");
      options.shape.rate = *rate;
    } else if (arg == "--keep-alive" && has_value) {
      const auto count = number_in(argv[++k], 1, 100000);
      if (!count) return bad_value(arg, argv[k], "a number of requests from 1 to 100000");
      options.keep_alive_requests = static_cast<std::size_t>(*count);
    } else {
      why = takes_value(arg) ? std::string(arg) + " wants a value"
                             : "unknown option '" + std::string(arg) + "'";
      return Parsed::bad;
    }
  }
  return Parsed::run;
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
  std::string why;
  switch (parse_arguments(argc, argv, options, why)) {
    case Parsed::help:
      std::printf("%s\n%s", kUsage, kHelp);
      std::printf("default address: %s:%d\n", default_options().host.c_str(),
                  default_options().port);
      return 0;
    case Parsed::bad:
      std::fprintf(stderr, "sample-service: %s\n", why.c_str());
      return usage(default_options());
    case Parsed::run:
      break;
  }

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
