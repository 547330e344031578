// The faults a damaged stream can show, and the tally the demuxer keeps of them.
#pragma once

#include <cstdint>
#include <string_view>

namespace media {

enum class Fault {
  none,
  lost_sync,            // bytes between transport packets, or a packet cut short
  continuity_gap,       // audio packets missing (a lost stretch or segment)
  unflagged_join,       // the counter broke between whole PES packets and time went back: a
                        // second stream joined on without the discontinuity flag, nothing lost
  bad_pes,              // a PES header that can't be read
  pes_length_mismatch,  // a PES that ends before (or runs past) the length it declares
  bad_adts_header,      // audio bytes that are not a valid ADTS frame where one must start
  cut_frame,            // a frame left incomplete at a break or at the end
  no_channel_layout,    // channel configuration 0 with no program config element before it
  unbounded_raw_blocks, // several raw blocks in a frame without CRC, so without their bounds
  audio_stream_dropped, // a new program map lists no AAC stream: the audio can't be followed
  program_map_missing,  // the association table named a new program map that never came
  format_change,        // the sample rate, channel layout or profile changed: conversion stopped
};

// A short English phrase for the fault ("audio packets missing"); "none" for Fault::none.
std::string_view fault_text(Fault fault);

// What went wrong in one conversion: the first fault, how many there were, how many bytes
// of the audio stream did not end up in a stored frame, and how many audio packets the
// continuity counters show missing at least (a counter tells the count only modulo 16).
struct Damage {
  Fault first = Fault::none;
  std::uint32_t count = 0;
  std::uint64_t audio_bytes_skipped = 0;
  std::uint64_t packets_missing = 0;
  // The first kind of valid frame that could not be stored (no_channel_layout,
  // unbounded_raw_blocks): the reason when no frame could be.
  Fault refused = Fault::none;

  void note(Fault fault) {
    if (count == 0) first = fault;
    ++count;
  }
  // A valid frame of `bytes` that can't be stored, for `reason`.
  void refuse(Fault reason, std::uint64_t bytes) {
    note(reason);
    if (refused == Fault::none) refused = reason;
    audio_bytes_skipped += bytes;
  }
  bool any() const { return count != 0; }
};

}  // namespace media
