// How a write to a stream ended, for the command line's output and a download's sink.
#pragma once

enum class Written {
  all,      // every byte was taken
  closed,   // the stream is a pipe whose reader has gone: nothing more can be written
  refused,  // any other failure (a full disk, a device that takes nothing)
};
