// The taskbar progress where the platform offers none: nothing to tell.
#include "app/gui/taskbar.hpp"

void prepare_taskbar() {}

void taskbar_progress(int, int) {}

void taskbar_state(TaskbarState) {}
