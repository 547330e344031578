// The converter's output written into a part file, for the durable, atomic save of an
// M4A file.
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
