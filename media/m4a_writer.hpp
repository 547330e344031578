// Writes an M4A file (MP4 with one AAC track) as its frames arrive: ftyp and the mdat
// header first, the frames in order, the moov with the tables and tags at the end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "media/adts.hpp"
#include "media/m4a_moov.hpp"
#include "media/media_io.hpp"

namespace media {

// Holds in memory up to 64 KiB of frames and of frame sizes not yet appended; the frame-size
// table (4 bytes a frame) goes to a TableStore, the caller's (on disk, say) or one in
// memory. The mdat's size is patched with write_at at the end: a 32-bit header after an
// 8-byte free box, or, when the frames pass 4 GiB, a 64-bit header over both.
class M4aWriter {
 public:
  // Where the file stood at some point: enough to go back there.
  struct Mark {
    std::uint64_t size = 0;  // bytes of the file, pending ones included
    FrameTotals totals;
  };

  // `table`, when given, keeps the frame sizes (it must outlive the writer); else memory does.
  M4aWriter(MediaOutput& out, M4aTags tags, TableStore* table = nullptr);

  // Starts the file for frames of `format`; call once, first. False when the output failed.
  bool begin(const AacFormat& format);
  // Appends one raw AAC frame (the ADTS header stripped, 1 to 8191 bytes); false when the
  // output failed.
  bool add_frame(std::string_view raw);
  // Completes the file: the mdat size and the moov, `trim` saying which samples to play.
  // Needs at least one frame; false when the output failed (the file is then unusable).
  bool finish(const Trim& trim);

  Mark mark() const { return {bytes_written(), totals_}; }
  // Goes back to `mark`, taken earlier from this writer: the frames added since are gone
  // from the output and the table; a mark taken before begin() undoes it too. False when
  // the output refused to cut back.
  bool rewind(const Mark& mark);

  std::uint64_t frames() const { return totals_.frames(); }
  // Bytes of the file so far, patches not counted.
  std::uint64_t bytes_written() const { return written_ + pending_.size(); }

 private:
  bool append(std::string_view bytes);
  bool flush();
  bool flush_sizes();

  MediaOutput& out_;
  M4aTags tags_;
  AacFormat format_;
  StringTable own_table_;
  TableStore& table_;
  std::string pending_sizes_;  // frame sizes not yet appended to the table
  std::uint64_t table_size_ = 0;  // bytes appended to the table
  std::string pending_;  // frames not yet appended
  std::uint64_t written_ = 0;
  FrameTotals totals_;
};

}  // namespace media
