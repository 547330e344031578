/*
 * Builds its own top-level window holding a button, an edit box with a client edge and a static
 * label, lets them paint, and samples the pixel at the middle of each control's top edge as its
 * unskinned look. It then applies skin styles 1 and 3, adding a new button under each, and checks
 * that every button and edit box shows that style's frame colour while the label keeps its own.
 * Style 0 must then bring back the first colours and leave a button made afterwards unframed. Each
 * change is followed by pump so that the controls repaint before the screen is read, and failures
 * decides the exit status.
 */
#include "tests/windows/skin_check.hpp"

#include <string>
#include <vector>

#include "app/gui/window.hpp"
#include "tests/windows/remote_window.hpp"
#include "tests/windows/report.hpp"
#include "tests/windows/screen.hpp"

namespace driver {

namespace {

constexpr wchar_t kClassName[] = L"TavroSkinCheck";

// Runs this thread's messages for `ms` milliseconds, so that its windows paint.
void pump(DWORD ms) {
  const ULONGLONG end = GetTickCount64() + ms;
  MSG message;
  while (GetTickCount64() < end) {
    // PeekMessageW with PM_REMOVE also hands out WM_PAINT for windows with an invalid region, so
    // dispatching here is what paints the controls.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    Sleep(10);
  }
}

// A top-level window of this thread, destroyed when it goes.
class OwnWindow {
 public:
  OwnWindow() {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    // A system colour index plus one is the Win32 way to use that colour as the class background
    // brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kClassName;
    RegisterClassW(&wc);
    // The window is visible from the start, because the checks read its pixels from the screen
    // rather than from the window.
    window_ = CreateWindowExW(0, kClassName, L"skin check", WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE,
                              40, 40, 520, 200, nullptr, nullptr, wc.hInstance, nullptr);
  }
  ~OwnWindow() {
    if (window_) DestroyWindow(window_);
  }
  OwnWindow(const OwnWindow&) = delete;
  OwnWindow& operator=(const OwnWindow&) = delete;
  HWND get() const { return window_; }

  // Every child is 100 by 24 pixels. ex_style lets the edit box take WS_EX_CLIENTEDGE.
  HWND add(const wchar_t* window_class, int left, int top, DWORD ex_style = 0) {
    return CreateWindowExW(ex_style, window_class, L"text", WS_CHILD | WS_VISIBLE, left, top, 100,
                           24, window_, nullptr, GetModuleHandleW(nullptr), nullptr);
  }

 private:
  HWND window_ = nullptr;
};

// Samples the centre of the top edge of the outer rectangle, where the frame is drawn; for left 10
// and right 110 that is x 60.
COLORREF frame_pixel(HWND control) {
  const RECT r = outer_rect(control);
  return screen_pixel({(r.left + r.right) / 2, r.top});
}

std::wstring rgb(COLORREF colour) {
  return number(GetRValue(colour)) + L"," + number(GetGValue(colour)) + L"," +
         number(GetBValue(colour));
}

bool is_skin_colour(COLORREF colour) {
  for (COLORREF frame : kSkinFrames)
    if (frame == colour) return true;
  return false;
}

struct Skinned {
  const wchar_t* what;
  HWND control;
};

// Makes one check per control, so each wrongly framed control is reported on its own with its
// actual colour.
void check_frames(const std::vector<Skinned>& controls, COLORREF wanted, const std::wstring& when) {
  for (const Skinned& c : controls) {
    const COLORREF actual = frame_pixel(c.control);
    check(actual == wanted, when + L": " + c.what + L" framed in " + rgb(actual) + L", wanted " +
                                rgb(wanted));
  }
}

}  // namespace

int run_skin_check() {
  OwnWindow window;
  // Without the window no control can be added, so the run stops here with status 1.
  if (!check(window.get() != nullptr, L"own window created")) return 1;
  const HWND button = window.add(L"Button", 10, 10);
  const HWND edit = window.add(L"Edit", 130, 10, WS_EX_CLIENTEDGE);
  const HWND label = window.add(L"Static", 250, 10);
  pump(400);
  const COLORREF own_button = frame_pixel(button);
  const COLORREF own_edit = frame_pixel(edit);
  const COLORREF own_label = frame_pixel(label);
  // The label's colour is not tested against the skin colours here; it is kept only to be compared
  // with later.
  check(!is_skin_colour(own_button) && !is_skin_colour(own_edit),
        L"unskinned controls show their own look: " + rgb(own_button) + L" and " + rgb(own_edit));

  // Controls that existed before a style is applied must take on its frame too, so they start the
  // list that each style adds to.
  std::vector<Skinned> skinned = {{L"button made before", button}, {L"edit box made before", edit}};
  int left = 10;
  // kSkinFrames[style - 1] picks index 0 for style 1 and index 2 for style 3. Each new button sits
  // 120 pixels further right: 10, then 130, then 250 for the one made after style 0.
  for (const int style : {1, 3}) {
    apply_control_skin(style);
    skinned.push_back({style == 1 ? L"button made under style 1" : L"button made under style 3",
                       window.add(L"Button", left, 60)});
    left += 120;
    pump(400);
    const COLORREF wanted = kSkinFrames[style - 1];
    check_frames(skinned, wanted, L"style " + number(style));
    check(frame_pixel(label) == own_label, L"style " + number(style) + L": the label keeps its look");
  }

  apply_control_skin(0);
  const HWND after = window.add(L"Button", left, 60);
  pump(400);
  check(frame_pixel(button) == own_button && frame_pixel(edit) == own_edit,
        L"style 0: the controls' own look is back: " + rgb(frame_pixel(button)) + L" and " +
            rgb(frame_pixel(edit)));
  // Controls made under a style need not match the first colours; they must only show no skin
  // frame.
  for (const Skinned& c : skinned)
    check(!is_skin_colour(frame_pixel(c.control)),
          std::wstring(L"style 0: ") + c.what + L" unframed");
  check(frame_pixel(after) == own_button, L"style 0: a button made after is not skinned");
  return failures() ? 1 : 0;
}

}  // namespace driver
