// One download as the program makes it, for bench/peers/run.sh: link resolution and the
// download worker with the real web layer, run through the fake window in place of the
// real one, so nobody has to click.
//
//   download_run --base http://127.0.0.1:PORT --download CODE -d DIR
//
// Resolves CODE against the service at the base (as 按钮1 does), then runs the worker (as
// 按钮2 does), which saves "<title>.ts" in DIR. Prints one line to stdout:
//   idle_kib=N peak_kib=N download_s=S
// the resident set before the download, its high-water mark during it (VmHWM, reset
// through /proc/self/clear_refs) and the seconds from the click on 按钮2 to the file saved.
// Exit 1 when the arguments are wrong or the worker reported anything but success.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "app/handlers.hpp"
#include "app/service.hpp"
#include "app/texts.hpp"
#include "app/window.hpp"
#include "bench/process_memory.hpp"
#include "tests/support/window_fake.hpp"

namespace {

std::string g_base;

struct Arguments {
  std::string base, code, directory;
};

bool parse(int argc, char** argv, Arguments& args) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--base") args.base = argv[i + 1];
    else if (option == "--download") args.code = argv[i + 1];
    else if (option == "-d") args.directory = argv[i + 1];
    else return false;
  }
  return argc % 2 == 1 && !args.base.empty() && !args.directory.empty();
}

}  // namespace

Text service_base() { return Text(g_base); }

int main(int argc, char** argv) {
  Arguments args;
  if (!parse(argc, argv, args)) {
    std::fprintf(stderr, "usage: %s --base URL --download CODE -d DIR\n", argv[0]);
    return 2;
  }
  g_base = args.base;
  fake_window::reset(args.directory);
  program_start();
  set_control_text(Control::编辑框2, Text(args.code));
  fake_window::click(Control::按钮1);

  const long idle_kib = status_kib("VmRSS");
  reset_high_water_mark();
  const auto start = std::chrono::steady_clock::now();
  fake_window::click(Control::按钮2);
  fake_window::join_threads();
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  const long peak_kib = status_kib("VmHWM");

  std::printf("idle_kib=%ld peak_kib=%ld download_s=%.3f\n", idle_kib, peak_kib, took.count());
  const auto boxes = fake_window::boxes();
  const bool done = boxes.size() == 1 && boxes[0].message == texts::kDownloadDone;
  if (!done) std::fprintf(stderr, "download_run: the worker did not report success\n");
  return done ? 0 : 1;
}
