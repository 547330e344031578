// program_directory: the executable's directory, or the one the command line chose.
#include "app/system.hpp"

namespace {

std::filesystem::path g_chosen_directory;  // set before any thread starts, then only read

}  // namespace

std::filesystem::path program_directory() {
  return g_chosen_directory.empty() ? executable_directory() : g_chosen_directory;
}

void set_program_directory(const std::filesystem::path& directory) {
  g_chosen_directory = directory;
}
