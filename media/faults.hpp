// The faults a damaged stream can show, and the tally the demuxer keeps of them.
#pragma once

#include <cstdint>
#include <string_view>

namespace media {

enum class Fault {
  none,
  lost_sync,           // bytes between transport packets, or a packet cut short
  continuity_gap,      // audio packets missing (a lost stretch or segment)
  bad_pes,             // a PES header that can't be read
  pes_length_mismatch, // a PES that ends before (or runs past) the length it declares
  bad_adts_header,     // audio bytes that are not a valid ADTS frame where one must start
  cut_frame,           // a frame left incomplete at a break or at the end
  unsupported_frame,   // a valid frame this writer can't store (several raw blocks, no layout)
  format_change,       // the sample rate, channel layout or profile changed: conversion stopped
};

// A short English phrase for the fault ("continuity gap"); "none" for Fault::none.
std::string_view fault_text(Fault fault);

// What went wrong in one conversion: the first fault, how many there were, and how many
// bytes of the audio stream did not end up in a stored frame.
struct Damage {
  Fault first = Fault::none;
  std::uint32_t count = 0;
  std::uint64_t audio_bytes_skipped = 0;

  void note(Fault fault) {
    if (count == 0) first = fault;
    ++count;
  }
  bool any() const { return count != 0; }
};

}  // namespace media
