// Whether a segment's bytes can be a whole MPEG-TS segment, judged as they arrive, so
// that a cut transport stream is caught whatever the internet layer could tell.
#pragma once

#include <string_view>

// A body that starts with the sync byte 0x47 must be whole 188-byte packets, each
// starting with that byte. A body that starts with any other byte is not judged (it may
// be another kind of media).
class TransportPackets {
 public:
  // The next bytes of the body, in order.
  void feed(std::string_view piece);
  // False only for a body that started with the sync byte and is not whole packets so
  // far: a packet without its sync byte, or a last packet short of 188 bytes. True for an
  // empty body.
  [[nodiscard]] bool whole() const;

 private:
  long long size_ = 0;     // bytes fed so far
  bool judged_ = false;    // the first byte was the sync byte
  bool broken_ = false;    // a packet started without it
};
