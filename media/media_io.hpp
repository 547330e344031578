// Where a converted file goes: an output the caller owns (a part file, a string).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace media {

// The converter appends the file from its first byte on and patches a few bytes it
// already appended with write_at. Each returns false when the bytes could not be
// written; the converter then stops and reports the output as failed.
struct MediaOutput {
  virtual ~MediaOutput() = default;
  // Adds `bytes` at the end of what was appended so far.
  virtual bool append(std::string_view bytes) = 0;
  // Overwrites bytes already appended, from `offset`; never writes past the end.
  virtual bool write_at(std::uint64_t offset, std::string_view bytes) = 0;
  // Drops every byte after the first `size` (at most what was appended): the converter
  // goes back to an earlier point of its input.
  virtual bool cut_back(std::uint64_t size) = 0;
};

// Where the writer keeps its frame-size table (4 bytes a frame) while the file is written:
// appended to, cut back when the converter goes back, and read back in order at the end.
// Kept on disk by a caller that wants memory flat whatever the length.
struct TableStore {
  virtual ~TableStore() = default;
  // Each false when the bytes could not be kept; the converter then reports its output as
  // failed.
  virtual bool append(std::string_view bytes) = 0;
  // Drops every byte after the first `size` (at most what was appended).
  virtual bool cut_back(std::uint64_t size) = 0;
  // Hands the bytes kept, in order, in pieces of any size, to `sink` until it returns false;
  // false when a read failed or `sink` stopped.
  virtual bool read(const std::function<bool(std::string_view)>& sink) = 0;
};

// A table held in memory.
class StringTable : public TableStore {
 public:
  bool append(std::string_view bytes) override {
    bytes_.append(bytes);
    return true;
  }
  bool cut_back(std::uint64_t size) override {
    if (size > bytes_.size()) return false;
    bytes_.resize(size);
    return true;
  }
  bool read(const std::function<bool(std::string_view)>& sink) override { return sink(bytes_); }

 private:
  std::string bytes_;
};

// An output held in memory, for tests and small files.
class StringOutput : public MediaOutput {
 public:
  bool append(std::string_view bytes) override {
    bytes_.append(bytes);
    return true;
  }
  // False when the range does not lie within what was appended.
  bool write_at(std::uint64_t offset, std::string_view bytes) override {
    if (offset > bytes_.size() || bytes.size() > bytes_.size() - offset) return false;
    bytes_.replace(offset, bytes.size(), bytes);
    return true;
  }
  bool cut_back(std::uint64_t size) override {
    if (size > bytes_.size()) return false;
    bytes_.resize(size);
    return true;
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

}  // namespace media
