// The control skin on Win32, behind the window operation apply_control_skin. Win32 only.
#pragma once

// Style 1, 2 or 3 skins every standard control of the calling thread, now and later;
// any other number removes the skin.
void apply_skin(int style);
