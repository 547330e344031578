// The program's exit statuses, the same for the command line and the window. How a run
// comes to one is the command line's (app/cli/exit_status.hpp) or the window's to say.
#pragma once

namespace exit_status {

inline constexpr int kSuccess = 0;         // every code done: saved whole, resolved, --help
inline constexpr int kSegmentsFailed = 1;  // some segments failed; the file holds the rest
inline constexpr int kFailed = 2;          // nothing listed for a code, or a save failed
inline constexpr int kUsage = 64;          // unknown option, no code, a bad service host
inline constexpr int kUnavailable = 69;    // no answer from the service; for the window, no display
inline constexpr int kOsError = 71;        // the system refused what the program needs (a thread)
inline constexpr int kIoError = 74;        // standard output refused what was written
inline constexpr int kInterrupted = 130;   // Ctrl+C: 128 + SIGINT
// Standard output's reader went away (a closed pipe): 128 + SIGPIPE, as a shell reports a
// program that the signal ended, on every platform.
inline constexpr int kOutputClosed = 141;

}  // namespace exit_status
