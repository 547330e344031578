// A download's progress on standard error, for the command line: one line redrawn in
// place on a terminal, one plain line once the sound is done elsewhere, nothing when
// quiet. Both say how many segments came and how many failed. A wait before a retry
// shows on the terminal's line, counting down; elsewhere it is one line of its own as it
// starts, so a log says which segment was tried again and why, as download tools do.
#pragma once

#include <chrono>
#include <map>
#include <string>

#include "app/core/download.hpp"

class ProgressView {
 public:
  // `file_name` (UTF-8) names the sound in the lines; the clock starts now.
  ProgressView(std::string file_name, bool quiet);

  // Draws `progress` (at most every 100 ms on a terminal, and always the last one, which
  // ends the line); the last one is the one whose addresses have all been tried.
  void show(const DownloadProgress& progress);
  // Ends a line left drawn on a terminal by a download that stopped short of its last
  // segment, so that what follows starts a line of its own; nothing otherwise.
  void end_line();

 private:
  using Clock = std::chrono::steady_clock;

  std::string file_name_;
  bool quiet_;
  Clock::time_point started_;
  Clock::time_point drawn_;  // when the line was last drawn on a terminal
  int drawn_columns_ = 0;    // how wide it was
  bool drawn_waiting_ = false;  // whether it showed a wait before a retry
  std::map<int, int> told_retries_;  // segment -> its last try told in a line, elsewhere
};
