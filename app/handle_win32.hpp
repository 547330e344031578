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

// A device context got with GetDC or GetWindowDC, given back with ReleaseDC. A null
// window stands for the whole screen.
class ReleasedDc {
 public:
  ReleasedDc(HWND window, HDC dc) : window_(window), dc_(dc) {}
  ~ReleasedDc() {
    if (dc_) ReleaseDC(window_, dc_);
  }
  ReleasedDc(const ReleasedDc&) = delete;
  ReleasedDc& operator=(const ReleasedDc&) = delete;
  HDC get() const { return dc_; }

 private:
  HWND window_;
  HDC dc_;
};

// The device context of a whole window, frame included.
class WindowDc : public ReleasedDc {
 public:
  explicit WindowDc(HWND window) : ReleasedDc(window, GetWindowDC(window)) {}
};

// The device context of the whole screen.
class ScreenDc : public ReleasedDc {
 public:
  ScreenDc() : ReleasedDc(nullptr, GetDC(nullptr)) {}
};
