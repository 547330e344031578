// music_directory and directory_write_error on Linux: the XDG user directories and
// access(2).
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "app/system/folders.hpp"

namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The value of XDG_MUSIC_DIR in a user-dirs.dirs file: `XDG_MUSIC_DIR="$HOME/Music"` or
// an absolute path in quotes, "$HOME" standing for `home`. nullopt when the file or the
// line is missing or the value is neither.
std::optional<std::filesystem::path> music_dir_setting(const std::filesystem::path& file,
                                                       const std::string& home) {
  std::ifstream in(file);
  const std::string key = "XDG_MUSIC_DIR=\"";
  std::optional<std::filesystem::path> found;
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with(key) || line.size() < key.size() + 1 || line.back() != '"') continue;
    std::string value = line.substr(key.size(), line.size() - key.size() - 1);
    if (value.starts_with("$HOME")) value = home + value.substr(5);
    if (value.starts_with("/")) found = value;  // the last line of the key counts
  }
  return found;
}

}  // namespace

std::filesystem::path music_directory() {
  const std::string home = environment("HOME");
  std::string config = environment("XDG_CONFIG_HOME");
  if (config.empty() && !home.empty()) config = home + "/.config";
  if (!config.empty()) {
    if (const auto music = music_dir_setting(std::filesystem::path(config) / "user-dirs.dirs", home)) {
      std::error_code error;
      std::filesystem::create_directories(*music, error);
      if (std::filesystem::is_directory(*music, error)) return *music;
    }
  }
  return home;
}

std::error_code directory_write_error(const std::filesystem::path& directory) {
  struct stat info {};
  if (::stat(directory.c_str(), &info) != 0) return {errno, std::generic_category()};
  if (!S_ISDIR(info.st_mode)) return std::make_error_code(std::errc::not_a_directory);
  if (::access(directory.c_str(), W_OK | X_OK) != 0) return {errno, std::generic_category()};
  return {};
}
