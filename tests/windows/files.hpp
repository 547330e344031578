// The files a program leaves behind.
#pragma once

#include <optional>
#include <set>
#include <string>

namespace driver {

// The names in a directory, without "." and ".."; nullopt when it can't be read.
std::optional<std::set<std::wstring>> directory_names(const std::wstring& directory);

// The whole file's bytes; nullopt when it can't be read.
std::optional<std::string> file_bytes(const std::wstring& path);

// The directory part of a path (up to its last backslash, exclusive).
std::wstring parent_directory(const std::wstring& path);

// The user's Music folder; empty when the system names none.
std::wstring music_folder();

}  // namespace driver
