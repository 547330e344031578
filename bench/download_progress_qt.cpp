// The cost of the progress bar: the download of 5,000 segments of 188 bytes (the sample
// service in-process) with the Qt window offscreen, its GUI thread running events, the
// download on a thread of its own as the window's worker runs it. Three ways, interleaved
// round by round:
//   off      no progress told (the download alone)
//   paced    what the window does: each count to the bar and the taskbar, shown a few
//            times a second on the GUI thread
//   waited   each count marshalled to the GUI thread and waited for, as the other control
//            operations are: what the pacing spares
// Prints each way's median wall time and the process's CPU time (both threads and the
// service's), the paced way's excess over the download alone (the goal: within 2 %), and
// how many values the bar showed. Exit 1 when a download did not save.
#include <QApplication>
#include <QEventLoop>
#include <ctime>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/core/download.hpp"
#include "app/core/link_resolution.hpp"
#include "app/gui/handlers.hpp"
#include "app/gui/qt/window_qt_testing.hpp"
#include "app/gui/taskbar.hpp"
#include "app/gui/window.hpp"
#include "tools/sample-service/service.hpp"

namespace {

enum class Way { off, paced, waited };
constexpr const char* kWayNames[] = {"off", "paced", "waited"};
constexpr int kRounds = 15;

ProgressSink sink_of(Way way) {
  switch (way) {
    case Way::off:
      return {};
    case Way::paced:
      return [](const DownloadProgress& p) {
        report_progress(p.done, p.total, p.bytes);
        taskbar_progress(p.done, p.total);
      };
    case Way::waited:
      return [](const DownloadProgress& p) {
        set_control_text(Control::status_label, Text(std::to_string(p.done)));
      };
  }
  return {};
}

double process_cpu_seconds() {
  timespec now = {};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

struct Took {
  double wall = -1;  // negative: the download did not save
  double cpu = 0;
};

// One download on a thread of its own while this (the GUI) thread runs its event loop,
// which sleeps until an event comes, as the window's does.
Took timed_download(const TextList& segments, const std::filesystem::path& directory,
                      Way way) {
  std::filesystem::remove_all(directory);
  std::filesystem::create_directories(directory);
  QEventLoop loop;
  DownloadOutcome outcome;
  const double cpu_start = process_cpu_seconds();
  const auto start = std::chrono::steady_clock::now();
  std::thread worker([&] {
    outcome = download_segments(segments, directory, [] { return Text("bench.ts"); },
                                sink_of(way));
    QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  loop.exec();
  worker.join();
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
  const double cpu = process_cpu_seconds() - cpu_start;
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();  // the last values shown
  if (outcome.end != DownloadEnd::saved || outcome.failed != 0) return {};
  return {wall.count(), cpu};
}

// What the worker spends telling a download's 5,001 counts the paced way, apart from the
// download: seconds of a tight loop of them (the GUI thread then shows the last).
double counts_alone(int total) {
  const ProgressSink sink = sink_of(Way::paced);
  const auto start = std::chrono::steady_clock::now();
  for (int done = 0; done <= total; ++done) {
    sink(DownloadProgress{.done = done, .total = total, .bytes = 188LL * done});
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  return took.count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  std::string error;
  const auto service = sample_service::Service::start({}, &error);
  if (!service) {
    std::fprintf(stderr, "sample service: %s\n", error.c_str());
    return 1;
  }
  load_main_window(main_window_events(Text(service->base_url())));
  QCoreApplication::processEvents();
  const ResolvedLinks links = resolve_links(Text(service->base_url()), Text("synth-5000x188"));
  const auto directory = std::filesystem::temp_directory_path() / "tavro-download-progress";

  std::vector<double> times[3], cpu[3], counts;
  int shown = 0;
  bool saved = true;
  timed_download(links.segments, directory, Way::off);  // warms the service and the caches
  for (int round = 0; round < kRounds; ++round) {
    for (Way way : {Way::off, Way::paced, Way::waited}) {
      const int before = progress_updates_shown_for_testing();
      const Took took = timed_download(links.segments, directory, way);
      if (way == Way::paced) shown += progress_updates_shown_for_testing() - before;
      saved = saved && took.wall >= 0;
      times[static_cast<int>(way)].push_back(took.wall);
      cpu[static_cast<int>(way)].push_back(took.cpu);
    }
    counts.push_back(counts_alone(list_size(links.segments)));
  }
  std::filesystem::remove_all(directory);
  service->stop();

  for (Way way : {Way::off, Way::paced, Way::waited}) {
    const int i = static_cast<int>(way);
    std::printf("%-6s median %.3f s wall, %.3f s CPU, over %d rounds\n", kWayNames[i],
                median(times[i]), median(cpu[i]), kRounds);
  }
  const double off = median(times[0]), off_cpu = median(cpu[0]);
  std::printf("paced against off: %+.1f %% wall, %+.1f %% CPU; waited: %+.1f %% wall, %+.1f %% CPU\n",
              (median(times[1]) / off - 1) * 100, (median(cpu[1]) / off_cpu - 1) * 100,
              (median(times[2]) / off - 1) * 100, (median(cpu[2]) / off_cpu - 1) * 100);
  std::printf("the counts alone, on the worker: %.3f ms a download (median)\n",
              median(counts) * 1000);
  std::printf("bar values shown per paced download: %.1f (of %d counts)\n",
              static_cast<double>(shown) / kRounds, list_size(links.segments) + 1);
  return saved ? 0 : 1;
}
