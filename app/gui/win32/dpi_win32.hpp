// The window's DPI on Win32 and lengths scaled to it. The program declares itself per-monitor
// DPI aware in its manifest: the system then leaves the scaling to it, and it lays out
// its window from geometry given at 96 DPI.
#pragma once

#include <windows.h>

inline constexpr UINT kLayoutDpi = 96;  // the DPI the layout's lengths are given at

// `length` at 96 DPI, at `dpi`; unchanged at 96 DPI.
inline int scaled(int length, UINT dpi) {
  return MulDiv(length, static_cast<int>(dpi), static_cast<int>(kLayoutDpi));
}

// The DPI of the monitor the window is on; before Windows 10 (1607), the system's DPI,
// one for every monitor. Never 0: 96 when nothing says otherwise.
UINT window_dpi(HWND window);

// The system's non-client metrics (its message font among them) at `dpi`; false when the
// system gives none.
bool message_metrics(NONCLIENTMETRICSW& metrics, UINT dpi);
