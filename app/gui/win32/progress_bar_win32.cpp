// The progress bar of the main window on Win32: a common-controls progress bar (made with
// the other controls, window_win32.cpp) and a tooltip with the count and the bytes, both
// changed on the window's thread a few times a second at most.
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "app/gui/progress_tip.hpp"
#include "app/gui/win32/paced_win32.hpp"
#include "app/gui/win32/window_thread_win32.hpp"
#include "text/wide_text_win32.hpp"

namespace {

// The bar's tooltip, made at the first value shown; the system destroys it with the main
// window, which owns it.
HWND g_tip = nullptr;  // the window's thread only
std::wstring g_tip_text;  // the text the tooltip points to

void show_tip(HWND bar, const ShownProgress& progress) {
  g_tip_text = cp936_to_wide(progress_tip(progress));
  TTTOOLINFOW tool = {};
  tool.cbSize = sizeof(tool);
  tool.hwnd = main_window_handle();
  tool.uId = reinterpret_cast<UINT_PTR>(bar);
  tool.lpszText = g_tip_text.data();
  if (!g_tip) {
    g_tip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, main_window_handle(),
                            nullptr, GetModuleHandleW(nullptr), nullptr);
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    if (g_tip) SendMessageW(g_tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    return;
  }
  SendMessageW(g_tip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

// On the window's thread: `done` of `total` (an empty bar for total 0).
void show_progress(const ShownProgress& progress) {
  HWND bar = control_window(Control::progress_bar);
  if (!bar || !main_window_handle()) return;
  SendMessageW(bar, PBM_SETRANGE32, 0, progress.total > 0 ? progress.total : 1);
  SendMessageW(bar, PBM_SETPOS, progress.total > 0 ? progress.done : 0, 0);
  show_tip(bar, progress);
}

PacedWin32<ShownProgress> g_progress(show_progress);

}  // namespace

void report_progress(int done, int total, long long bytes) {
  const ShownProgress progress{done, total, bytes};
  g_progress.update([&](ShownProgress& latest) { latest = progress; }, progress.urgent());
}
