/*
 * Streams an M4A file: begin writes a fixed 44-byte start, and add_frame buffers each frame and
 * its big-endian size until that buffer reaches 64 KiB. finish flushes both buffers, patches the
 * mdat size and appends the moov built from the table. rewind shrinks a buffer when the mark falls
 * inside it, and otherwise cuts the table or the output back.
 */
#include "media/m4a_writer.hpp"

#include "media/byte_order.hpp"
#include "media/mp4_boxes.hpp"

namespace media {

namespace {

constexpr std::size_t kFlushAt = 64 * 1024;
// The file's start: ftyp (28 bytes), a free box (8) that a 64-bit mdat header may take
// over, the mdat header (8), then the first frame.
constexpr std::uint64_t kFreeAt = 28;
constexpr std::uint64_t kMdatAt = kFreeAt + 8;
constexpr std::uint64_t kFirstFrameAt = kMdatAt + 8;

std::string file_start() {
  BoxBuilder box;
  box.open("ftyp");
  box.bytes("M4A ");
  box.number(0x200, 4);
  box.bytes("M4A mp42isom");
  box.close();
  box.open("free");
  box.close();
  box.number(0, 4);  // the mdat runs to the end of the file until its size is known
  box.bytes("mdat");
  StringOutput out;
  box.write_to(out);
  return out.bytes();
}

}  // namespace

M4aWriter::M4aWriter(MediaOutput& out, M4aTags tags, TableStore* table)
    : out_(out), tags_(std::move(tags)), table_(table ? *table : own_table_) {}

bool M4aWriter::begin(const AacFormat& format) {
  format_ = format;
  totals_ = FrameTotals(sample_rate(format.sampling_index));
  return append(file_start());
}

bool M4aWriter::add_frame(std::string_view raw) {
  append_be(pending_sizes_, raw.size(), 4);
  totals_.add(static_cast<std::uint32_t>(raw.size()));
  pending_.append(raw);
  // The size buffer is flushed before the frame buffer is checked, so a failure in one still lets
  // the other flush.
  const bool sizes_kept = pending_sizes_.size() < kFlushAt || flush_sizes();
  return (pending_.size() < kFlushAt || flush()) && sizes_kept;
}

bool M4aWriter::rewind(const Mark& mark) {
  totals_ = mark.totals;
  const std::uint64_t table_size = mark.totals.frames() * 4;
  bool table_cut = true;
  // For example, with 16384 frames' sizes in the table and 100 pending, a mark at 16400 frames
  // gives 65600 bytes, so 64 pending bytes stay and the table is left alone.
  if (table_size >= table_size_) {
    pending_sizes_.resize(table_size - table_size_);
  } else {
    pending_sizes_.clear();
    table_size_ = table_size;
    table_cut = table_.cut_back(table_size);
  }
  // The table is cut before the output, so a failed table cut leaves the output as it was.
  if (!table_cut) return false;
  if (mark.size >= written_) {
    pending_.resize(mark.size - written_);
    return true;
  }
  pending_.clear();
  written_ = mark.size;
  return out_.cut_back(mark.size);
}

bool M4aWriter::finish(const Trim& trim) {
  // The moov reads the whole table, and write_at patches only bytes already appended, so both
  // buffers go out first.
  if (!flush() || !flush_sizes()) return false;
  std::string header;
  const std::uint64_t mdat_size = 8 + totals_.bytes();
  // The mdat covers its 8-byte header and the frames. Past 32 bits, a 16-byte header at 28 lays
  // over the free box, and the frames still start at 44.
  if (mdat_size <= 0xFFFFFFFF) {
    append_be(header, mdat_size, 4);
    header.append("mdat");
    if (!out_.write_at(kMdatAt, header)) return false;
  } else {
    append_be(header, 1, 4);
    header.append("mdat");
    append_be(header, mdat_size + 8, 8);  // the 64-bit size covers the free box's 8 bytes too
    if (!out_.write_at(kFreeAt, header)) return false;
  }
  const BoxBuilder moov = build_moov({format_, &tags_, &totals_, &table_, kFirstFrameAt, trim});
  written_ += moov.size();
  return moov.write_to(out_);
}

bool M4aWriter::append(std::string_view bytes) {
  written_ += bytes.size();
  return out_.append(bytes);
}

bool M4aWriter::flush_sizes() {
  const bool kept = pending_sizes_.empty() || table_.append(pending_sizes_);
  table_size_ += pending_sizes_.size();
  pending_sizes_.clear();
  return kept;
}

bool M4aWriter::flush() {
  const bool written = pending_.empty() || append(pending_);
  pending_.clear();
  return written;
}

}  // namespace media
