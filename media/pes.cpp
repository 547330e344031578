#include "media/pes.hpp"

#include <algorithm>
#include <utility>

#include "media/byte_order.hpp"

namespace media {

namespace {

constexpr std::size_t kFixedHeader = 9;  // start code, stream id, length, flags, header length
constexpr std::uint64_t kPtsWrap = std::uint64_t{1} << 33;

// The 33-bit time stamp of the 5 bytes at `at`.
std::uint64_t read_timestamp(std::string_view bytes, std::size_t at) {
  const std::uint64_t bits = read_be(bytes, at, 5);
  return (bits >> 33 & 0x7) << 30 | (bits >> 17 & 0x7FFF) << 15 | (bits >> 1 & 0x7FFF);
}

// Whether `now` is not later than `before`, across the 33-bit wrap: within half the range
// behind it, or equal.
bool not_later(std::uint64_t before, std::uint64_t now) {
  const std::uint64_t ahead = (now - before) & (kPtsWrap - 1);
  return ahead == 0 || ahead >= kPtsWrap / 2;
}

}  // namespace

PesReader::PesReader(PesPayloadSink& sink, Damage& damage) : sink_(sink), damage_(damage) {}

void PesReader::add(const TsPacket& packet) {
  flagged_ = flagged_ || packet.discontinuity;
  if (!packet.has_payload) return;  // its counter is the last one's; only its flag counts
  const Step next = step(packet);
  if (next == Step::duplicate) return;
  if (next == Step::jumps) jumped(packet);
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
    // Payload before any PES start: the stream began inside a PES, whose head is missing
    // (after an unreadable header, that fault already stands for it).
    if (!drop_explained_) lose_packets(0);
    drop_explained_ = true;
    damage_.audio_bytes_skipped += packet.payload.size();
  }
}

void PesReader::finish() {
  end_pes();
  if (jump_pending_) settle_jump(std::nullopt);
}

void PesReader::restart() {
  finish();
  last_counter_.reset();
  last_payload_.clear();
  flagged_ = false;
  last_pts_.reset();
  drop_explained_ = false;
}

// Where the packet stands in the counter's sequence; remembers it unless it is a duplicate.
PesReader::Step PesReader::step(const TsPacket& packet) {
  const std::optional<std::uint8_t> last = last_counter_;
  const bool flagged = std::exchange(flagged_, false);
  const bool repeated = last && packet.continuity == *last;
  if (repeated && !flagged && packet.unit_start == last_unit_start_ && packet.payload == last_payload_)
    return Step::duplicate;
  last_counter_ = packet.continuity;
  last_payload_.assign(packet.payload);
  last_unit_start_ = packet.unit_start;
  if (!last || flagged || packet.continuity == ((*last + 1) & 0x0F)) return Step::follows;
  missing_ = (packet.continuity - *last - 1) & 0x0F;  // 15 when the counter repeats
  return Step::jumps;
}

// After a counter jump: a gap, unless it falls between two whole PES packets, where the
// next one's time stamp tells (read_header settles it). After a gap inside a PES, the
// payload that follows is read on as part of a PES of unknown length.
void PesReader::jumped(const TsPacket& packet) {
  if (jump_pending_) settle_jump(std::nullopt);
  const bool whole_pes_ended = state_ == State::payload && left_ && *left_ == 0;
  if (packet.unit_start && whole_pes_ended) {
    jump_pending_ = true;
    return;
  }
  lose_packets(missing_);
  if (state_ != State::waiting) {
    state_ = State::payload;
    left_.reset();
  }
}

// A jump between whole PES packets, now that the next one's time stamp (`pts`) is known:
// time going back (or standing) is a second stream joined on; anything else lost packets.
void PesReader::settle_jump(std::optional<std::uint64_t> pts) {
  jump_pending_ = false;
  if (pts && last_pts_ && not_later(*last_pts_, *pts))
    damage_.note(Fault::unflagged_join);
  else
    lose_packets(missing_);
}

void PesReader::lose_packets(std::uint64_t missing) {
  damage_.packets_missing += missing;
  break_stream(Fault::continuity_gap);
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
    if (jump_pending_) settle_jump(std::nullopt);
    state_ = State::waiting;
    drop_explained_ = true;
    break_stream(Fault::bad_pes);
    return;
  }
  if (header_.size() < length) return;
  drop_explained_ = false;
  std::optional<std::uint64_t> pts;
  if ((byte_at(header, 7) & 0x80) && length >= kFixedHeader + 5) pts = read_timestamp(header, kFixedHeader);
  if (jump_pending_) settle_jump(pts);
  if (pts && !first_pts_) first_pts_ = pts;
  if (pts) {
    last_pts_ = pts;
    sink_.timestamp(*pts);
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
