// A file conversion's progress on standard error, as a download's: one line redrawn in
// place on a terminal, one plain line once the file is done elsewhere, nothing when quiet.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

class ConversionView {
 public:
  // `name` (UTF-8) names the file made in the lines; the clock starts now.
  ConversionView(std::string name, bool quiet);

  // Draws the bytes read of the source (at most every 100 ms on a terminal).
  void show(std::uint64_t done, std::uint64_t total);
  // The conversion ended: the last line, ending it on a terminal; said elsewhere only
  // when `made` (a file was made).
  void finish(bool made);

 private:
  using Clock = std::chrono::steady_clock;

  std::string name_;
  bool quiet_;
  Clock::time_point started_;
  Clock::time_point drawn_;
  int drawn_columns_ = 0;
  std::uint64_t done_ = 0;
  std::uint64_t total_ = 0;
};
