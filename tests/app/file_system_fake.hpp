// A file system in memory under the file primitives and the appended file's operations
// (app/system/file_primitives.hpp, appended_file.hpp): it records the steps that decide
// what a crash leaves (files made, syncs, renames, directory syncs, appends, cuts) in one
// list, in order, and can take only part of an append, as a full disk does.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace fake_disk {

// The files by path, and the steps taken since the last reset, one line each: "create P",
// "open P", "open P (made)", "sync P", "replace P -> Q", "sync_directory D", "lock P",
// "append P BYTES", "truncate P N".
std::map<std::string, std::string>& files();
std::vector<std::string>& steps();
// Empties the disk and the steps; appends are whole again.
void reset();
// The next appends take only their first `bytes` (the disk is full), and a cut back of the
// file fails too when `cut_fails`.
void fill_up(std::size_t bytes, bool cut_fails = false);

}  // namespace fake_disk
