/*
 * Drives another process's windows from outside. Finders walk the window list and return null when
 * nothing matches. The other helpers send messages through SendMessageTimeoutW or post them.
 * wait_until is the polling loop that checks use while the other program catches up.
 */
#include "tests/windows/remote_window.hpp"

#include <thread>

namespace driver {

namespace {

constexpr UINT kMessageLimitMs = 10000;

// Returns the message's reply, or 0 when the wait ran out. `answered` tells a real 0 reply apart
// from no reply at all.
LRESULT send(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT limit_ms,
             bool* answered = nullptr) {
  DWORD_PTR result = 0;
  const LRESULT ok = SendMessageTimeoutW(window, message, wparam, lparam, SMTO_NORMAL,
                                         limit_ms, &result);
  if (answered) *answered = ok != 0;
  return static_cast<LRESULT>(result);
}

}  // namespace

bool wait_until(const std::function<bool()>& done, milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(milliseconds(50));
  }
}

HWND find_top_window(DWORD pid, const wchar_t* window_class, const std::wstring& caption) {
  HWND window = nullptr;
  // Each call starts after the previous match, so windows with the same class and caption that
  // belong to other processes are skipped.
  while ((window = FindWindowExW(nullptr, window, window_class, caption.c_str())) != nullptr) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == pid) return window;
  }
  return nullptr;
}

HWND find_child(HWND parent, const wchar_t* window_class, int index) {
  HWND child = nullptr;
  // An index of 2 takes three calls, each starting after the child found last.
  for (int i = 0; i <= index; ++i) {
    child = FindWindowExW(parent, child, window_class, nullptr);
    if (!child) return nullptr;
  }
  return child;
}

std::wstring window_text(HWND window) {
  const auto length = send(window, WM_GETTEXTLENGTH, 0, 0, kMessageLimitMs);
  // One more character leaves room for the terminator WM_GETTEXT writes. The reply counts the
  // characters copied without it, and the resize trims to that count.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const auto copied = send(window, WM_GETTEXT, text.size(),
                           reinterpret_cast<LPARAM>(text.data()), kMessageLimitMs);
  text.resize(static_cast<std::size_t>(copied));
  return text;
}

bool set_window_text(HWND window, const std::wstring& text) {
  return send(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), kMessageLimitMs) ==
         TRUE;
}

bool click(HWND button, milliseconds limit) {
  bool answered = false;
  send(button, BM_CLICK, 0, 0, static_cast<UINT>(limit.count()), &answered);
  return answered;
}

HWND focused_control(HWND window) {
  GUITHREADINFO info = {};
  info.cbSize = sizeof(info);
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) return nullptr;
  return info.hwndFocus;
}

void post_key(HWND window, UINT virtual_key) {
  // The scan code goes in bits 16-23 and a repeat count of 1 in the low bits. The key-up also sets
  // bit 30, previous state down, and bit 31, key being released.
  const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(virtual_key, MAPVK_VK_TO_VSC)) << 16;
  PostMessageW(window, WM_KEYDOWN, virtual_key, scan | 1);
  PostMessageW(window, WM_KEYUP, virtual_key, scan | 1 | (LPARAM{1} << 30) | (LPARAM{1} << 31));
}

RECT outer_rect(HWND window) {
  RECT rect = {};
  GetWindowRect(window, &rect);
  return rect;
}

RECT client_rect_in_parent(HWND child) {
  RECT rect = outer_rect(child);
  // The rectangle is treated as two points, its top-left and bottom-right corners, converted from
  // screen coordinates to the parent's client coordinates.
  MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

}  // namespace driver
