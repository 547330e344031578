// The program's end: the exit hook, the flag that downloads look at, the process's exit.
#include "app/core/program_end.hpp"

#include <cstdio>
#include <cstdlib>

#include "app/core/resume.hpp"
#include "app/system/part_file.hpp"

std::mutex g_program_ending_lock;
bool g_program_ending = false;

namespace {

void (*g_exit_hook)() = end_downloads;

}  // namespace

void start_program_state(void (*exit_hook)()) {
  g_exit_hook = exit_hook != nullptr ? exit_hook : end_downloads;
  std::lock_guard lock(g_program_ending_lock);
  g_program_ending = false;
}

// A download under way stops at its next segment and saves nothing; its part file goes
// now, since the process may end before the download's thread runs again. One kept for
// --continue stays, cut back to what its record names.
void end_downloads() {
  std::lock_guard lock(g_program_ending_lock);
  g_program_ending = true;
  remove_open_part_files();
  settle_open_journals();
}

std::unique_ptr<PartFile> part_file_unless_ending(const std::filesystem::path& directory) {
  std::lock_guard lock(g_program_ending_lock);
  if (g_program_ending) return nullptr;
  return std::make_unique<PartFile>(directory);
}

bool program_ending() {
  std::lock_guard lock(g_program_ending_lock);
  return g_program_ending;
}

void end_program(int status) {
  g_exit_hook();
  std::fflush(nullptr);
  std::_Exit(status);
}
