// The window's program: its start, the window's created event and the exit hook.
#include <cstdlib>
#include <string>

#include "app/core/exit_status.hpp"
#include "app/core/program_end.hpp"
#include "app/core/service.hpp"
#include "app/gui/handlers.hpp"
#include "app/gui/window.hpp"
#include "app/system/console.hpp"
#include "app/system/random.hpp"

Text g_sound_title;
std::mutex g_sound_title_lock;

namespace {

constexpr int kWindowAlpha = 240;

// The exit status of a run that could not start, said as "tavro-dl: LINE" on stderr.
int cannot_start(const std::string& line, int status) {
  write_text(Stream::errors, "tavro-dl: " + line + "\n");
  return status;
}

}  // namespace

int window_start() {
  // No command-line choice is passed here, so the environment variable or the build's default
  // decides the host.
  const std::string host = chosen_service_host({}, std::getenv("TAVRO_SERVICE_HOST"));
  // The host is checked before the display, so a bad value gives kUsage even where no display
  // exists.
  if (!is_service_host(host)) {
    return cannot_start("TAVRO_SERVICE_HOST: not a host[:port]: " + host,
                        exit_status::kUsage);
  }
  if (!display_available()) {
    return cannot_start("no display to open the window on; the command line works without "
                        "one (tavro-dl --help)",
                        exit_status::kUnavailable);
  }
  return program_start(service_base(host));
}

int program_start(const Text& base) {
  // The exit hook is registered before the window loads, so it is in place while the loop runs.
  start_program_state(on_program_exit);
  {
    // Every access to the title goes through this lock, because the download worker reads it from
    // its own thread.
    std::lock_guard lock(g_sound_title_lock);
    g_sound_title = Text();
  }
  load_main_window(main_window_events(base));
  run_message_loop();
  // The status is 0 however the window was closed.
  return 0;
}

WindowEvents main_window_events(const Text& service_base) {
  return {.created = on_window_created,
          .get_links_clicked = [service_base] { on_get_links_clicked(service_base); },
          .download_clicked = on_download_clicked};
}

void on_window_created() {
  seed_random();
  // One of the three skins is picked anew at each start, after seeding.
  apply_control_skin(random_int(1, 3));
  set_window_alpha(window_handle(Window::main), kWindowAlpha);
}

void on_program_exit() {
  end_downloads();
  std::lock_guard lock(g_sound_title_lock);
  g_sound_title = Text();
}
