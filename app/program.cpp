// Start-up, the window's created event and the end of the program.
#include <cstdio>
#include <cstdlib>

#include "app/handlers.hpp"
#include "app/part_file.hpp"
#include "app/system.hpp"
#include "app/window.hpp"

Text g_sound_title;
std::mutex g_sound_title_lock;
bool g_program_ending = false;

namespace {

constexpr int kWindowAlpha = 240;

void (*g_exit_hook)() = nullptr;

}  // namespace

void start_program_state() {
  g_exit_hook = on_program_exit;
  std::lock_guard lock(g_sound_title_lock);
  g_sound_title = Text();
  g_program_ending = false;
}

int program_start() {
  start_program_state();
  load_main_window({.created = on_window_created,
                    .button1_clicked = on_get_links_clicked,
                    .button2_clicked = on_download_clicked});
  run_message_loop();
  return 0;
}

void end_program(int status) {
  if (g_exit_hook != nullptr) g_exit_hook();
  std::fflush(nullptr);
  std::_Exit(status);
}

void on_window_created() {
  seed_random();
  apply_control_skin(random_int(1, 3));
  set_window_alpha(window_handle(Window::main), kWindowAlpha);
}

// A download under way stops at its next segment and saves nothing; its temporary file
// goes now, since the process may end before the download's thread runs again.
void on_program_exit() {
  std::lock_guard lock(g_sound_title_lock);
  g_program_ending = true;
  g_sound_title = Text();
  remove_open_part_files();
}
