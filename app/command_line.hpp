// The program run from the command line: no window, the window's own handlers.
#pragma once

#include "app/cli_args.hpp"

// Resolves (--resolve) or resolves, downloads and saves (--download) each code of `args`
// in turn, through on_get_links_clicked and download_worker on the console back end;
// answers --help, --version and usage errors. Returns the exit status (app/exit_status.hpp).
int command_line_start(const CliArgs& args);
