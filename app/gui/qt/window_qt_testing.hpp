// What the tests of the Qt back end may ask it beyond app/gui/window.hpp.
#pragma once

// How many progress values the progress bar has shown since the program started: each one
// a repaint, so a bound on them shows the pacing.
int progress_updates_shown_for_testing();
