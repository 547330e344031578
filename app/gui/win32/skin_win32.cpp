// The control skin on Win32: every standard control of the calling thread gets a frame in
// the style's colour, drawn over the control's own painting. Controls that exist are found
// through the thread's windows; a thread-wide CBT hook catches the ones created later.
#include <windows.h>
#include <commctrl.h>

#include <iterator>

#include "app/system/win32/handle_win32.hpp"
#include "app/gui/win32/skin_win32.hpp"

namespace {

constexpr UINT_PTR kSkinSubclassId = 0x534B494E;  // "SKIN"

struct SkinStyle {
  int style;
  COLORREF frame;
};
constexpr SkinStyle kStyles[] = {
    {1, RGB(123, 158, 189)},
    {2, RGB(164, 185, 127)},
    {3, RGB(198, 197, 215)},
};

// The standard controls the skin covers; labels (Static) keep their own look.
const wchar_t* const kStandardClasses[] = {
    WC_BUTTONW,      WC_EDITW,        WC_COMBOBOXW,        WC_LISTBOXW,  WC_SCROLLBARW,
    WC_TABCONTROLW,  UPDOWN_CLASSW,   PROGRESS_CLASSW,     TRACKBAR_CLASSW,
    DATETIMEPICK_CLASSW, WC_LISTVIEWW, WC_TREEVIEWW,
};

// Messages after which a control may have painted over its frame.
constexpr UINT kRepaintingMessages[] = {
    WM_PAINT,    WM_NCPAINT,   WM_ENABLE,      WM_SETFOCUS,   WM_KILLFOCUS, WM_SETTEXT,
    BM_SETSTATE, BM_SETCHECK,  BM_SETSTYLE,    WM_LBUTTONDOWN, WM_LBUTTONUP,
    WM_CAPTURECHANGED,
};

// The skin of this thread: its hook and frame colour. Present only while a style is on.
struct ThreadSkin {
  UniqueHook hook;
  COLORREF frame = 0;
};
thread_local ThreadSkin t_skin;

const SkinStyle* find_style(int style) {
  for (const SkinStyle& s : kStyles)
    if (s.style == style) return &s;
  return nullptr;
}

bool is_standard_control(HWND window) {
  wchar_t name[64] = {};
  if (GetClassNameW(window, name, static_cast<int>(std::size(name))) == 0) return false;
  for (const wchar_t* standard : kStandardClasses)
    if (lstrcmpiW(name, standard) == 0) return true;
  return false;
}

bool repaints(UINT message) {
  for (UINT m : kRepaintingMessages)
    if (m == message) return true;
  return false;
}

void draw_frame(HWND window, COLORREF colour) {
  RECT outer;
  if (!GetWindowRect(window, &outer)) return;
  OffsetRect(&outer, -outer.left, -outer.top);
  WindowDc dc(window);
  UniqueBrush brush(CreateSolidBrush(colour));
  if (dc.get() && brush) FrameRect(dc.get(), &outer, brush.get());
}

LRESULT CALLBACK skinned_control_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                      UINT_PTR, DWORD_PTR frame_colour) {
  if (message == WM_NCDESTROY) {
    RemoveWindowSubclass(window, skinned_control_proc, kSkinSubclassId);
    return DefSubclassProc(window, message, wparam, lparam);
  }
  const LRESULT result = DefSubclassProc(window, message, wparam, lparam);
  if (repaints(message)) draw_frame(window, static_cast<COLORREF>(frame_colour));
  return result;
}

void attach(HWND window) {
  if (is_standard_control(window))
    SetWindowSubclass(window, skinned_control_proc, kSkinSubclassId, t_skin.frame);
}

void detach(HWND window) {
  RemoveWindowSubclass(window, skinned_control_proc, kSkinSubclassId);
}

void redraw(HWND window) {
  RedrawWindow(window, nullptr, nullptr,
               RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// Calls `change` on every window of this thread, children included, then repaints them.
template <void (*change)(HWND)>
void change_thread_windows() {
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND top, LPARAM) -> BOOL {
        change(top);
        EnumChildWindows(
            top, [](HWND child, LPARAM) -> BOOL { change(child); return TRUE; }, 0);
        redraw(top);
        return TRUE;
      },
      0);
}

LRESULT CALLBACK skin_new_controls(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HCBT_CREATEWND) attach(reinterpret_cast<HWND>(wparam));
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

void remove_skin() {
  t_skin.hook.reset();
  change_thread_windows<detach>();
}

}  // namespace

void apply_skin(int style) {
  remove_skin();
  const SkinStyle* chosen = find_style(style);
  if (!chosen) return;
  t_skin.frame = chosen->frame;
  t_skin.hook.reset(
      SetWindowsHookExW(WH_CBT, skin_new_controls, nullptr, GetCurrentThreadId()));
  change_thread_windows<attach>();
}
