// The download's peak memory against the size of the file it saves. The download streams
// each segment into its file as it arrives and holds none of it, so the peak should stay
// flat: the same few MiB whatever the size.
//
// Runs link resolution and the download, the routines alone with no window, against the
// sample service in-process, for synthetic sounds of 1 MiB segments, and prints the growth
// of the resident set's high-water mark (VmHWM, reset through /proc/self/clear_refs) per
// size.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/core/download.hpp"
#include "app/core/link_resolution.hpp"
#include "app/core/program_end.hpp"
#include "bench/process_memory.hpp"
#include "tools/sample-service/service.hpp"

int main() {
  std::string error;
  const std::unique_ptr<sample_service::Service> service =
      sample_service::Service::start({}, &error);
  if (!service) {
    std::fprintf(stderr, "sample service: %s\n", error.c_str());
    return 1;
  }
  start_program_state();
  const Text base(service->base_url());
  const auto directory = std::filesystem::temp_directory_path() / "tavro-download-memory";
  std::printf("%10s %12s %12s %8s\n", "segments", "output MiB", "peak+ MiB", "ratio");
  for (int segments : {16, 64, 256}) {
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
    const ResolvedLinks links =
        resolve_links(base, Text("synth-" + std::to_string(segments) + "x1048576"));

    const long before_kib = status_kib("VmRSS");
    reset_high_water_mark();
    const DownloadOutcome outcome =
        download_segments(links.segments, directory, [&] { return links.file_name; });
    const long peak_kib = status_kib("VmHWM");
    if (outcome.end != DownloadEnd::saved || outcome.failed != 0) {
      std::fprintf(stderr, "the download of %d segments did not come whole\n", segments);
      return 1;
    }

    const double output_mib = segments;
    const double growth_mib = (peak_kib - before_kib) / 1024.0;
    std::printf("%10d %12.1f %12.1f %8.2f\n", segments, output_mib, growth_mib,
                growth_mib / output_mib);
  }
  std::filesystem::remove_all(directory);
  service->stop();
  return 0;
}
