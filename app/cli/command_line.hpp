// The program run from the command line, and the checks before its window opens.
#pragma once

#include "app/cli/cli_args.hpp"

// Resolves (--resolve) or resolves, downloads and saves (--download) each code of `args`
// in turn through the routines under the window's handlers; answers --help, --version and
// usage errors. Returns the exit status (app/exit_status.hpp).
int command_line_start(const CliArgs& args);
