// The control skin, checked in-process: apply_control_skin on the driver's own window,
// read back from the screen.
#pragma once

#include <windows.h>

namespace driver {

// The frame colours of skin styles 1, 2 and 3.
inline constexpr COLORREF kSkinFrames[] = {RGB(123, 158, 189), RGB(164, 185, 127),
                                           RGB(198, 197, 215)};

// Applies styles 1, 3 and then 0 to a window of buttons, edit boxes and a label, and
// checks the frames each time, on controls that existed and on controls created after.
// Returns the exit status: 0 when every check passed.
int run_skin_check();

}  // namespace driver
