// The command line's back end of the window operations: no window at all. The controls'
// texts live in memory (编辑框2 holds the code, 编辑框1 the segment list), a message box
// keeps its message for the caller, and a download's progress goes to standard error:
// redrawn in place on a terminal, one plain line per finished sound otherwise, nothing
// when quiet. Status texts and enabled states are kept but not shown.
#pragma once

#include <string>

#include "app/window_back_end.hpp"

namespace console_window {

// Before the back end is used: whether to show progress at all.
void set_quiet(bool quiet);

// A new sound: forgets the last message, names the file the progress lines show (UTF-8)
// and starts the clock of its progress.
void start_sound(const std::string& file_name);

// The message of the last message box since start_sound; empty when none was shown.
Text last_message();

}  // namespace console_window
