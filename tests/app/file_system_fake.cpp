/*
 * Implements the file primitives and the appended file's operations over one in-memory Disk, so
 * the code under test runs unchanged while each call that decides what a crash leaves is added to
 * the step list. Handles are integers mapped to paths, and bytes are kept by path, so every read
 * or write goes from handle to path to bytes, and a closed handle no longer reaches its file.
 * fill_up makes appends take only a prefix and can make cuts fail until reset. The Disk is one
 * function-local static shared by all tests, which is why the test fixtures reset it first.
 */
#include "tests/app/file_system_fake.hpp"

#include <cerrno>
#include <cstring>

#include "app/system/appended_file.hpp"
#include "app/system/file_primitives.hpp"

namespace fs = std::filesystem;

namespace fake_disk {

namespace {

struct Disk {
  std::map<std::string, std::string> files;
  std::vector<std::string> steps;
  std::map<std::intptr_t, std::string> open;  // handle -> path
  std::intptr_t next = 3;
  bool full = false;
  // While full, each append takes at most this many bytes; append never lowers it, so the limit
  // holds again for every later append.
  std::size_t room = 0;
  bool cut_fails = false;
};

Disk& disk() {
  static Disk d;
  return d;
}

// Handles count up from the Disk's start value and are not reused before a reset, so a stale
// handle never reaches another file.
std::intptr_t open_handle(const std::string& path) {
  disk().open[disk().next] = path;
  return disk().next++;
}

// at() throws std::out_of_range for a handle that is not open; operator[] makes an empty file if
// the path was removed while its handle stayed open.
std::string& bytes_of(std::intptr_t handle) { return disk().files[disk().open.at(handle)]; }

void step(const std::string& line) { disk().steps.push_back(line); }

}  // namespace

std::map<std::string, std::string>& files() { return disk().files; }
std::vector<std::string>& steps() { return disk().steps; }

// Assigning a fresh Disk clears the files, steps and open handles, restarts handle numbering and
// makes appends whole again.
void reset() { disk() = Disk{}; }

void fill_up(std::size_t bytes, bool cut_fails) {
  disk().full = true;
  disk().room = bytes;
  disk().cut_fails = cut_fails;
}

}  // namespace fake_disk

namespace file_primitives {

using fake_disk::disk;

// no_directory and gone leave the switch and end at ENOENT, as does any value outside the listed
// faults.
Error error_of(Fault fault) {
  switch (fault) {
    case Fault::exists: return EEXIST;
    case Fault::bad_name: return EINVAL;
    case Fault::read_only: return EACCES;
    case Fault::cut_short: return EIO;
    case Fault::no_directory:
    case Fault::gone: break;
  }
  return ENOENT;
}

fs::path directory_path(const fs::path& directory) { return directory; }
fs::path target_path(const fs::path& target, Error& error) {
  error = 0;
  return target;
}
fs::path name_path(const Text& name) { return fs::path(std::string(name.view())); }
std::string describe(const fs::path& path, Error error) {
  return path.string() + ": " + std::strerror(static_cast<int>(error));
}

// Fails with EEXIST only when the path is already present; otherwise an empty file is made and
// "create P" recorded, which the durability test reads back to learn the part file's path.
Handle create_new(const fs::path& path, Error& error) {
  error = disk().files.contains(path.string()) ? EEXIST : 0;
  if (error) return kNoFile;
  disk().files[path.string()];
  fake_disk::step("create " + path.string());
  return fake_disk::open_handle(path.string());
}

// operator[] makes a missing file empty and its size 0; no step is recorded.
Handle open_always(const fs::path& path, long long& size, Error& error) {
  error = 0;
  size = static_cast<long long>(disk().files[path.string()].size());
  return fake_disk::open_handle(path.string());
}

// Writing past the end grows the file with zero bytes first: 3 bytes at offset 5 of an empty file
// give 5 NUL bytes, then the data. A full disk never shortens these writes.
Error write_at(Handle file, const char* data, std::size_t size, long long offset) {
  std::string& bytes = fake_disk::bytes_of(file);
  const auto at = static_cast<std::size_t>(offset);
  if (bytes.size() < at + size) bytes.resize(at + size);
  bytes.replace(at, size, data, size);
  return 0;
}

// An offset past the end is clamped to the file's size, so read becomes 0 with no error.
Error read_at(Handle file, char* data, std::size_t size, long long offset, std::size_t& read) {
  const std::string& bytes = fake_disk::bytes_of(file);
  const auto at = std::min(bytes.size(), static_cast<std::size_t>(offset));
  read = bytes.copy(data, size, at);
  return 0;
}

Error truncate(Handle file, long long size) {
  fake_disk::bytes_of(file).resize(static_cast<std::size_t>(size));
  return 0;
}

void write_back(Handle, long long, long long, long long) {}

// Only recorded: nothing is held back unsynced, so a sync changes no bytes.
Error sync(Handle file) {
  fake_disk::step("sync " + disk().open.at(file));
  return 0;
}

Error close(Handle file) {
  disk().open.erase(file);
  return 0;
}

// A missing source gives ENOENT with no step; otherwise the target is overwritten, the source
// dropped and the move recorded.
Error replace(const fs::path& from, const fs::path& to) {
  auto found = disk().files.find(from.string());
  if (found == disk().files.end()) return ENOENT;
  disk().files[to.string()] = found->second;
  disk().files.erase(from.string());
  fake_disk::step("replace " + from.string() + " -> " + to.string());
  return 0;
}

Error sync_directory(const fs::path& directory) {
  fake_disk::step("sync_directory " + directory.string());
  return 0;
}

void remove(const fs::path& path) { disk().files.erase(path.string()); }

void for_each_name(const fs::path&, const std::string&,
                   const std::function<void(const std::string&, const fs::path&)>&) {}
unsigned long current_process() { return 1; }
bool process_is_gone(unsigned long) { return false; }
void prepare_writes() {}

}  // namespace file_primitives

namespace appended_file {

using fake_disk::disk;

// made is true only when the path was absent, which adds " (made)" to the step.
Handle open(const fs::path& path, bool& made, std::error_code&) {
  made = !disk().files.contains(path.string());
  disk().files[path.string()];
  fake_disk::step("open " + path.string() + (made ? " (made)" : ""));
  return fake_disk::open_handle(path.string());
}

std::error_code lock(Handle file) {
  fake_disk::step("lock " + disk().open.at(file));
  return {};
}

std::error_code size(Handle file, long long& bytes) {
  bytes = static_cast<long long>(fake_disk::bytes_of(file).size());
  return {};
}

std::error_code read_at(Handle file, long long offset, char* data, std::size_t size,
                        std::size_t& read) {
  return std::error_code(static_cast<int>(file_primitives::read_at(file, data, size, offset, read)),
                         std::generic_category());
}

// A short write still returns no error; only written shows it. With room 2, "1001\n" leaves "10"
// in the file and records "append P 10".
std::error_code append(Handle file, std::string_view bytes, std::size_t& written) {
  written = disk().full ? std::min(disk().room, bytes.size()) : bytes.size();
  fake_disk::bytes_of(file).append(bytes.substr(0, written));
  fake_disk::step("append " + disk().open.at(file) + " " + std::string(bytes.substr(0, written)));
  return {};
}

// A failing cut returns EIO and leaves the bytes and the steps unchanged, so the partial line
// stays in the file.
std::error_code truncate(Handle file, long long size) {
  if (disk().cut_fails) return {EIO, std::generic_category()};
  fake_disk::bytes_of(file).resize(static_cast<std::size_t>(size));
  fake_disk::step("truncate " + disk().open.at(file) + " " + std::to_string(size));
  return {};
}

std::error_code sync(Handle file) {
  fake_disk::step("sync " + disk().open.at(file));
  return {};
}

// Records the parent of the path it is given: the archive's path "d/archive.txt" is recorded as
// "sync_directory d".
std::error_code sync_directory(const fs::path& path) {
  fake_disk::step("sync_directory " + path.parent_path().string());
  return {};
}

void close(Handle file) { disk().open.erase(file); }

}  // namespace appended_file
