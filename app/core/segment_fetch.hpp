// One segment fetched onto the end of a file, kept only when whole, and fetched again
// while its failure may pass: the step that every download, in turn or at once, repeats.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "app/core/download.hpp"
#include "app/core/retry.hpp"
#include "app/system/part_file.hpp"
#include "text/text.hpp"

// Where the segments' bytes land: the part file, or, when none could be made, nowhere
// (they are counted all the same, every address is tried, and the save fails at the end).
// Bytes handed on to a sink leave the file and count still, so sizes run on across them.
// A watch, when given, is told of the bytes as they land and are cut back; one that is
// not `copied` takes them alone: they are counted, and the file is left empty.
class Landing {
 public:
  explicit Landing(PartFile& file, const LandingWatch* watch = nullptr) : file_(file), watch_(watch) {}
  bool take(std::string_view piece);
  long long size() const;
  void cut_back(long long size);
  // The file took bytes and then refused some (a full disk): the download stops there.
  bool broken() const { return copied() && !file_.reason().empty(); }
  // Moves what the file holds into `sink`: copied there, then the file emptied. The sink's
  // answer; all when the file failed to read back too, which broken() then tells.
  Written move_into(const SegmentSink& sink);

 private:
  bool copied() const { return file_.opened() && (!watch_ || watch_->copied); }

  PartFile& file_;
  const LandingWatch* watch_;
  long long uncounted_ = 0;
  long long handed_ = 0;
};

// A wait before a retry, as it starts and as each whole second passes: the segment (from
// 0), the try it waits for (from 1), the whole seconds left and how the last fetch failed.
struct RetryWait {
  int segment = 0;
  int retry = 0;
  int seconds_left = 0;
  FetchFailure failure = {};
};

// What a fetch needs besides its address and landing.
struct FetchRules {
  int retries = 0;                          // as DownloadOptions::retries
  std::function<void(const RetryWait&)> tell_wait = {};  // may be empty
  // Whether to give up: looked at during a wait and between tries; `mid_body` also while
  // a transfer is under way (connecting, waiting for the answer, streaming the body), at
  // least every 100 ms, so it is abandoned at once. Empty: program_ending.
  std::function<bool()> stopping = {};
  bool mid_body = false;
  // Told as each piece of a body arrives; may be empty.
  std::function<void()> heard = {};
};

// Fetches `url` (segment `segment`, from 0) onto `landing` and keeps the body when it is
// a whole segment, else cuts the landing back to where it was; again while the failure
// may pass, up to `rules.retries` more times, after the waits the retry rules give. False
// when no try brought a whole segment, the file refused the bytes, or `rules.stopping`
// said so.
bool fetch_with_retries(const Text& url, int segment, Landing& landing, const FetchRules& rules);
