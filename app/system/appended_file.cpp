// Reading and appending whole lines over the platform's appended_file operations: a lock
// around each append, a line feed before it when the file ends in a cut line, the part of
// a short write cut off again, then a sync.
#include "app/system/appended_file.hpp"

#include <utility>

namespace af = appended_file;

namespace {

// The file open for reading and appending, closed when it goes; a new file's directory
// entry synced first.
class OpenFile {
 public:
  OpenFile(const std::filesystem::path& path, std::error_code& error) {
    bool made = false;
    file_ = af::open(path, made, error);
    if (file_ != af::kNoFile && made) error = af::sync_directory(path);
  }
  ~OpenFile() {
    if (file_ != af::kNoFile) af::close(file_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  af::Handle get() const { return file_; }

 private:
  af::Handle file_ = af::kNoFile;
};

// Whether the file of `size` bytes ends in a line feed (or is empty).
std::error_code ends_line(af::Handle file, long long size, bool& ended) {
  ended = true;
  if (size == 0) return {};
  char last = 0;
  std::size_t read = 0;
  if (const std::error_code error = af::read_at(file, size - 1, &last, 1, read)) return error;
  ended = read == 1 && last == '\n';
  return {};
}

}  // namespace

std::optional<std::string> read_appended_file(const std::filesystem::path& path,
                                              std::error_code& error) {
  error.clear();
  const OpenFile file(path, error);
  if (error) return std::nullopt;
  std::string text;
  char piece[64 * 1024];
  for (;;) {
    std::size_t read = 0;
    error = af::read_at(file.get(), static_cast<long long>(text.size()), piece, sizeof piece, read);
    if (error) return std::nullopt;
    if (read == 0) return text;
    text.append(piece, read);
  }
}

std::error_code append_durably(const std::filesystem::path& path, std::string_view bytes) {
  std::error_code error;
  const OpenFile file(path, error);
  if (error) return error;
  long long size = 0;
  bool ended = true;
  if ((error = af::lock(file.get())) || (error = af::size(file.get(), size)) ||
      (error = ends_line(file.get(), size, ended)))
    return error;
  const std::string line = (ended ? "" : "\n") + std::string(bytes);
  std::size_t written = 0;
  error = af::append(file.get(), line, written);
  if (!error && written != line.size()) error = std::make_error_code(std::errc::no_space_on_device);
  if (error) {
    if (written > 0) af::truncate(file.get(), size);  // no fragment for the next line to join
    return error;
  }
  return af::sync(file.get());
}
