// Owners for Win32 handles: each releases its handle, with the call that matches how the
// handle was obtained, when it goes out of scope. Win32 code only.
#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

struct CloseHandleCall {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
struct DeleteObjectCall {
  void operator()(HGDIOBJ object) const { DeleteObject(object); }
};
struct UnhookCall {
  void operator()(HHOOK hook) const { UnhookWindowsHookEx(hook); }
};

// Kernel objects; null when the open failed (see own_file for CreateFile's failure value).
using UniqueHandle = std::unique_ptr<void, CloseHandleCall>;
using UniqueFont = std::unique_ptr<std::remove_pointer_t<HFONT>, DeleteObjectCall>;
using UniqueBrush = std::unique_ptr<std::remove_pointer_t<HBRUSH>, DeleteObjectCall>;
using UniqueHook = std::unique_ptr<std::remove_pointer_t<HHOOK>, UnhookCall>;

// CreateFile reports failure as INVALID_HANDLE_VALUE: the owner holds null then.
inline UniqueHandle own_file(HANDLE file) {
  return UniqueHandle(file == INVALID_HANDLE_VALUE ? nullptr : file);
}

// The device context of a whole window, frame included (GetWindowDC / ReleaseDC).
class WindowDc {
 public:
  explicit WindowDc(HWND window) : window_(window), dc_(GetWindowDC(window)) {}
  ~WindowDc() {
    if (dc_) ReleaseDC(window_, dc_);
  }
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  HDC get() const { return dc_; }

 private:
  HWND window_;
  HDC dc_;
};
