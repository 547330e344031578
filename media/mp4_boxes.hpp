// Building MP4 boxes: a byte string whose boxes get their sizes when they are closed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "media/byte_order.hpp"
#include "media/media_io.hpp"

namespace media {

// Boxes are opened and closed like brackets; numbers are written big-endian. Bytes made
// elsewhere can be spliced in: counted in the sizes, written by write_to straight to the
// output, never held (what they read must outlive the builder's use).
class BoxBuilder {
 public:
  // Opens a box of the 4-character `type`; its 32-bit size is filled in by close().
  void open(std::string_view type);
  // Opens a full box: type, then the version byte and 24 bits of flags.
  void open_full(std::string_view type, std::uint8_t version, std::uint32_t flags);
  // Closes the box opened last; its size must fit in 32 bits.
  void close();

  void number(std::uint64_t value, int width) { append_be(bytes_, value, width); }
  void bytes(std::string_view bytes) { bytes_.append(bytes); }
  void zeros(std::size_t count) { bytes_.append(count, '\0'); }
  // Counts `size` bytes here that `write` appends to the output when write_to reaches them;
  // `write` returns false when it failed or did not write exactly `size` bytes.
  using Writer = std::function<bool(MediaOutput& out)>;
  void splice(std::uint64_t size, Writer write);

  // The bytes written so far, spliced ones included.
  std::uint64_t size() const { return bytes_.size() + spliced_; }
  // Appends everything to `out` in order; false when the output failed.
  bool write_to(MediaOutput& out) const;

 private:
  struct Splice {
    std::size_t at;  // where in bytes_ it stands
    Writer write;
  };
  struct Open {
    std::size_t size_at;     // the size field in bytes_
    std::uint64_t start;     // the box's first byte, counted as size() counts
  };
  std::string bytes_;
  std::vector<Splice> splices_;
  std::uint64_t spliced_ = 0;
  std::vector<Open> open_;
};

}  // namespace media
