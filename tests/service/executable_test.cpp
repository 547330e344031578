// The sample-service program: options, the printed address, and a clean stop on a signal.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <vector>

#include "tests/service/support.hpp"
#include "tests/support/child_process.hpp"

namespace service_test {
namespace {

using test_support::ChildProcess;

const std::string kProgram = SAMPLE_SERVICE_PROGRAM;

// The port of the "listening on http://127.0.0.1:<port>" line; 0 when it isn't one.
int listening_port(const std::optional<std::string>& line) {
  // The port is the number that follows this prefix on the service's first stdout line.
  const std::string prefix = "listening on http://127.0.0.1:";
  if (!line || !line->starts_with(prefix)) return 0;
  return std::stoi(line->substr(prefix.size()));
}

TEST(Executable, ServesUntilASignalThenExitsCleanly) {
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(signal));
    // The log is removed first, so what is read at the end was written by this run only.
    const std::string log = testing::TempDir() + "sample-service-exe-log.txt";
    std::filesystem::remove(log);
    // Port 0 lets the service take any free port, which it prints in its first line.
    ChildProcess child(kProgram, {"--port", "0", "--quiet", "--log", log});
    ASSERT_TRUE(child.running());
    const int port = listening_port(child.read_line(test_support::kPatience));
    ASSERT_GT(port, 0);

    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(test_support::kPatience);
    // One request is answered before the signal, so the log has a line to check.
    const auto page = client.Get("/sound/1001?wp");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);

    child.send_signal(signal);
    const auto status = child.wait(test_support::kPatience);
    ASSERT_TRUE(status) << "still running after the signal";
    // Both signals must end the process by a normal exit with status 0, not by the signal itself.
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    // rfind from position 0 matches only at the start, so the log must begin with the request
    // line.
    EXPECT_EQ(read_file(log).rfind("GET /sound/1001?wp HTTP/1.1\r\n", 0), 0u);
    std::filesystem::remove(log);
  }
}

TEST(Executable, UnknownOptionShowsUsageWithTheBuildsDefaultAddress) {
  ChildProcess child(kProgram, {"--bogus"});
  const auto status = child.wait(test_support::kPatience);
  ASSERT_TRUE(status);
  EXPECT_EQ(WEXITSTATUS(*status), 2);
  // TAVRO_SERVICE_HOST is a string literal joined to the text at compile time, so the usage must
  // show this build's address.
  EXPECT_NE(child.read_stderr().find("default address: " TAVRO_SERVICE_HOST), std::string::npos);
}

TEST(Executable, BadOptionValuesAreRefusedNamingTheValue) {
  struct Case {
    std::vector<std::string> arguments;
    std::string says;
  };
  // Each refusal exits with status 2 and names the refused value on stderr; the first case of each
  // option also checks the range it states.
  for (const Case& c : std::vector<Case>{
           {{"--delay", "-1"}, "--delay wants whole milliseconds from 0 to 600000, not '-1'"},
           {{"--delay", "0.5"}, "not '0.5'"},
           {{"--delay", "600001"}, "not '600001'"},
           {{"--delay", ""}, "not ''"},
           {{"--rate", "0"}, "--rate wants bytes per second from 1 to 1099511627776, not '0'"},
           {{"--rate", "+100"}, "not '+100'"},
           {{"--rate", "1099511627777"}, "not '1099511627777'"},
           {{"--rate", "10k"}, "not '10k'"},
           {{"--keep-alive", "0"}, "--keep-alive wants a number of requests from 1 to 100000, not '0'"},
           {{"--keep-alive", "100001"}, "not '100001'"},
           {{"--port", "65536"}, "--port wants a port number from 0 to 65535"},
           {{"--quiet", "--delay"}, "--delay wants a value"},
           {{"--bogus"}, "unknown option '--bogus'"},
       }) {
    // The last argument names the case, as it is the value refused.
    SCOPED_TRACE(c.arguments.back());
    ChildProcess child(kProgram, c.arguments);
    const auto status = child.wait(test_support::kPatience);
    ASSERT_TRUE(status) << "still running";
    EXPECT_EQ(WEXITSTATUS(*status), 2);
    EXPECT_NE(child.read_stderr().find(c.says), std::string::npos);
  }
}

TEST(Executable, HelpNamesTheNetworkShapeOptions) {
  ChildProcess child(kProgram, {"--help"});
  std::string help;
  while (const auto line = child.read_line(test_support::kPatience)) help += *line + "\n";
  const auto status = child.wait(test_support::kPatience);
  ASSERT_TRUE(status);
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  EXPECT_NE(help.find("--delay MS"), std::string::npos);
  EXPECT_NE(help.find("--rate BYTES_PER_S"), std::string::npos);
}

// The options reach the service: an answer waits the delay, then comes at the rate.
TEST(Executable, DelayAndRateShapeTheAnswers) {
  // A 64 KiB segment sent at 65536 bytes a second takes at least a second after the 300 ms delay.
  ChildProcess child(kProgram, {"--port", "0", "--quiet", "--delay", "300", "--rate", "65536"});
  const int port = listening_port(child.read_line(test_support::kPatience));
  ASSERT_GT(port, 0);
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(test_support::kPatience);
  const auto start = std::chrono::steady_clock::now();
  const auto segment = client.Get("/hls/synth-1x65536/0.ts");
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(segment);
  EXPECT_EQ(segment->body.size(), 65536u);
  // 300 ms + 65536 / 65536 s = 1300 ms, a lower bound only.
  EXPECT_GE(took, 1300ms);  // 300 ms, then 64 KiB at 64 KiB a second
  child.send_signal(SIGTERM);
  EXPECT_TRUE(child.wait(test_support::kPatience));
}

TEST(Executable, PortInUseFailsTheStart) {
  // holder keeps its port bound for the whole test, so the child's listen on it must fail with
  // status 1.
  auto holder = sample_service::Service::start({});
  ASSERT_TRUE(holder);
  ChildProcess child(kProgram, {"--port", std::to_string(holder->port()), "--quiet"});
  const auto status = child.wait(test_support::kPatience);
  ASSERT_TRUE(status) << "started on a port in use";
  EXPECT_EQ(WEXITSTATUS(*status), 1);
  EXPECT_NE(child.read_stderr().find("can't listen"), std::string::npos);
}

}  // namespace
}  // namespace service_test
