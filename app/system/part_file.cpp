// PartFile over the platform's file primitives: bytes gathered into pieces of kPiece and
// written at their offsets, write-back started every kStretch where the system wants it,
// a sync, one replacing rename and a sync of the directory at the end. The file can be
// removed while open, so the exit hook can take it away under a download.
#include "app/system/part_file.hpp"

#include <algorithm>
#include <atomic>
#include <string>
#include <utility>

#include "app/system/file_primitives.hpp"
#include "app/system/open_part_files.hpp"
#include "app/system/part_file_pieces.hpp"
#include "text/ascii_digit.hpp"

namespace fs = std::filesystem;
namespace fp = file_primitives;

namespace {

using part_file::kPiece;
constexpr long long kStretch = 8LL << 20;  // write-back is started this often
constexpr std::string_view kPrefix = ".tavro-dl-";
constexpr std::string_view kSuffix = ".part";

// One name in a directory: not empty, not "." or "..", no separator of either kind.
bool is_one_name(const fs::path& name) {
  using Char = fs::path::value_type;
  // Compared on the native string, so on Windows the wide forms of "." and ".." and both
  // separators are checked.
  const auto& n = name.native();
  const std::basic_string<Char> dot(1, Char('.')), dots(2, Char('.'));
  return !n.empty() && n != dot && n != dots && n.find(Char('/')) == n.npos &&
         n.find(Char('\\')) == n.npos;
}

// The process id in a name ".tavro-dl-<pid>-<n>.part"; 0 for any other name.
unsigned long owner_of(std::string_view name) {
  if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return 0;
  name.remove_prefix(kPrefix.size());
  name.remove_suffix(kSuffix.size());
  const std::size_t dash = name.find('-');
  // The pid must be one to ten digits and the serial after the dash must not be empty; ten digits
  // cover every 32-bit id, and larger values are dropped below.
  if (dash == std::string_view::npos || dash == 0 || dash > 10 || dash + 1 == name.size()) {
    return 0;
  }
  unsigned long long pid = 0;
  // Every character but the first dash must be a digit: "4321-7" gives 4321, while "4321-7x" or
  // "43-2-1" gives 0.
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (i == dash) continue;
    if (!is_ascii_digit(name[i])) return 0;
    if (i < dash) pid = pid * 10 + static_cast<unsigned>(name[i] - '0');
  }
  // 0 stands for "no owner" in the callers, so a pid of 0 is refused along with anything above 32
  // bits.
  return pid > 0 && pid <= 0xFFFFFFFFull ? static_cast<unsigned long>(pid) : 0;
}

// For process 4321 and serial 7 this is ".tavro-dl-4321-7.part", the form owner_of parses back.
std::string part_name(unsigned serial) {
  return std::string(kPrefix) + std::to_string(fp::current_process()) + "-" +
         std::to_string(serial) + std::string(kSuffix);
}

}  // namespace

// Held behind a unique_ptr, so its address stays fixed while the open-files registry holds it; the
// exit hook reaches it through that pointer from another thread, which is why removed is atomic.
struct PartFile::State {
  fs::path directory;  // as the primitives make paths in it; empty when there is none
  fs::path path;       // empty once put in place, or when none was made
  fp::Handle file = fp::kNoFile;
  std::string waiting;    // appended bytes not written yet, at most kPiece
  long long written = 0;  // bytes in the file
  long long started = 0;  // write-back has been started up to here
  long long awaited = 0;  // and has reached the disk up to here
  bool failed = false;
  bool write_back = true;  // started every kStretch
  bool kept = false;  // opened by kept_at and not discarded: stays when the object goes
  std::string reason;
  std::atomic<bool> removed = false;  // the exit hook took the file away

  ~State() {
    if (file != fp::kNoFile) fp::close(file);
  }
  // Always returns false, so a caller can end with return fail(...); every public operation
  // refuses once failed is set.
  bool fail(const fs::path& where, fp::Error error) {
    failed = true;
    reason = fp::describe(where, error);
    return false;
  }
  bool write_waiting();
  bool save_to(const fs::path& target);
};

bool PartFile::State::write_waiting() {
  if (waiting.empty()) return true;
  // Waiting bytes are written at offset written, just after what the file already holds.
  if (const fp::Error error = fp::write_at(file, waiting.data(), waiting.size(), written)) {
    return fail(path, error);
  }
  written += static_cast<long long>(waiting.size());
  waiting.clear();
  // With kStretch at 8 MiB: at 8 MiB write-back starts for 0..8 MiB and waits for nothing (awaited
  // and started both 0); at 16 MiB it starts 8..16 MiB and waits for 0..8 MiB.
  if (write_back && written - started >= kStretch) {
    fp::write_back(file, awaited, started, written);
    awaited = started;
    started = written;
  }
  return true;
}

PartFile::PartFile(const fs::path& directory) : state_(std::make_unique<State>()) {
  State& s = *state_;
  // Called before the first file, so that a write past a file size limit fails instead of ending
  // the process.
  fp::prepare_writes();
  s.directory = fp::directory_path(directory);
  if (s.directory.empty()) {
    s.fail(directory.empty() ? fs::path("(no directory)") : directory,
           fp::error_of(fp::Fault::no_directory));
    return;
  }
  // One serial shared by every thread, so two part files of this process never try the same name;
  // only an "exists" error moves on to the next one, up to 100 tries.
  static std::atomic<unsigned> serial{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path path = s.directory / part_name(serial++);
    fp::Error error = 0;
    s.file = fp::create_new(path, error);
    if (s.file != fp::kNoFile) {
      s.path = path;
      // path is set before registering, so remove_open_part_files always has a path to remove.
      track_part_file(&s, true);
      return;
    }
    if (error != fp::error_of(fp::Fault::exists)) {
      s.fail(path, error);
      return;
    }
  }
  // All 100 names were taken: reported as "exists" against the directory.
  s.fail(s.directory, fp::error_of(fp::Fault::exists));
}

PartFile::PartFile() : state_(std::make_unique<State>()) {}

// Opens or makes the file at path and continues at its end: written, started and awaited all start
// at its size, so appends follow the existing bytes. It is never registered, so the exit hook
// leaves it alone, and kept makes the destructor leave it too.
std::unique_ptr<PartFile> PartFile::kept_at(const fs::path& path) {
  std::unique_ptr<PartFile> part(new PartFile());
  State& s = *part->state_;
  fp::prepare_writes();
  s.directory = fp::directory_path(path.has_parent_path() ? path.parent_path() : fs::path("."));
  const fs::path place = s.directory.empty() ? fs::path() : s.directory / path.filename();
  // Starts as no_directory so that a directory that can't be resolved, where open_always is never
  // called, still fails with a reason.
  fp::Error error = fp::error_of(fp::Fault::no_directory);
  long long size = 0;
  if (!place.empty()) s.file = fp::open_always(place, size, error);
  if (s.file == fp::kNoFile) {
    s.fail(path, error);
    return part;
  }
  s.path = place;
  s.kept = true;
  s.written = s.started = s.awaited = size;
  return part;
}

PartFile::~PartFile() {
  // Unregistered first, so the exit hook can't visit this State while it is torn down; the file is
  // removed unless it was put in place (path cleared) or is kept.
  track_part_file(state_.get(), false);
  if (state_->file != fp::kNoFile) fp::close(std::exchange(state_->file, fp::kNoFile));
  if (!state_->path.empty() && !state_->kept) fp::remove(state_->path);
}

bool PartFile::sync() {
  State& s = *state_;
  // Waiting bytes are written before the sync, so everything appended so far reaches the disk.
  if (s.failed || !s.write_waiting()) return false;
  if (const fp::Error error = fp::sync(s.file)) return s.fail(s.path, error);
  return true;
}

// From now on the destructor removes a kept_at file as well.
void PartFile::discard() { state_->kept = false; }

bool PartFile::opened() const { return !state_->path.empty(); }

bool PartFile::append(std::string_view bytes) {
  State& s = *state_;
  return !s.failed && part_file::gather(s.waiting, bytes, [&s] { return s.write_waiting(); });
}

bool PartFile::flush() {
  State& s = *state_;
  if (s.failed || !s.write_waiting()) return false;
  // Swapping with an empty string frees waiting's capacity as well as its contents.
  std::string().swap(s.waiting);
  return true;
}

bool PartFile::write_at(long long offset, std::string_view bytes) {
  State& s = *state_;
  // Only bytes already appended may be overwritten: offset 10 with 5 bytes needs size() of at
  // least 15, waiting bytes included. Those are written first, so that they don't later overwrite
  // this write.
  if (s.failed || offset < 0 || offset + static_cast<long long>(bytes.size()) > size()) {
    return false;
  }
  if (!s.write_waiting()) return false;
  if (const fp::Error error = fp::write_at(s.file, bytes.data(), bytes.size(), offset)) {
    return s.fail(s.path, error);
  }
  return true;
}

// Counts the waiting bytes, so this is the size the file will have, not what is on disk yet.
long long PartFile::size() const {
  return state_->written + static_cast<long long>(state_->waiting.size());
}

bool PartFile::cut_back(long long size) {
  State& s = *state_;
  if (s.failed) return false;
  // When cut_waiting handles the cut, nothing on disk changes; otherwise the file is truncated,
  // and the write-back marks are pulled back so no later range starts past its end.
  if (part_file::cut_waiting(s.waiting, s.written, size)) return true;
  if (const fp::Error error = fp::truncate(s.file, size)) return s.fail(s.path, error);
  s.written = size;
  s.started = std::min(s.started, size);
  s.awaited = std::min(s.awaited, size);
  return true;
}

bool PartFile::save_as(const Text& name) {
  State& s = *state_;
  const fs::path file_name = fp::name_path(name);
  if (s.failed) return false;
  // A single component only, so a name such as "../x" or "a/b" fails as bad_name instead of
  // leaving the directory.
  if (!is_one_name(file_name)) {
    return s.fail(s.directory / file_name, fp::error_of(fp::Fault::bad_name));
  }
  return s.save_to(s.directory / file_name);
}

bool PartFile::save_at(const fs::path& target) {
  State& s = *state_;
  if (s.failed) return false;
  const fs::path name = target.filename();  // no separator in it
  if (name.empty() || name == "." || name == "..") {
    return s.fail(target, fp::error_of(fp::Fault::bad_name));
  }
  fp::Error error = 0;
  const fs::path place = fp::target_path(target, error);
  if (place.empty()) return s.fail(target, error);
  return s.save_to(place);
}

// Synced before the close and the rename, so the target name never points at bytes that aren't on
// disk; the directory is synced last so the rename itself is durable.
bool PartFile::State::save_to(const fs::path& target) {
  if (!write_waiting()) return false;
  if (const fp::Error error = fp::sync(file)) return fail(path, error);
  if (const fp::Error error = fp::close(std::exchange(file, fp::kNoFile))) {
    return fail(path, error);
  }
  // The exit hook removed the file, so there is nothing to put in place: it fails as gone.
  if (removed) return fail(path, fp::error_of(fp::Fault::gone));
  if (const fp::Error error = fp::replace(path, target)) return fail(target, error);
  // Unregistered and path cleared once the rename is done, so neither the exit hook nor the
  // destructor removes the saved file.
  track_part_file(this, false);
  path.clear();
  if (const fp::Error error = fp::sync_directory(target.parent_path())) {
    return fail(target.parent_path(), error);
  }
  return true;
}

// Reads the written bytes back through one reused buffer of at most kPiece, then hands over the
// waiting bytes; a sink returning false stops the copy without marking the file failed.
bool PartFile::copy_to(const std::function<bool(std::string_view)>& sink) {
  State& s = *state_;
  if (s.failed) return false;
  std::string piece(static_cast<std::size_t>(std::min<long long>(s.written, kPiece)), '\0');
  for (long long at = 0; at < s.written;) {
    const std::size_t want = static_cast<std::size_t>(std::min<long long>(s.written - at, kPiece));
    std::size_t read = 0;
    if (const fp::Error error = fp::read_at(s.file, piece.data(), want, at, read)) {
      return s.fail(s.path, error);
    }
    // A read of 0 before written is reached means the file is shorter than recorded: cut_short.
    if (read == 0) return s.fail(s.path, fp::error_of(fp::Fault::cut_short));
    if (!sink(std::string_view(piece.data(), read))) return false;
    at += static_cast<long long>(read);
  }
  return s.waiting.empty() || sink(s.waiting);
}

const std::string& PartFile::reason() const { return state_->reason; }

void PartFile::keep_in_cache() { state_->write_back = false; }

// Runs under the registry's lock; handles stay open for their own threads to close, and a later
// save_to finds removed set.
void remove_open_part_files() {
  for_each_open_part_file([](PartFile::State& state) {
    state.removed = true;
    fp::remove(state.path);
  });
}

// Removes the part files of other processes that are gone, such as ".tavro-dl-4321-7.part" once
// process 4321 has ended; this process's own files and names owner_of rejects stay.
void remove_stale_part_files(const fs::path& directory) {
  const fs::path place = fp::directory_path(directory);
  if (place.empty()) return;
  const unsigned long self = fp::current_process();
  fp::for_each_name(place, std::string(kPrefix), [&](const std::string& name,
                                                      const fs::path& path) {
    const unsigned long owner = owner_of(name);
    if (owner != 0 && owner != self && fp::process_is_gone(owner)) fp::remove(path);
  });
}
