// The download worker's peak memory against the size of the file it saves. The worker
// streams each segment into its file as it arrives and holds none of it, so the peak
// should stay flat: the same few MiB whatever the size.
//
// Runs link resolution and the download with the fake window against the sample service
// in-process, for synthetic sounds of 1 MiB segments, and prints the growth of the
// resident set's high-water mark (VmHWM, reset through /proc/self/clear_refs) per size.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/handlers.hpp"
#include "app/service.hpp"
#include "app/window.hpp"
#include "bench/process_memory.hpp"
#include "tests/support/window_fake.hpp"
#include "text/codepage.hpp"
#include "tools/sample-service/service.hpp"

namespace {

std::unique_ptr<sample_service::Service> g_service;

}  // namespace

Text service_base() { return Text(g_service->base_url()); }

int main() {
  std::string error;
  g_service = sample_service::Service::start({}, &error);
  if (!g_service) {
    std::fprintf(stderr, "sample service: %s\n", error.c_str());
    return 1;
  }
  const auto directory = std::filesystem::temp_directory_path() / "tavro-download-memory";
  std::printf("%10s %12s %12s %8s\n", "segments", "output MiB", "peak+ MiB", "ratio");
  for (int segments : {16, 64, 256}) {
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
    fake_window::reset(directory.string());
    program_start();
    set_control_text(Control::编辑框2, Text("synth-" + std::to_string(segments) + "x1048576"));
    fake_window::click(Control::按钮1);

    const long before_kib = status_kib("VmRSS");
    reset_high_water_mark();
    fake_window::click(Control::按钮2);
    fake_window::join_threads();
    const long peak_kib = status_kib("VmHWM");

    const double output_mib = segments;
    const double growth_mib = (peak_kib - before_kib) / 1024.0;
    std::printf("%10d %12.1f %12.1f %8.2f\n", segments, output_mib, growth_mib,
                growth_mib / output_mib);
  }
  std::filesystem::remove_all(directory);
  g_service->stop();
  return 0;
}
