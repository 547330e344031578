/*
 * Builds MP4 boxes in a string: open pushes a zeroed size field, and close pops it and patches in
 * the length. splice reserves bytes that a writer makes only during write_to, at the spot where
 * the splice was added.
 */
#include "media/mp4_boxes.hpp"

namespace media {

void BoxBuilder::open(std::string_view type) {
  open_.push_back({bytes_.size(), size()});
  number(0, 4);
  bytes(type.substr(0, 4));
}

void BoxBuilder::open_full(std::string_view type, std::uint8_t version, std::uint32_t flags) {
  open(type);
  number(version, 1);
  number(flags, 3);
}

void BoxBuilder::close() {
  const Open box = open_.back();
  open_.pop_back();
  // Sizes include spliced bytes, since open and close both measure with size().
  put_be(bytes_, box.size_at, size() - box.start, 4);
}

void BoxBuilder::splice(std::uint64_t size, Writer write) {
  splices_.push_back({bytes_.size(), std::move(write)});
  spliced_ += size;
}

bool BoxBuilder::write_to(MediaOutput& out) const {
  const std::string_view all = bytes_;
  std::size_t at = 0;
  for (const Splice& splice : splices_) {
    if (!out.append(all.substr(at, splice.at - at)) || !splice.write(out)) return false;
    at = splice.at;
  }
  return out.append(all.substr(at));
}

}  // namespace media
