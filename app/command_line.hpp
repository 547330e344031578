// The program run from the command line, and the checks before its window opens.
#pragma once

#include "app/cli_args.hpp"

// Resolves (--resolve) or resolves, downloads and saves (--download) each code of `args`
// in turn through the routines under the window's handlers; answers --help, --version and
// usage errors. Returns the exit status (app/exit_status.hpp).
int command_line_start(const CliArgs& args);

// The window, at the service TAVRO_SERVICE_HOST names (when set); its status once closed.
// A value that is no host[:port] (64) or no display to open it on (69) is said in one line
// on standard error instead.
int window_start();
