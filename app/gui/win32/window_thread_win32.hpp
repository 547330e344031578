// What the Win32 back end's files share about the main window (window_win32.cpp): its
// handle, its controls, and work posted to its thread.
#pragma once

#include <windows.h>

#include "app/gui/window.hpp"

// The main window; null before it is made and once it is destroyed.
HWND main_window_handle();
// The control's window; null before the main window is made.
HWND control_window(Control control);
// Runs routine(argument) on the window's thread later and returns at once; false when the
// window is gone (the routine never runs then).
bool post_to_window_thread(void (*routine)(LPARAM), LPARAM argument);

// Told by the window's procedure on its thread: the taskbar has made the window's button
// (again, after the shell restarted), and the window is being destroyed
// (taskbar_win32.cpp).
void taskbar_button_created();
void taskbar_release();
