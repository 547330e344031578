// An output that takes the first `room` bytes appended, then refuses: a full disk.
#pragma once

#include <cstddef>
#include <string_view>

#include "media/media_io.hpp"

class FullOutput : public media::StringOutput {
 public:
  explicit FullOutput(std::size_t room) : room_(room) {}
  bool append(std::string_view bytes) override {
    if (bytes.size() > room_) return false;
    room_ -= bytes.size();
    return StringOutput::append(bytes);
  }

 private:
  std::size_t room_;
};
