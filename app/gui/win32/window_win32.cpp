// The window operations on Win32. Texts cross the edge as UTF-16 through the
// W entry points, converted from code page 936, whatever the system's ANSI code page.
// The control operations run on the window's thread: a call from another thread is sent
// there and returns once it has taken effect, as SendMessage does.
#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

#include "app/gui/main_window_layout.hpp"
#include "app/gui/win32/dpi_win32.hpp"
#include "app/gui/win32/skin_win32.hpp"
#include "app/gui/win32/window_thread_win32.hpp"
#include "app/system/win32/handle_win32.hpp"
#include "text/wide_text_win32.hpp"

namespace {

constexpr wchar_t kClassName[] = L"TavroDownloaderMainWindow";
// Fixed single border, caption, system menu and minimize box; no maximize, no sizing.
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr WORD kIconResource = 1;  // the ICON of tavro-dl.rc
constexpr int kFirstControlId = 100;  // clear of IDOK and IDCANCEL, which Enter and Esc send
constexpr int kControlCount = static_cast<int>(std::size(kMainWindowControls));

// Runs the routine in wparam with lparam on the window's thread (sent or posted).
constexpr UINT kRunOnWindowThread = WM_APP + 1;

struct NativeControl {
  const wchar_t* window_class;
  DWORD style;
  DWORD ex_style;
};

NativeControl native_control(ControlKind kind) {
  constexpr DWORD child = WS_CHILD | WS_VISIBLE;
  constexpr DWORD edit = child | WS_TABSTOP | ES_LEFT;
  switch (kind) {
    case ControlKind::multi_line_edit:
      return {L"EDIT", edit | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | WS_VSCROLL,
              WS_EX_CLIENTEDGE};
    case ControlKind::single_line_edit:
      return {L"EDIT", edit | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE};
    case ControlKind::push_button:
      return {L"BUTTON", child | WS_TABSTOP | BS_PUSHBUTTON, 0};
    case ControlKind::progress_bar:
      return {PROGRESS_CLASSW, child, 0};
    case ControlKind::label:
      break;
  }
  return {L"STATIC", child | SS_LEFT, 0};
}

// The main window. Plain handles only: a worker may still read them while the process
// ends, so nothing here has a destructor.
struct MainWindow {
  std::atomic<HWND> window = nullptr;  // null again once destroyed
  HWND controls[kControlCount] = {};
  HWND focus = nullptr;  // the control to give the focus back to on activation
  WindowEvents events;
};
MainWindow g_main;
UniqueFont g_font;  // lives from the window's creation to its destruction

// ---- the window's thread --------------------------------------------------------------

// Runs `work` on the window's thread and returns when it is done; does nothing once the
// window is gone (a worker still running while the program closes).
template <typename Work>
void on_window_thread(const Work& work) {
  if (!g_main.window) return;
  auto run = [](LPARAM callable) { (*reinterpret_cast<const Work*>(callable))(); };
  SendMessageW(g_main.window, kRunOnWindowThread, reinterpret_cast<WPARAM>(+run),
               reinterpret_cast<LPARAM>(&work));
}

void on_command(int id, int notification) {
  if (notification != BN_CLICKED) return;
  const int index = id - kFirstControlId;
  if (index < 0 || index >= kControlCount) return;  // IDOK, IDCANCEL: nothing to do
  const Control control = kMainWindowControls[index].control;
  if (control == Control::get_links_button && g_main.events.get_links_clicked) g_main.events.get_links_clicked();
  if (control == Control::download_button && g_main.events.download_clicked) g_main.events.download_clicked();
}

// Keeps the keyboard focus on the control that had it when the window was last active.
// False when there is no such control: the system's own handling applies then.
bool on_activate(bool active) {
  if (!active) {
    g_main.focus = GetFocus();
    return true;
  }
  if (!g_main.focus || !IsChild(g_main.window, g_main.focus)) return false;
  SetFocus(g_main.focus);
  return true;
}

// A multi-line edit box asks its parent to move the focus when Tab is pressed in it, as it
// does in a dialog: wparam says backwards, or with lparam set, wparam is the control.
void on_next_control(WPARAM wparam, LPARAM lparam) {
  HWND next = LOWORD(lparam) ? reinterpret_cast<HWND>(wparam)
                             : GetNextDlgTabItem(g_main.window, GetFocus(), wparam != 0);
  if (!next) return;
  SetFocus(next);
  if (SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
    SendMessageW(next, EM_SETSEL, 0, -1);
}

void on_dpi_changed(UINT dpi, const RECT& suggested);  // with the window's creation, below

// The message the taskbar sends once it has made the window's button; 0 if none.
UINT taskbar_button_message() {
  static const UINT message = RegisterWindowMessageW(L"TaskbarButtonCreated");
  return message;
}

LRESULT CALLBACK main_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != 0 && message == taskbar_button_message()) {
    taskbar_button_created();
    return 0;
  }
  switch (message) {
    case kRunOnWindowThread:
      reinterpret_cast<void (*)(LPARAM)>(wparam)(lparam);
      return 0;
    case WM_COMMAND:
      on_command(LOWORD(wparam), HIWORD(wparam));
      return 0;
    case WM_NEXTDLGCTL:
      on_next_control(wparam, lparam);
      return 0;
    case WM_ACTIVATE:
      if (on_activate(LOWORD(wparam) != WA_INACTIVE)) return 0;
      break;
    case WM_DPICHANGED:
      on_dpi_changed(HIWORD(wparam), *reinterpret_cast<const RECT*>(lparam));
      return 0;
    case WM_DESTROY:
      g_main.window = nullptr;
      taskbar_release();
      PostQuitMessage(0);
      return 0;
    case WM_NCDESTROY:
      g_font.reset();  // the controls are gone by now
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// Esc has no use here, and a multi-line edit box would close its parent on it.
bool is_escape_key(const MSG& message) {
  return (message.message == WM_KEYDOWN || message.message == WM_KEYUP ||
          message.message == WM_CHAR) &&
         (message.wParam == VK_ESCAPE);
}

// ---- creation -------------------------------------------------------------------------

HICON load_icon(int size_metric) {
  // LR_SHARED: the system owns the icon and frees it with the module.
  return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr),
                                       MAKEINTRESOURCEW(kIconResource), IMAGE_ICON,
                                       GetSystemMetrics(size_metric),
                                       GetSystemMetrics(size_metric), LR_SHARED));
}

bool register_window_class() {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = main_window_proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hIcon = load_icon(SM_CXICON);
  wc.hIconSm = load_icon(SM_CXSMICON);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kClassName;
  return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// The window's outer size, centred on the primary screen, at `dpi`.
void place_main_window(UINT dpi) {
  const int width = scaled(kMainWindowWidth, dpi);
  const int height = scaled(kMainWindowHeight, dpi);
  SetWindowPos(g_main.window, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

// Made at the 96-DPI size, and placed at the window's own DPI once it has one.
HWND create_main_window() {
  return CreateWindowExW(0, kClassName, cp936_to_wide(kMainWindowCaption).c_str(), kWindowStyle,
                         0, 0, kMainWindowWidth, kMainWindowHeight, nullptr, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

// The system's message font at `dpi`, which carries the locale's script.
UniqueFont create_message_font(UINT dpi) {
  NONCLIENTMETRICSW metrics = {};
  metrics.cbSize = sizeof(metrics);
  if (!message_metrics(metrics, dpi)) return nullptr;
  return UniqueFont(CreateFontIndirectW(&metrics.lfMessageFont));
}

// Each control where the layout puts it, scaled to `dpi`.
void place_controls(UINT dpi) {
  for (int i = 0; i < kControlCount; ++i) {
    const ControlLayout& c = kMainWindowControls[i];
    SetWindowPos(g_main.controls[i], nullptr, scaled(c.left, dpi), scaled(c.top, dpi),
                 scaled(c.width, dpi), scaled(c.height, dpi), SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

// Gives every control the message font at `dpi`; the previous font goes once unused.
void set_controls_font(UINT dpi) {
  UniqueFont font = create_message_font(dpi);
  if (!font) return;  // the controls keep the font they have
  for (HWND control : g_main.controls)
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), TRUE);
  g_font = std::move(font);
}

void create_controls() {
  const INITCOMMONCONTROLSEX classes = {sizeof(classes), ICC_PROGRESS_CLASS | ICC_BAR_CLASSES};
  InitCommonControlsEx(&classes);  // the progress bar and its tooltip
  for (int i = 0; i < kControlCount; ++i) {
    const ControlLayout& c = kMainWindowControls[i];
    const NativeControl n = native_control(c.kind);
    HWND control = CreateWindowExW(
        n.ex_style, n.window_class, cp936_to_wide(c.initial_text).c_str(), n.style, c.left, c.top,
        c.width, c.height, g_main.window,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstControlId + i)),
        GetModuleHandleW(nullptr), nullptr);
    g_main.controls[i] = control;
    // No limit below the system's maximum.
    if (n.window_class == std::wstring_view(L"EDIT")) SendMessageW(control, EM_SETLIMITTEXT, 0, 0);
  }
  g_main.focus = control_window(Control::code_box);
}

// The window, its controls and their font at `dpi`: the layout's geometry scaled.
void lay_out(UINT dpi) {
  place_main_window(dpi);
  place_controls(dpi);
  set_controls_font(dpi);
}

// Moved to a monitor of another DPI, or that monitor's scale changed: the system suggests
// the new outer rectangle, and the controls and their font follow.
void on_dpi_changed(UINT dpi, const RECT& suggested) {
  SetWindowPos(g_main.window, nullptr, suggested.left, suggested.top,
               suggested.right - suggested.left, suggested.bottom - suggested.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  place_controls(dpi);
  set_controls_font(dpi);
}

}  // namespace

// ---- what the back end's files share (window_thread_win32.hpp) -------------------------

HWND main_window_handle() { return g_main.window; }

HWND control_window(Control control) {
  for (int i = 0; i < kControlCount; ++i)
    if (kMainWindowControls[i].control == control) return g_main.controls[i];
  return nullptr;
}

bool post_to_window_thread(void (*routine)(LPARAM), LPARAM argument) {
  HWND window = g_main.window;
  return window && PostMessageW(window, kRunOnWindowThread, reinterpret_cast<WPARAM>(routine),
                                argument);
}

// ---- the window operations of app/gui/window.hpp ------------------------------------

void load_main_window(const WindowEvents& events) {
  g_main.events = events;
  if (!register_window_class()) return;
  g_main.window = create_main_window();
  if (!g_main.window) return;
  create_controls();
  lay_out(window_dpi(g_main.window));
  if (events.created) events.created();
  ShowWindow(g_main.window, SW_SHOW);
  UpdateWindow(g_main.window);
  SetFocus(g_main.focus);
}

bool display_available() { return true; }  // a Windows session always has its desktop

void run_message_loop() {
  if (!g_main.window) return;  // no window was made: nothing could ever end the loop
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (is_escape_key(message)) continue;
    // Tab and Shift+Tab between the edit boxes and buttons; Enter in 编辑框1 is its own.
    if (g_main.window && IsDialogMessageW(g_main.window, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void set_control_text(Control control, const Text& text) {
  const std::wstring wide = cp936_to_wide(text);
  on_window_thread([&] { SetWindowTextW(control_window(control), wide.c_str()); });
}

Text get_control_text(Control control) {
  std::wstring wide;
  on_window_thread([&] {
    HWND window = control_window(control);
    wide.resize(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1);
    wide.resize(GetWindowTextW(window, wide.data(), static_cast<int>(wide.size())));
  });
  return wide_to_cp936(wide);
}

void set_control_disabled(Control control, bool disabled) {
  on_window_thread([&] { EnableWindow(control_window(control), !disabled); });
}

void append_edit_text(Control control, const Text& text) {
  const std::wstring wide = cp936_to_wide(text);
  on_window_thread([&] {
    HWND edit = control_window(control);
    const LPARAM end = GetWindowTextLengthW(edit);
    SendMessageW(edit, EM_SETSEL, end, end);
    SendMessageW(edit, EM_SCROLLCARET, 0, 0);
    SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(wide.c_str()));
  });
}

void message_box(const Text& message, int style, const Text& caption) {
  UINT flags = static_cast<UINT>(style);
  if (!(flags & MB_SYSTEMMODAL)) flags |= MB_TASKMODAL;
  MessageBoxW(nullptr, cp936_to_wide(message).c_str(), cp936_to_wide(caption).c_str(), flags);
}

NativeWindow window_handle(Window) { return reinterpret_cast<NativeWindow>(g_main.window.load()); }

void set_window_alpha(NativeWindow window, int alpha) {
  if (alpha < 0 || alpha > 255) alpha = 255;
  HWND hwnd = reinterpret_cast<HWND>(window);
  SetWindowLongPtrW(hwnd, GWL_EXSTYLE, WS_EX_LAYERED);
  SetLayeredWindowAttributes(hwnd, 0, static_cast<BYTE>(alpha), LWA_ALPHA);
}

void apply_control_skin(int style) { apply_skin(style); }

