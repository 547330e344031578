#include "media/pes.hpp"

#include <algorithm>

#include "media/byte_order.hpp"

namespace media {

namespace {

constexpr std::size_t kFixedHeader = 9;  // start code, stream id, length, flags, header length

// The 33-bit time stamp of the 5 bytes at `at`.
std::uint64_t read_timestamp(std::string_view bytes, std::size_t at) {
  const std::uint64_t bits = read_be(bytes, at, 5);
  return (bits >> 33 & 0x7) << 30 | (bits >> 17 & 0x7FFF) << 15 | (bits >> 1 & 0x7FFF);
}

}  // namespace

PesReader::PesReader(PesPayloadSink& sink, Damage& damage) : sink_(sink), damage_(damage) {}

void PesReader::add(const TsPacket& packet) {
  if (!packet.has_payload || !follows_on(packet)) return;
  if (packet.unit_start) {
    end_pes();
    header_.clear();
    state_ = State::header;
  }
  if (state_ == State::header) {
    header_.append(packet.payload);
    read_header();
  } else if (state_ == State::payload) {
    deliver(packet.payload);
  } else {
    damage_.audio_bytes_skipped += packet.payload.size();
  }
}

void PesReader::finish() { end_pes(); }

// Checks the continuity counter; false for a repeated packet, which is dropped. After a
// gap the payload that follows is read on as part of a PES of unknown length.
bool PesReader::follows_on(const TsPacket& packet) {
  const std::optional<std::uint8_t> last = last_counter_;
  last_counter_ = packet.continuity;
  if (!last || packet.discontinuity) return true;
  if (packet.continuity == *last) return false;
  if (packet.continuity == ((*last + 1) & 0x0F)) return true;
  break_stream(Fault::continuity_gap);
  if (state_ != State::waiting) {
    state_ = State::payload;
    left_.reset();
  }
  return true;
}

// At the start of the next PES (or the stream's end): one that got less than it declared
// lost bytes at its end.
void PesReader::end_pes() {
  if (state_ == State::payload && left_ && *left_ > 0) break_stream(Fault::pes_length_mismatch);
  if (state_ == State::header) break_stream(Fault::bad_pes);
  state_ = State::waiting;
}

// Reads the PES header once it is whole, then hands on the payload after it.
void PesReader::read_header() {
  if (header_.size() < kFixedHeader) return;
  const std::string_view header = header_;
  const std::size_t length = kFixedHeader + byte_at(header, 8);
  const bool readable = read_be(header, 0, 3) == 0x000001 && (byte_at(header, 6) & 0xC0) == 0x80;
  const std::uint64_t declared = read_be(header, 4, 2);
  if (!readable || (declared != 0 && declared < length - 6)) {
    state_ = State::waiting;
    break_stream(Fault::bad_pes);
    return;
  }
  if (header_.size() < length) return;
  const bool has_pts = (byte_at(header, 7) & 0x80) && length >= kFixedHeader + 5;
  if (has_pts) {
    const std::uint64_t pts = read_timestamp(header, kFixedHeader);
    if (!first_pts_) first_pts_ = pts;
    sink_.timestamp(pts);
  }
  left_.reset();
  if (declared != 0) left_ = declared - (length - 6);
  overrun_ = false;
  state_ = State::payload;
  deliver(header.substr(length));
}

// Hands on payload bytes, up to the PES's declared length; what runs past it is dropped.
void PesReader::deliver(std::string_view bytes) {
  std::string_view past;
  if (left_) {
    const std::size_t kept = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), *left_));
    past = bytes.substr(kept);
    bytes = bytes.substr(0, kept);
    *left_ -= kept;
  }
  if (!bytes.empty()) sink_.payload(bytes);
  if (past.empty()) return;
  damage_.audio_bytes_skipped += past.size();
  if (!overrun_) break_stream(Fault::pes_length_mismatch);
  overrun_ = true;
}

void PesReader::break_stream(Fault fault) {
  damage_.note(fault);
  sink_.gap();
}

}  // namespace media
