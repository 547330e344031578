/*
 * Gives the window's DPI and the system's non-client metrics at a chosen DPI, calling newer user32
 * entry points when the system has them and falling back to the screen's system DPI otherwise.
 */
#include "app/gui/win32/dpi_win32.hpp"

namespace {

// A user32 entry point newer than Windows 7, looked up at run time; null where absent.
template <typename Function>
Function* user32_entry(const char* name) {
  const FARPROC entry = GetProcAddress(GetModuleHandleW(L"user32.dll"), name);
  return reinterpret_cast<Function*>(reinterpret_cast<void (*)()>(entry));
}

UINT system_dpi() {
  HDC screen = GetDC(nullptr);
  // Without a screen device context, or with a non-positive reading, the layout's 96 DPI stands
  // in.
  if (!screen) return kLayoutDpi;
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : kLayoutDpi;
}

}  // namespace

UINT window_dpi(HWND window) {
  using GetDpiForWindowCall = UINT WINAPI(HWND);
  // Looked up once per process; null on systems without it.
  static auto* const get_dpi_for_window = user32_entry<GetDpiForWindowCall>("GetDpiForWindow");
  const UINT dpi = get_dpi_for_window ? get_dpi_for_window(window) : 0;
  // A zero from the call, or no call at all, falls back to the system DPI.
  return dpi ? dpi : system_dpi();
}

bool message_metrics(NONCLIENTMETRICSW& metrics, UINT dpi) {
  using ForDpiCall = BOOL WINAPI(UINT, UINT, PVOID, UINT, UINT);
  static auto* const for_dpi = user32_entry<ForDpiCall>("SystemParametersInfoForDpi");
  metrics.cbSize = sizeof(metrics);
  if (for_dpi) return for_dpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0, dpi);
  // Older systems give the metrics at the system's DPI.
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) return false;
  // Rescales only the message font: height -12 at system 96 DPI becomes MulDiv(-12, 144, 96) = -18
  // for 144 DPI.
  metrics.lfMessageFont.lfHeight =
      MulDiv(metrics.lfMessageFont.lfHeight, static_cast<int>(dpi), static_cast<int>(system_dpi()));
  return true;
}
