// What a large page costs in memory while link resolution reads it, and what a cookie
// flood costs in time.
//
//   page_memory [MiB] [segments]      (defaults 60 and 400)
//
// 1. The conversion of a UTF-8 page of MiB mebibytes (mostly ASCII, some Chinese) to code
//    page 936, the two-step way (wide_to_multibyte of multibyte_to_wide) and through
//    utf8_to_gbk: growth of the resident high-water mark (VmHWM, reset through
//    /proc/self/clear_refs) over the page's size. Both give the same text.
// 2. resolve_links of the sample service's endless page (in-process), which fails at the
//    held-body limit: the same growth, in MiB.
// 3. resolve_links and the download of "cookies-<n>" sounds (every answer 50 new cookies of
//    3 KB) for n = 100, 200, 400, up to `segments`: seconds each.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/core/download.hpp"
#include "app/core/link_resolution.hpp"
#include "bench/process_memory.hpp"
#include "text/codepage.hpp"
#include "tools/sample-service/service.hpp"

namespace {

std::unique_ptr<sample_service::Service> g_service;

double mib(long kib) { return static_cast<double>(kib) / 1024.0; }

Text utf8_page(std::size_t bytes) {
  const std::string line = "<p class=\"intro\">雨夜里录下的一段旋律。 some words of ascii text.</p>\n";
  std::string page;
  page.reserve(bytes + line.size());
  while (page.size() < bytes) page += line;
  return Text(std::move(page));
}

template <class Step>
double growth_mib(Step step) {
  const long base = status_kib("VmRSS");
  reset_high_water_mark();
  step();
  return mib(status_kib("VmHWM") - base);
}

}  // namespace

Text base() { return Text(g_service->base_url()); }

int main(int argc, char** argv) {
  const std::size_t size_mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 60;
  const int largest = argc > 2 ? std::atoi(argv[2]) : 400;
  std::string error;
  g_service = sample_service::Service::start({}, &error);
  if (!g_service) {
    std::fprintf(stderr, "sample service: %s\n", error.c_str());
    return 1;
  }

  {
    const Text page = utf8_page(size_mib << 20);
    Text two_step, direct;
    const double before =
        growth_mib([&] { two_step = wide_to_multibyte(multibyte_to_wide(page), 936); });
    two_step = Text();
    const double after = growth_mib([&] { direct = utf8_to_gbk(page); });
    std::printf("conversion of a %zu MiB page: two-step +%.0f MiB (%.1fx), utf8_to_gbk +%.0f MiB "
                "(%.1fx), same text: %s\n",
                size_mib, before, before / size_mib, after, after / size_mib,
                (direct == wide_to_multibyte(multibyte_to_wide(page), 936)) ? "yes" : "NO");
  }

  std::fflush(stdout);
  const double endless = growth_mib([] { (void)resolve_links(base(), "page-endless"); });
  std::printf("resolve_links(page-endless): +%.0f MiB\n", endless);
  std::fflush(stdout);

  const auto directory = std::filesystem::temp_directory_path() / "tavro-page-memory";
  for (int segments : {100, 200, 400}) {
    if (segments > largest) break;
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
    const auto start = std::chrono::steady_clock::now();
    const ResolvedLinks links = resolve_links(base(), Text("cookies-" + std::to_string(segments)));
    const DownloadOutcome outcome =
        download_segments(links.segments, directory, [&] { return links.file_name; }, {});
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("cookie flood, %d segments: %.2f s, %d failed\n", segments, seconds,
                outcome.failed);
    std::fflush(stdout);
  }
  std::filesystem::remove_all(directory);
  return 0;
}
