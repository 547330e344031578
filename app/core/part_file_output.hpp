// The converter's output written into a part file, for the durable, atomic save of an
// M4A file; and its frame-size table kept in another, so that memory stays flat whatever
// the sound's length.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

#include "app/system/part_file.hpp"
#include "media/media_io.hpp"

class PartFileOutput : public media::MediaOutput {
 public:
  explicit PartFileOutput(PartFile& file) : file_(file) {}

  bool append(std::string_view bytes) override {
    started_ = true;
    return file_.append(bytes);
  }
  // False for an offset no file can have, as for one past what was appended.
  bool write_at(std::uint64_t offset, std::string_view bytes) override {
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<long long>::max())) return false;
    return file_.write_at(static_cast<long long>(offset), bytes);
  }
  bool cut_back(std::uint64_t size) override {
    if (size > static_cast<std::uint64_t>(file_.size())) return false;
    return file_.cut_back(static_cast<long long>(size));
  }
  // Whether the converter has begun the file: it does so at the first frame it stores.
  bool started() const { return started_; }

 private:
  PartFile& file_;
  bool started_ = false;
};

// A table the converter appends to and reads back once, in a part file that is never saved
// (it goes with the PartFile).
class PartFileTable : public media::TableStore {
 public:
  explicit PartFileTable(PartFile& file) : file_(file) {}

  bool append(std::string_view bytes) override { return file_.append(bytes); }
  bool cut_back(std::uint64_t size) override {
    if (size > static_cast<std::uint64_t>(file_.size())) return false;
    return file_.cut_back(static_cast<long long>(size));
  }
  bool read(const std::function<bool(std::string_view)>& sink) override { return file_.copy_to(sink); }

 private:
  PartFile& file_;
};
