// PartFile on POSIX: the name in UTF-8; bytes gathered into pieces of kPiece, written with
// pwrite(2) and read back with pread(2), write-back started with sync_file_range(2) every
// kStretch; fdatasync(2) and rename(2) at the end.
#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>

#include "app/system/posix/descriptor_posix.hpp"
#include "app/system/open_part_files.hpp"
#include "app/system/part_file.hpp"
#include "app/system/part_file_pieces.hpp"
#include "text/cp936_unicode.hpp"

namespace {

using part_file::kPiece;
constexpr long long kStretch = 8LL << 20;              // write-back is started this often
constexpr std::string_view kPrefix = ".tavro-dl-";
constexpr std::string_view kSuffix = ".part";

// One name in a directory: not empty, not "." or "..", no separator.
bool is_one_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\") == std::string::npos;
}

std::string failure(const std::filesystem::path& path, int error) {
  return path.string() + ": " + std::strerror(error);
}

}  // namespace

struct PartFile::State {
  std::filesystem::path directory;
  std::filesystem::path path;  // empty once renamed, or when none was made
  UniqueDescriptor file;
  std::string waiting;     // appended bytes not written yet, at most kPiece
  long long written = 0;   // bytes in the file
  long long started = 0;   // write-back has been started up to here
  long long awaited = 0;   // and has reached the disk up to here
  bool failed = false;
  std::string reason;
  std::atomic<bool> removed = false;  // the exit hook took the file away

  bool fail(const std::filesystem::path& where, int error) {
    failed = true;
    reason = failure(where, error);
    return false;
  }
  bool write_waiting();
  void start_write_back();
  bool save_to(const std::filesystem::path& target);
};

namespace {

// A write past a file size limit fails with EFBIG, as a full disk fails, instead of
// ending the process with SIGXFSZ.
void ignore_file_size_signal() {
  static std::once_flag once;
  std::call_once(once, [] { ::signal(SIGXFSZ, SIG_IGN); });
}

bool write_all_at(int fd, const char* data, std::size_t size, long long offset) {
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, data, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

// The process id in a name ".tavro-dl-<pid>-<n>.part"; 0 for any other name.
pid_t owner_of(std::string_view name) {
  if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return 0;
  name.remove_prefix(kPrefix.size());
  name.remove_suffix(kSuffix.size());
  const std::size_t dash = name.find('-');
  if (dash == std::string_view::npos || dash == 0 || dash + 1 == name.size()) return 0;
  for (const char c : name.substr(dash + 1)) {
    if (c < '0' || c > '9') return 0;
  }
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + dash, pid);
  return error == std::errc() && end == name.data() + dash && pid > 0 ? pid : 0;
}

bool process_is_gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

bool PartFile::State::write_waiting() {
  if (waiting.empty()) return true;
  if (!write_all_at(file.get(), waiting.data(), waiting.size(), written)) {
    return fail(path, errno);
  }
  written += static_cast<long long>(waiting.size());
  waiting.clear();
  start_write_back();
  return true;
}

// Starts write-back of the newest stretch and waits for the one before it, so the dirty
// pages stay bounded and the final sync finds little left. Errors here are the sync's to
// report.
void PartFile::State::start_write_back() {
  if (written - started < kStretch) return;
  ::sync_file_range(file.get(), started, written - started, SYNC_FILE_RANGE_WRITE);
  if (started > awaited) {
    ::sync_file_range(file.get(), awaited, started - awaited,
                      SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                          SYNC_FILE_RANGE_WAIT_AFTER);
  }
  awaited = started;
  started = written;
}

PartFile::PartFile(const std::filesystem::path& directory) : state_(std::make_unique<State>()) {
  ignore_file_size_signal();
  state_->directory = directory;
  state_->waiting.reserve(kPiece);
  if (directory.empty()) {
    state_->fail("(no directory)", ENOENT);
    return;
  }
  static std::atomic<unsigned> serial{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path path =
        directory / (std::string(kPrefix) + std::to_string(::getpid()) + "-" +
                     std::to_string(serial++) + std::string(kSuffix));
    state_->file.reset(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (state_->file.valid()) {
      state_->path = path;
      track_part_file(state_.get(), true);
      return;
    }
    if (errno != EEXIST) {
      state_->fail(path, errno);
      return;
    }
  }
  state_->fail(directory, EEXIST);
}

PartFile::~PartFile() {
  track_part_file(state_.get(), false);
  state_->file.reset();
  if (!state_->path.empty()) ::unlink(state_->path.c_str());
}

bool PartFile::opened() const { return !state_->path.empty(); }

bool PartFile::append(std::string_view bytes) {
  State& s = *state_;
  return !s.failed && part_file::gather(s.waiting, bytes, [&s] { return s.write_waiting(); });
}

long long PartFile::size() const {
  return state_->written + static_cast<long long>(state_->waiting.size());
}

bool PartFile::cut_back(long long size) {
  State& s = *state_;
  if (s.failed) return false;
  if (part_file::cut_waiting(s.waiting, s.written, size)) return true;
  if (::ftruncate(s.file.get(), size) != 0) return s.fail(s.path, errno);
  s.written = size;
  s.started = std::min(s.started, size);
  s.awaited = std::min(s.awaited, size);
  return true;
}

namespace {

// An earlier file that its mode marks read-only: no write permission for anyone. rename(2)
// would replace it regardless (it asks only the directory), and Windows refuses to replace
// a read-only file, so both builds keep it. A symbolic link is judged by itself, not by
// what it points at, since the rename replaces the link.
bool is_read_only_file(const std::filesystem::path& target) {
  struct stat status {};
  return ::lstat(target.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

bool PartFile::save_as(const Text& name) {
  State& s = *state_;
  const std::string file_name = cp936_to_utf8(name);
  if (s.failed) return false;
  if (!is_one_name(file_name)) return s.fail(s.directory / file_name, EINVAL);
  return s.save_to(s.directory / file_name);
}

bool PartFile::save_at(const std::filesystem::path& target) {
  State& s = *state_;
  if (s.failed) return false;
  const std::string name = target.filename().native();  // no "/" in it
  if (name.empty() || name == "." || name == "..") return s.fail(target, EINVAL);
  return s.save_to(target);
}

bool PartFile::State::save_to(const std::filesystem::path& target) {
  if (!write_waiting()) return false;
  if (::fdatasync(file.get()) != 0) return fail(path, errno);
  if (!file.close()) return fail(path, errno);
  if (removed) return fail(path, ENOENT);
  if (is_read_only_file(target)) return fail(target, EACCES);
  if (::rename(path.c_str(), target.c_str()) != 0) return fail(target, errno);
  track_part_file(this, false);
  path.clear();
  return true;
}

bool PartFile::copy_to(const std::function<bool(std::string_view)>& sink) {
  State& s = *state_;
  if (s.failed) return false;
  std::string piece(static_cast<std::size_t>(std::min<long long>(s.written, kPiece)), '\0');
  for (long long at = 0; at < s.written;) {
    const std::size_t want = static_cast<std::size_t>(std::min<long long>(s.written - at, kPiece));
    const ssize_t n = ::pread(s.file.get(), piece.data(), want, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return s.fail(s.path, n == 0 ? EIO : errno);  // 0: the file was cut short
    if (!sink(std::string_view(piece.data(), static_cast<std::size_t>(n)))) return false;
    at += n;
  }
  return s.waiting.empty() || sink(s.waiting);
}

const std::string& PartFile::reason() const { return state_->reason; }

void remove_open_part_files() {
  for_each_open_part_file([](PartFile::State& state) {
    state.removed = true;
    ::unlink(state.path.c_str());
  });
}

void remove_stale_part_files(const std::filesystem::path& directory) {
  std::error_code error;
  for (std::filesystem::directory_iterator entry(directory, error), end; !error && entry != end;
       entry.increment(error)) {
    const pid_t owner = owner_of(entry->path().filename().native());
    if (owner != 0 && owner != ::getpid() && process_is_gone(owner)) {
      ::unlink(entry->path().c_str());
    }
  }
}
