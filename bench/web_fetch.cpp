// web_fetch: 200 sequential GETs of 1 MiB on loopback through web_request (the curl
// internet layer), against the curl command-line tool fetching the same 200 addresses in
// one process. Prints the time of each, best of three rounds.
// Usage: web_fetch [curl program]   (default: curl)
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "web/web_request.hpp"

namespace {

// Two hundred fetches of 1 MiB each, in each of three rounds, of which the fastest is kept.
constexpr int kRequests = 200;
constexpr std::size_t kBodySize = 1 << 20;
constexpr int kRounds = 3;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Each request gets its own path, /blob/<i>, which the server's /blob/\d+ route answers.
std::string address(int port, int i) {
  return "http://127.0.0.1:" + std::to_string(port) + "/blob/" + std::to_string(i);
}

// Seconds for the 200 fetches; negative when a body came back short.
double through_web_request(int port) {
  const auto start = Clock::now();
  for (int i = 0; i < kRequests; ++i) {
    // A single short body makes the whole round count as failed.
    if (web_request(Text(address(port, i))).size() != kBodySize) return -1;
  }
  return seconds_since(start);
}

double through_curl_tool(int port, const std::string& curl) {
  const std::string config = "web_fetch_urls.cfg";
  {
    std::ofstream out(config);
    for (int i = 0; i < kRequests; ++i) {
      // Each url is paired with output /dev/null, so the tool discards the bodies instead of
      // writing them.
      out << "url = \"" << address(port, i) << "\"\noutput = \"/dev/null\"\n";
    }
  }
  // -K reads every address from the config, so one process fetches all 200. --noproxy '*' keeps a
  // configured proxy out of the loopback path.
  const std::string command = curl + " -s --noproxy '*' -K " + config;
  const auto start = Clock::now();
  const int status = std::system(command.c_str());
  const double took = seconds_since(start);
  std::remove(config.c_str());
  // A nonzero exit status of the tool counts as a failed fetch.
  return status == 0 ? took : -1;
}

void report(const char* name, double best) {
  // 200 × 1 MiB / 2^20 gives 200 MiB per round, so the rate is 200 divided by the best seconds.
  const double mib = kRequests * static_cast<double>(kBodySize) / (1 << 20);
  std::printf("%-28s %7.3f s  %7.2f ms/request  %8.1f MiB/s\n", name, best, best * 1000 / kRequests,
              mib / best);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string curl = argc > 1 ? argv[1] : "curl";
  const std::string body(kBodySize, 'x');
  httplib::Server server;
  // A connection may serve up to 2000 requests, so keep-alive closes no connection within a round
  // of 200.
  server.set_keep_alive_max_count(kRequests * 10);
  server.set_keep_alive_timeout(1);
  server.Get(R"(/blob/\d+)", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, "application/octet-stream");
  });
  // The port is picked by the system; a value that is not positive means binding failed, and ok
  // below starts false.
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread listener([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));

  // The large start value lets the first round's times become the minimum.
  double best_web = 1e9, best_tool = 1e9;
  bool ok = port > 0;
  for (int round = 0; round < kRounds && ok; ++round) {
    const double web = through_web_request(port);
    const double tool = through_curl_tool(port, curl);
    // A failed round ends the loop; the best times are then never printed, because main returns 1.
    ok = web >= 0 && tool >= 0;
    best_web = std::min(best_web, web);
    best_tool = std::min(best_tool, tool);
  }
  // stop() makes listen_after_bind return, so the join that follows can finish.
  server.stop();
  listener.join();
  if (!ok) {
    std::fprintf(stderr, "a fetch failed\n");
    return 1;
  }
  std::printf("%d sequential GETs of 1 MiB on loopback, best of %d rounds\n", kRequests, kRounds);
  report("web_request (curl layer)", best_web);
  report("curl tool, one process", best_tool);
  return 0;
}
