// The command line's exit status: how a run of several codes reports its worst outcome.
#pragma once

#include "text/text.hpp"

namespace exit_status {

inline constexpr int kSaved = 0;           // every code saved whole
inline constexpr int kSegmentsFailed = 1;  // some segments failed; the file holds the rest
inline constexpr int kFailed = 2;          // nothing listed for a code, or a save failed
inline constexpr int kUsage = 64;          // unknown option, no code
inline constexpr int kInterrupted = 130;   // Ctrl+C: 128 + SIGINT

// The status of one download from the message that reports its outcome (code page 936):
// "下载完成！！！" saved whole, "下载完成，但有N个片段下载失败！！！" saved with
// segments missing, anything else (no segment came, a failed save, no message at all)
// failed.
int of_download_message(const Text& message);

// The status of a run from those of its codes so far: the worse of the two.
int worse(int a, int b);

}  // namespace exit_status
