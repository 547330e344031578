// Link resolution with the Qt window, offscreen: the time from the click on 按钮1 until
// 编辑框1 shows the whole list, for playlists of 10,000 to 50,000 segments, against the
// sample service in-process. Prints the times and the ratio of the largest to the
// smallest; exit 1 when a list arrives incomplete.
#include <QApplication>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "app/gui/handlers.hpp"
#include "app/gui/window.hpp"
#include "tools/sample-service/service.hpp"

namespace {

std::unique_ptr<sample_service::Service> g_service;

int count_lines(const Text& text) {
  int lines = 0;
  for (std::size_t at = text.view().find("\r\n"); at != std::string_view::npos;
       at = text.view().find("\r\n", at + 2)) {
    ++lines;
  }
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  std::string error;
  g_service = sample_service::Service::start({}, &error);
  if (!g_service) {
    std::fprintf(stderr, "sample service: %s\n", error.c_str());
    return 1;
  }
  load_main_window(main_window_events(Text(g_service->base_url())));
  QCoreApplication::processEvents();

  double first = 0, last = 0;
  bool whole = true;
  for (int segments : {10000, 20000, 50000}) {
    set_control_text(Control::code_box, Text("synth-" + std::to_string(segments) + "x188"));
    const auto start = std::chrono::steady_clock::now();
    on_get_links_clicked(Text(g_service->base_url()));  // what a click on 按钮1 runs, on this (the window's) thread
    QCoreApplication::processEvents();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    const int lines = count_lines(get_control_text(Control::segment_list));
    whole = whole && lines == segments;
    std::printf("%6d segments: %7.3f s, %d lines shown\n", segments, took.count(), lines);
    if (first == 0) first = took.count();
    last = took.count();
  }
  std::printf("50,000 against 10,000: %.2fx\n", last / first);
  g_service->stop();
  return whole ? 0 : 1;
}
