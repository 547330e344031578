// The command line's exit status: how a run of several codes reports its worst outcome.
// The statuses themselves are the program's (app/core/exit_status.hpp).
#pragma once

#include "app/core/download.hpp"
#include "app/core/exit_status.hpp"

namespace exit_status {

// The status of one download: success when saved whole, segments failed when saved
// without some, interrupted when the program is ending, output closed or I/O error when
// its sink (standard output) went away or refused, failed otherwise (no segment came, the
// save failed).
int of_download(const DownloadOutcome& outcome);

// The status of a run from those of its codes so far: the worse of the two.
int worse(int a, int b);

}  // namespace exit_status
