// Reads the source in 1 MiB pieces into the converter, whose output is a part file.
#include "app/core/m4a_convert.hpp"

#include <cerrno>
#include <fstream>
#include <memory>
#include <mutex>
#include <string_view>

#include "app/core/part_file_output.hpp"
#include "app/core/program_end.hpp"
#include "app/system/part_file.hpp"

namespace {

// Each read asks for this many bytes, so a read that returns fewer means the source has ended.
constexpr std::size_t kPiece = 1 << 20;

FileConversion ended(ConvertEnd end) {
  FileConversion done;
  done.end = end;
  return done;
}

// errno is cleared before each open and read, so a nonzero value is that call's own; EIO stands in
// when the stream left none, so read_error always holds a reason.
FileConversion unreadable() {
  FileConversion done = ended(ConvertEnd::unreadable);
  done.read_error = std::error_code(errno != 0 ? errno : EIO, std::generic_category());
  return done;
}

FileConversion save_failed(const PartFile& file) {
  FileConversion done = ended(ConvertEnd::save_failed);
  done.save_error = file.reason();
  return done;
}

// An unknown size gives 0, which ConvertProgress reads as an unknown total.
std::uint64_t size_of(const std::filesystem::path& source) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(source, error);
  return error ? 0 : size;
}

// A part file for the target; null when the program is ending.
std::unique_ptr<PartFile> part_file_for(const std::filesystem::path& target) {
  const std::filesystem::path directory = target.parent_path();
  return part_file_unless_ending(directory.empty() ? std::filesystem::path(".") : directory);
}

}  // namespace

FileConversion convert_file(const std::filesystem::path& source,
                            const std::filesystem::path& target, const media::M4aTags& tags,
                            const ConvertProgress& progress) {
  errno = 0;
  std::ifstream in(source, std::ios::binary);
  if (!in) return unreadable();
  const std::unique_ptr<PartFile> file = part_file_for(target);
  // A second part file receives the converter's table; both sit in the target's directory, but
  // only `file` is ever put at the target.
  const std::unique_ptr<PartFile> table_file = part_file_for(target);
  // Null from either means the program is ending, so nothing has been written.
  if (!file || !table_file) return ended(ConvertEnd::interrupted);
  if (!file->opened()) return save_failed(*file);
  if (!table_file->opened()) return save_failed(*table_file);

  PartFileOutput output(*file);
  PartFileTable table(*table_file);
  media::TsToM4aConverter converter(output, tags, &table);
  const std::uint64_t total = size_of(source);
  std::uint64_t read = 0;
  std::string piece(kPiece, '\0');
  if (progress) progress(0, total);
  for (;;) {
    if (program_ending()) return ended(ConvertEnd::interrupted);
    errno = 0;
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    // A last short read still returns its bytes, so they are fed before the loop stops.
    const auto got = static_cast<std::size_t>(in.gcount());
    if (in.bad()) return unreadable();
    read += got;
    // The converter says when more input would change nothing (a certain refusal).
    const bool wanted = got == 0 || converter.feed(std::string_view(piece.data(), got));
    if (progress) progress(read, total);
    // The loop stops after a short read or once the converter refuses more; an empty read skips
    // feed.
    if (got < piece.size() || !wanted) break;
  }

  FileConversion done = ended(ConvertEnd::saved);
  done.conversion = converter.finish();
  if (done.conversion.outcome == media::Outcome::output_failed)
    return save_failed(file->reason().empty() ? *table_file : *file);
  if (!media::has_file(done.conversion.outcome)) {
    done.end = ConvertEnd::not_converted;
    return done;
  }
  // Saved under the program's end lock, so the file is whole or absent when it ends.
  std::lock_guard lock(g_program_ending_lock);
  // Checked under the lock, so a save never starts after the program began ending.
  if (g_program_ending) return ended(ConvertEnd::interrupted);
  if (!file->save_at(target)) return save_failed(*file);
  return done;
}
