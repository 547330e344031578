// program_directory: next to the program when it can save there, else the music folder.
#include "app/system/folders.hpp"

std::filesystem::path program_directory() {
  const std::filesystem::path own = executable_directory();
  if (!own.empty() && !directory_write_error(own)) return own;
  const std::filesystem::path music = music_directory();
  return music.empty() ? own : music;
}
