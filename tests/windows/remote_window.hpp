// Working another process's windows from outside, as a user's input would: every call is a
// window message with a bounded wait, so a hung program fails a check instead of the run.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>

namespace driver {

using std::chrono::milliseconds;

// Polls `done` every 50 ms until it holds or `limit` has passed; true when it held.
bool wait_until(const std::function<bool()>& done, milliseconds limit);

// The top-level window of process `pid` with this class (null: any) and caption.
HWND find_top_window(DWORD pid, const wchar_t* window_class, const std::wstring& caption);

// The `index`-th (from 0) child of `parent` of this class, in creation order; null if none.
HWND find_child(HWND parent, const wchar_t* window_class, int index);

std::wstring window_text(HWND window);
bool set_window_text(HWND window, const std::wstring& text);
// BM_CLICK, returning when the button's click handler has returned (or `limit` passed).
bool click(HWND button, milliseconds limit);

// The control that has the keyboard focus in the thread that owns `window`.
HWND focused_control(HWND window);
// A key pressed and released, posted to `window` as the keyboard would deliver it.
void post_key(HWND window, UINT virtual_key);

// The window's outer rectangle, and a child's rectangle in its parent's client area.
RECT outer_rect(HWND window);
RECT client_rect_in_parent(HWND child);

}  // namespace driver
