// Owners for Win32 handles, and writing a buffer whole to one. Each owner releases its
// handle, with the call that matches how the handle was obtained, when it goes out of
// scope. Win32 code only.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <type_traits>

struct CloseHandleCall {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
struct DeleteObjectCall {
  void operator()(HGDIOBJ object) const { DeleteObject(object); }
};
struct FindCloseCall {
  void operator()(HANDLE search) const { FindClose(search); }
};
struct UnhookCall {
  void operator()(HHOOK hook) const { UnhookWindowsHookEx(hook); }
};

// Kernel objects; null when the open failed (see own_file for CreateFile's failure value).
using UniqueHandle = std::unique_ptr<void, CloseHandleCall>;
using UniqueFont = std::unique_ptr<std::remove_pointer_t<HFONT>, DeleteObjectCall>;
using UniqueBrush = std::unique_ptr<std::remove_pointer_t<HBRUSH>, DeleteObjectCall>;
using UniqueFind = std::unique_ptr<void, FindCloseCall>;  // FindFirstFileW's search
using UniqueHook = std::unique_ptr<std::remove_pointer_t<HHOOK>, UnhookCall>;

// CreateFile reports failure as INVALID_HANDLE_VALUE: the owner holds null then.
inline UniqueHandle own_file(HANDLE file) {
  return UniqueHandle(file == INVALID_HANDLE_VALUE ? nullptr : file);
}

// Writes all `size` bytes to a file or a pipe, at most 1 GiB a call (WriteFile takes a
// DWORD); false when a write fails or writes nothing.
inline bool write_all(HANDLE handle, const char* data, std::size_t size) {
  while (size > 0) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, std::size_t{1} << 30));
    DWORD written = 0;
    if (!WriteFile(handle, data, chunk, &written, nullptr) || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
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
