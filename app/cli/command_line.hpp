// The program run from the command line: its words parsed elsewhere (cli_args), it checks
// them against the system, runs the routines of app/core/ and prints what they came to.
#pragma once

#include "app/cli/cli_args.hpp"

// Answers --help, --version and usage errors; chooses the service and hands --resolve and
// --download to the run over every code, --convert to the conversion of every file. Returns the exit status (app/cli/exit_status.hpp).
int command_line_start(const CliArgs& args);
