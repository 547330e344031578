// program_directory: the executable's directory, or the one the command line chose.
#include "app/system.hpp"

namespace {

Text g_chosen_directory;  // set before any thread starts, then only read

}  // namespace

Text program_directory() {
  return g_chosen_directory.empty() ? executable_directory() : g_chosen_directory;
}

void set_program_directory(const Text& directory) { g_chosen_directory = directory; }
