// driver.exe: works tavro-dl.exe from outside, as a user would, and checks what its window
// shows and what it saves.
//
//   driver.exe window PROGRAM
//   driver.exe window-dpi PROGRAM DPI   (its size, places and text at the system's DPI)
//   driver.exe skin              (the control skin, applied to the driver's own window)
//   driver.exe dpi-change        (a main window of the driver's own, moved to 144 DPI)
//   driver.exe resolve PROGRAM BASE CODE
//   driver.exe download PROGRAM BASE FIXTURE CHECK [SCREENSHOT.bmp]
//   driver.exe download-running PROGRAM BASE FIXTURE CHECK   (PROGRAM started already)
//   driver.exe close-while-downloading PROGRAM BASE CODE
//   driver.exe request-lines PROGRAM BASE   (the codes of tests/support/request_lines.hpp)
//   driver.exe empty-list PROGRAM  (按钮2 with nothing listed, over an earlier file and without)
//   driver.exe hold-desktop      (keeps Wine's desktop up until ended, half an hour at most)
//
// PROGRAM: tavro-dl.exe, alone in its directory (but for an earlier download where the
// check says so), which lies two levels below directories that hold nothing else. BASE:
// the service base the program was built with, such as "http://127.0.0.1:18431". FIXTURE: the file of the service's real sound. CHECK: a
// download of kDownloads by its name.
// The window checks first make sure of the display they measure against: the system's DPI
// the one they measure at, and Wine's screen the size in TAVRO_SCREEN_SIZE (WIDTHxHEIGHT, set
// by scripts/wine-session.sh); after a failure they print the DPI, the screen and the
// message font Wine reported.
// Prints one line per check; exits 0 when all passed, 1 when any failed, 2 on bad usage.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/gui/window.hpp"
#include "app/system/win32/handle_win32.hpp"
#include "tests/support/patience.hpp"
#include "tests/support/request_lines.hpp"
#include "tests/windows/display_facts.hpp"
#include "tests/windows/files.hpp"
#include "tests/windows/icon_resource.hpp"
#include "tests/windows/remote_window.hpp"
#include "tests/windows/report.hpp"
#include "tests/windows/screen.hpp"
#include "tests/windows/skin_check.hpp"
#include "web/web_request.hpp"

namespace {

using driver::check;
using driver::check_text;
using driver::milliseconds;
using driver::number;
using driver::print;
using std::chrono::seconds;

// What the program shows.
const std::wstring kCaption = L"Tavro音乐下载 1.0 本软件由Quenrid编写";
const std::wstring kCodePrompt = L"请输入编码：";
const std::wstring kGetLinksButton = L"获取载链接";
const std::wstring kDownloadButton = L"下载";
const std::wstring kLinksDone = L"下载链接获取完成！！";
const std::wstring kDownloading = L"正在下载........，请稍后！！";
const std::wstring kNoticeCaption = L"温馨提示！！！";
const std::wstring kDownloadDone = L"下载完成！！！";
const std::wstring kOneSegmentFailed = L"下载完成，但有1个片段下载失败！！！";
const std::wstring kNothingSaved = L"下载失败，未保存文件！！！";
const std::wstring kSaveFailed = L"保存文件失败！！！";

constexpr int kOuterWidth = 742;
constexpr int kOuterHeight = 272;
constexpr BYTE kAlpha = 240;
constexpr int kFixtureSegments = 6;  // the sample service cuts its real sound in six
constexpr std::size_t kTsPacket = 188;

// ---- the program under test ---------------------------------------------------------------

struct Controls {
  HWND edit1, edit2, button1, button2, label1, label2, progress;
};

Controls controls_of(HWND window) {
  using driver::find_child;
  return {find_child(window, L"Edit", 0),   find_child(window, L"Edit", 1),
          find_child(window, L"Button", 0), find_child(window, L"Button", 1),
          find_child(window, L"Static", 0), find_child(window, L"Static", 1),
          find_child(window, PROGRESS_CLASSW, 0)};
}

// tavro-dl.exe started from its own directory, or already started from there by the
// caller (Wine's CreateProcessW refuses a path past 260 characters, its command line
// does not); ended by force if a check left it running.
class Program {
 public:
  enum class Start { here, already_running };

  Program(const std::wstring& path, Start start = Start::here) : path_(path) {
    if (start == Start::here ? !start_process() : !attach_process()) return;
    // Shown, and so complete: the window appears only once its controls exist.
    driver::wait_until(
        [&] {
          window_ = driver::find_top_window(pid_, nullptr, kCaption);
          return window_ && IsWindowVisible(window_);
        },
        test_support::kPatience);
    if (!window_) print(L"no window; the program is " + std::wstring(running() ? L"running" : L"gone"));
    WaitForInputIdle(process_.get(), 10000);
  }
  ~Program() {
    if (process_ && running()) TerminateProcess(process_.get(), 99);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  HWND window() const { return window_; }
  DWORD pid() const { return pid_; }
  const std::wstring& path() const { return path_; }
  Controls controls() const { return controls_of(window_); }
  bool running() const { return WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT; }

  // Closes the main window as its close button does; the exit status, or nullopt when the
  // process is still there after `limit`.
  std::optional<DWORD> close(milliseconds limit) {
    PostMessageW(window_, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process_.get(), static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0)
      return std::nullopt;
    DWORD status = 0;
    GetExitCodeProcess(process_.get(), &status);
    return status;
  }

 private:
  bool start_process() {
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    std::wstring command = L"\"" + path_ + L"\"";
    if (!CreateProcessW(path_.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        driver::parent_directory(path_).c_str(), &startup, &info)) {
      print(L"cannot start " + path_ + L": error " + std::to_wstring(GetLastError()));
      return false;
    }
    process_.reset(info.hProcess);
    CloseHandle(info.hThread);
    pid_ = info.dwProcessId;
    return true;
  }

  // The process whose main window appears, whichever it is: only one runs at a time.
  bool attach_process() {
    HWND window = nullptr;
    driver::wait_until([&] { return (window = FindWindowW(nullptr, kCaption.c_str())); },
                       test_support::kPatience);
    if (window) GetWindowThreadProcessId(window, &pid_);
    if (pid_)
      process_.reset(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE,
                                 FALSE, pid_));
    if (!process_) print(L"no running program to attach to");
    return process_ != nullptr;
  }

  std::wstring path_;
  UniqueHandle process_;
  DWORD pid_ = 0;
  HWND window_ = nullptr;
};

bool all_inputs(const Controls& c, bool enabled) {
  for (HWND control : {c.edit1, c.edit2, c.button1, c.button2})
    if ((IsWindowEnabled(control) != FALSE) != enabled) return false;
  return true;
}

void check_closes_cleanly(Program& program) {
  const std::optional<DWORD> status = program.close(test_support::kPatience);
  check(status.has_value(), L"closing the window ends the process");
  if (status) check(*status == 0, L"exit status " + number(*status));
}

// ---- the window -----------------------------------------------------------------------------

// A length of the window's 96-DPI geometry at `dpi`: scaled, rounded to the nearest pixel.
int at_dpi(int length, int dpi) { return MulDiv(length, dpi, 96); }

void check_frame(HWND window, int dpi) {
  const RECT outer = driver::outer_rect(window);
  const int width = outer.right - outer.left;
  const int height = outer.bottom - outer.top;
  const int wanted_width = at_dpi(kOuterWidth, dpi);
  const int wanted_height = at_dpi(kOuterHeight, dpi);
  check(width == wanted_width && height == wanted_height,
        L"outer size " + number(width) + L" x " + number(height) + L", wanted " +
            number(wanted_width) + L" x " + number(wanted_height));
  const int left = (GetSystemMetrics(SM_CXSCREEN) - wanted_width) / 2;
  const int top = (GetSystemMetrics(SM_CYSCREEN) - wanted_height) / 2;
  check(outer.left == left && outer.top == top,
        L"centred: at " + number(outer.left) + L"," + number(outer.top) + L", wanted " +
            number(left) + L"," + number(top));

  const LONG style = GetWindowLongW(window, GWL_STYLE);
  check((style & WS_CAPTION) == WS_CAPTION && (style & WS_SYSMENU) && (style & WS_MINIMIZEBOX),
        L"caption, system menu and minimize box");
  check(!(style & WS_THICKFRAME) && !(style & WS_MAXIMIZEBOX),
        L"no sizing border and no maximize box");
  check((GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_LAYERED) != 0, L"layered window");
  COLORREF key = 0;
  BYTE alpha = 0;
  DWORD flags = 0;
  const bool read = GetLayeredWindowAttributes(window, &key, &alpha, &flags);
  check(read && alpha == kAlpha && flags == LWA_ALPHA,
        L"constant alpha " + number(alpha) + L", flags " + number(flags));
}

struct ExpectedControl {
  const wchar_t* name;
  HWND Controls::*window;
  RECT place;  // in the client area
  bool tab_stop;
};

RECT at_dpi(const RECT& r, int dpi) {
  return {at_dpi(r.left, dpi), at_dpi(r.top, dpi), at_dpi(r.right, dpi), at_dpi(r.bottom, dpi)};
}

// The places of the controls at 96 DPI, scaled to `dpi`.
void check_controls(const Controls& c, int dpi) {
  const ExpectedControl expected[] = {
      {L"编辑框1", &Controls::edit1, {8, 8, 728, 192}, true},
      {L"标签1", &Controls::label1, {22, 207, 94, 231}, false},
      {L"编辑框2", &Controls::edit2, {96, 206, 200, 232}, true},
      {L"按钮1", &Controls::button1, {210, 206, 338, 230}, true},
      {L"按钮2", &Controls::button2, {346, 206, 474, 230}, true},
      {L"标签2", &Controls::label2, {491, 209, 715, 225}, false},
      {L"进度条1", &Controls::progress, {8, 196, 728, 202}, false},
  };
  for (const ExpectedControl& e : expected) {
    HWND control = c.*e.window;
    if (!check(control != nullptr, std::wstring(e.name) + L" found")) continue;
    const RECT r = driver::client_rect_in_parent(control);
    const RECT place = at_dpi(e.place, dpi);
    check(EqualRect(&r, &place),
          std::wstring(e.name) + L" at " + number(r.left) + L"," + number(r.top) + L" size " +
              number(r.right - r.left) + L" x " + number(r.bottom - r.top));
    const LONG style = GetWindowLongW(control, GWL_STYLE);
    check(((style & WS_TABSTOP) != 0) == e.tab_stop,
          std::wstring(e.name) + (e.tab_stop ? L" takes" : L" does not take") + L" the focus");
    check(IsWindowVisible(control) && IsWindowEnabled(control),
          std::wstring(e.name) + L" visible and enabled");
  }
  if (c.progress) {
    const RECT bar = driver::client_rect_in_parent(c.progress);
    RECT client = {};
    GetClientRect(GetParent(c.progress), &client);
    RECT inside = {};
    check(IntersectRect(&inside, &bar, &client) && EqualRect(&inside, &bar),
          L"进度条1 inside the client area of " + number(client.right) + L" x " +
              number(client.bottom));
  }
  if (!c.edit1 || !c.edit2) return;
  const LONG edit1 = GetWindowLongW(c.edit1, GWL_STYLE);
  const LONG multi = ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | WS_VSCROLL;
  check((edit1 & multi) == multi && !(edit1 & (ES_AUTOHSCROLL | WS_HSCROLL | ES_READONLY)),
        L"编辑框1: multi-line, Enter, vertical scrolling, wrapped lines");
  const LONG edit2 = GetWindowLongW(c.edit2, GWL_STYLE);
  check((edit2 & ES_AUTOHSCROLL) && !(edit2 & (ES_MULTILINE | ES_READONLY | ES_PASSWORD)),
        L"编辑框2: single line, horizontal scrolling");
  check((GetWindowLongW(c.edit1, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) &&
            (GetWindowLongW(c.edit2, GWL_EXSTYLE) & WS_EX_CLIENTEDGE),
        L"edit boxes with a sunken edge");

  check_text(driver::window_text(c.label1), kCodePrompt, L"标签1");
  check_text(driver::window_text(c.button1), kGetLinksButton, L"按钮1");
  check_text(driver::window_text(c.button2), kDownloadButton, L"按钮2");
  check_text(driver::window_text(c.label2), L"", L"标签2");
  check_text(driver::window_text(c.edit1), L"", L"编辑框1");
}

// Tab walks edit box 2, button 1, button 2, edit box 1 and round again; Enter in edit box 1
// breaks the line; Esc leaves the window open.
void check_keyboard(Program& program, const Controls& c) {
  const HWND order[] = {c.edit2, c.button1, c.button2, c.edit1, c.edit2};
  check(driver::wait_until([&] { return driver::focused_control(c.edit2) == c.edit2; },
                           test_support::kPatience),
        L"the focus starts in 编辑框2");
  for (int i = 0; i + 1 < static_cast<int>(std::size(order)); ++i) {
    driver::post_key(order[i], VK_TAB);
    check(driver::wait_until(
              [&] { return driver::focused_control(c.edit2) == order[i + 1]; }, test_support::kPatience),
          L"Tab step " + number(i + 1) + L" reaches the next control");
  }
  driver::post_key(c.edit1, VK_RETURN);
  check(driver::wait_until([&] { return driver::window_text(c.edit1) == L"\r\n"; }, test_support::kPatience),
        L"Enter in 编辑框1 inserts a line break");
  driver::set_window_text(c.edit1, L"");

  driver::post_key(c.edit1, VK_ESCAPE);
  driver::post_key(c.edit2, VK_ESCAPE);
  const bool closed = driver::wait_until(
      [&] { return !IsWindow(program.window()) || !program.running(); }, seconds(3));
  check(!closed, L"Esc leaves the window open");
}

// Each edit box and button is framed in one of the skin's colours, the same for all;
// the labels are not.
void check_skin(const Controls& c) {
  const auto top_middle = [](HWND control) {
    const RECT r = driver::outer_rect(control);
    return POINT{(r.left + r.right) / 2, r.top};
  };
  COLORREF frame = CLR_INVALID;
  const bool skinned = driver::wait_until(
      [&] {
        frame = driver::screen_pixel(top_middle(c.button1));
        for (HWND control : {c.edit1, c.edit2, c.button2})
          if (driver::screen_pixel(top_middle(control)) != frame) return false;
        for (COLORREF colour : driver::kSkinFrames)
          if (frame == colour) return true;
        return false;
      },
      test_support::kPatience);
  check(skinned, L"edit boxes and buttons framed in a skin colour: RGB " +
                     number(GetRValue(frame)) + L"," + number(GetGValue(frame)) + L"," +
                     number(GetBValue(frame)));
  const RECT label = driver::outer_rect(c.label1);
  check(driver::screen_pixel({label.left, label.top}) != frame, L"labels keep their own look");
}

void check_icon(const std::wstring& program) {
  const driver::IconImage icon = driver::largest_icon_image(program);
  check(icon.width == 256 && icon.height == 256 && icon.bits_per_pixel == 32,
        L"icon " + number(icon.width) + L" x " + number(icon.height) + L", " +
            number(icon.bits_per_pixel) + L" bits");
  check(icon.has_transparent_pixels && icon.has_opaque_pixels, L"icon with an alpha channel");
}

// The text of 标签1 drawn at the window's DPI, not at 96 DPI and stretched: the height of
// its ink on the screen (rows with a pixel far from the window's background) against the
// message font's size at that DPI, 12 pixels at 96 DPI.
void check_text_size(HWND window, const Controls& c, int dpi) {
  Sleep(500);  // let the window finish painting
  const RECT label = driver::client_rect_in_parent(c.label1);
  POINT origin = {0, 0};
  ClientToScreen(window, &origin);
  const POINT beside = {origin.x + at_dpi(4, dpi), origin.y + (label.top + label.bottom) / 2};
  const COLORREF background = driver::screen_pixel(beside);
  if (!check(background != CLR_INVALID, L"the window's background readable at " +
                                            number(beside.x) + L"," + number(beside.y)))
    return;
  const int ink = driver::ink_height(
      {origin.x + label.left, origin.y + label.top, origin.x + label.right,
       origin.y + label.bottom},
      background);
  const int em = at_dpi(12, dpi);
  check(ink * 4 >= em * 3 && ink <= em * 3 / 2,
        L"标签1's text " + number(ink) + L" pixels high, for a font of " + number(em));
}

// The display the window checks measure against: the system's DPI is `dpi` and the screen
// is the session's X display (TAVRO_SCREEN_SIZE), for which Wine's desktop gets up to 10 s
// after the driver starts. False, with what Wine reports, when either does not hold.
bool display_as_assumed(int dpi) {
  int width = 0, height = 0;
  const bool screen_known = driver::expected_screen(width, height);
  const auto screen_as_assumed = [&] {
    return !screen_known ||
           (GetSystemMetrics(SM_CXSCREEN) == width && GetSystemMetrics(SM_CYSCREEN) == height);
  };
  driver::wait_until(screen_as_assumed, test_support::kPatience);
  const driver::DisplayFacts facts = driver::display_facts(dpi);
  bool ok = check(facts.system_dpi == dpi && facts.logpixels_y == dpi,
                  L"before measuring: the system's DPI is " + number(dpi) + L" (GetDpiForSystem " +
                      number(facts.system_dpi) + L", LOGPIXELSY " + number(facts.logpixels_y) + L")");
  if (screen_known)
    ok = check(screen_as_assumed(), L"before measuring: Wine's screen is the session's " +
                                        number(width) + L" x " + number(height) +
                                        L" (Wine reports " + number(facts.screen_width) +
                                        L" x " + number(facts.screen_height) + L")") &&
         ok;
  if (!ok) print(driver::describe(facts));
  return ok;
}

// After a failed measurement: what Wine reported, so that the failure names its cause.
int result_with_display(int dpi) {
  if (!driver::failures()) return 0;
  print(driver::describe(driver::display_facts(dpi)));
  return 1;
}

int run_window(const std::wstring& path, int dpi) {
  if (!display_as_assumed(dpi)) return 1;
  Program program(path);
  if (!check(program.window() != nullptr, L"main window shown")) return 1;
  const Controls c = program.controls();
  check_frame(program.window(), dpi);
  check_controls(c, dpi);
  check_text_size(program.window(), c, dpi);
  if (dpi == 96) {  // the rest does not depend on the DPI
    check_skin(c);
    check_keyboard(program, c);
    check_icon(path);
  }
  check_closes_cleanly(program);
  return result_with_display(dpi);
}

// The font height of a control of this process; 0 when it has none.
int font_height(HWND control) {
  const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
  LOGFONTW log = {};
  return font && GetObjectW(font, sizeof(log), &log) ? std::abs(log.lfHeight) : 0;
}

// A move to a monitor of 144 DPI, as the system reports it to a per-monitor aware window:
// the window takes the suggested rectangle, its controls their places at 144 DPI and a
// font 1.5 times as high. Checked on a main window made in this process (the message
// carries a pointer), since Wine gives every monitor the same DPI and never sends it.
int run_dpi_change() {
  if (!display_as_assumed(96)) return 1;
  load_main_window({});
  const auto window = reinterpret_cast<HWND>(window_handle(Window::main));
  if (!check(window != nullptr, L"main window made")) return 1;
  const Controls c = controls_of(window);
  const int height_before = font_height(c.label1);

  const RECT suggested = {40, 30, 40 + at_dpi(kOuterWidth, 144), 30 + at_dpi(kOuterHeight, 144)};
  SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  const RECT outer = driver::outer_rect(window);
  check(EqualRect(&outer, &suggested),
        L"window at " + number(outer.left) + L"," + number(outer.top) + L" size " +
            number(outer.right - outer.left) + L" x " + number(outer.bottom - outer.top));
  check_controls(c, 144);
  const int height_after = font_height(c.label1);
  check(height_before > 0 && std::abs(height_after * 2 - height_before * 3) <= 2,
        L"font " + number(height_before) + L" pixels high, then " + number(height_after));
  DestroyWindow(window);
  return result_with_display(144);
}

// ---- link resolution and download -----------------------------------------------------------

enum class Saved {
  whole_fixture,
  fixture_without_one_segment,
  as_before,  // the program's directory exactly as it was before the download
  // The program's directory as before, the whole sound in the user's Music folder.
  in_music_folder,
};

struct Download {
  const wchar_t* name;       // the check's name: the code, or what sets the check apart
  const wchar_t* code;       // what the user types
  const wchar_t* file_name;  // in the program's directory
  const std::wstring* message;
  Saved saved;
  const wchar_t* first = nullptr;  // a code downloaded first in the same run, wholly
};

// read-only, full-disk, non-cp936-directory and deep-directory differ in the program's
// directory only, which e2e.sh prepares (the first two with an earlier file in it).
const Download kDownloads[] = {
    {L"1001", L"1001", L"運河東岸的雨夜錦書.ts", &kDownloadDone, Saved::whole_fixture},
    {L"seg-404", L"seg-404", L"缺失的分段.ts", &kOneSegmentFailed,
     Saved::fixture_without_one_segment},
    {L"seg-cut", L"seg-cut", L"中断的分段.ts", &kOneSegmentFailed,
     Saved::fixture_without_one_segment},
    {L"seg-stall", L"seg-stall", L"只有头部的分段.ts", &kOneSegmentFailed,
     Saved::fixture_without_one_segment},
    {L"seg-204", L"seg-204", L"没有内容的分段.ts", &kOneSegmentFailed,
     Saved::fixture_without_one_segment},
    {L"seg-not-http", L"seg-not-http", L"不是协议应答的分段.ts", &kOneSegmentFailed,
     Saved::fixture_without_one_segment},
    {L"seg-redirect-loop", L"seg-redirect-loop", L"循环跳转的分段.ts", &kOneSegmentFailed,
     Saved::fixture_without_one_segment},
    {L"seg-chunked", L"seg-chunked", L"分块传输的分段.ts", &kDownloadDone, Saved::whole_fixture},
    {L"seg-close", L"seg-close", L"以断开收尾的分段.ts", &kDownloadDone, Saved::whole_fixture},
    {L"seg-slow", L"seg-slow", L"缓慢的分段.ts", &kDownloadDone, Saved::whole_fixture},
    {L"seg-extra", L"seg-extra", L"多出字节的分段.ts", &kDownloadDone, Saved::whole_fixture},
    {L"seg-redirect", L"seg-redirect", L"跳转的分段.ts", &kDownloadDone, Saved::whole_fixture},
    {L"seg-big-head", L"seg-big-head", L"超长头部的分段.ts", &kDownloadDone, Saved::whole_fixture},
    // A coding nobody asked for: the coded bytes are never saved as media.
    {L"seg-gzip", L"seg-gzip", L"压缩的分段.ts", &kOneSegmentFailed,
     Saved::fixture_without_one_segment},
    // Every answer sets 50 new 3 KB cookies.
    {L"cookie-flood", L"cookie-flood", L"饼干洪水.ts", &kDownloadDone, Saved::whole_fixture},
    // The key's address cut across lines to segment 0 is listed as segment 0.
    {L"key-line", L"key-line", L"带密钥行的列表.ts", &kDownloadDone, Saved::whole_fixture},
    {L"title-chars", L"title-chars", L".._.._越界 a_b_c_d_e_f_g_h_i_j.ts", &kDownloadDone,
     Saved::whole_fixture},
    {L"title-con", L"title-con", L"_CON.ts", &kDownloadDone, Saved::whole_fixture},
    // all-fail bears 1001's title; not one of its segments comes.
    {L"all-fail", L"all-fail", L"運河東岸的雨夜錦書.ts", &kNothingSaved, Saved::as_before, L"1001"},
    // Its own directory read-only (installed for every user): the Music folder instead.
    {L"read-only", L"1001", L"運河東岸的雨夜錦書.ts", &kDownloadDone, Saved::in_music_folder},
    {L"full-disk", L"1001", L"運河東岸的雨夜錦書.ts", &kSaveFailed, Saved::as_before},
    {L"non-cp936-directory", L"1001", L"運河東岸的雨夜錦書.ts", &kDownloadDone,
     Saved::whole_fixture},
    {L"deep-directory", L"1001", L"運河東岸的雨夜錦書.ts", &kDownloadDone, Saved::whole_fixture},
};

// The sample service's segment count: <count> for "synth-<count>x<bytes>", else the real
// sound's cut.
int segment_count(const std::wstring& code) {
  const std::wstring synthetic = L"synth-";
  if (code.rfind(synthetic, 0) != 0) return kFixtureSegments;
  return std::stoi(code.substr(synthetic.size()));
}

std::wstring expected_links(std::wstring base, const std::wstring& code) {
  if (code == L"all-fail") base = L"http://127.0.0.1:1";  // a port where nothing listens
  std::wstring links;
  for (int i = 0; i < segment_count(code); ++i)
    links += base + L"/hls/" + code + L"/" + number(i) + L".ts\r\n";
  return links;
}

void resolve(const Controls& c, const std::wstring& base, const std::wstring& code) {
  driver::set_window_text(c.edit2, code);
  check(driver::click(c.button1, test_support::kPatience), L"按钮1 resolves the links");
  const std::wstring links = driver::window_text(c.edit1);
  const std::wstring wanted = expected_links(base, code);
  if (links.size() < 1000) {
    check_text(links, wanted, L"编辑框1");
  } else {
    check(links == wanted, L"编辑框1 holds all " + number(segment_count(code)) + L" addresses, " +
                               number(links.size()) + L" characters");
  }
  check_text(driver::window_text(c.label2), kLinksDone, L"标签2");
}

// Link resolution alone: the list arrives whole, however long.
int run_resolve(const std::wstring& path, const std::wstring& base, const std::wstring& code) {
  Program program(path);
  if (!check(program.window() != nullptr, L"main window shown")) return 1;
  resolve(program.controls(), base, code);
  check_closes_cleanly(program);
  return driver::failures() ? 1 : 0;
}

// `saved` is `fixture` with one run of whole packets left out.
bool lacks_one_run_of_packets(const std::string& saved, const std::string& fixture) {
  if (saved.size() >= fixture.size()) return false;
  const std::size_t gap = fixture.size() - saved.size();
  if (gap % kTsPacket != 0) return false;
  for (std::size_t at = 0; at <= saved.size(); at += kTsPacket)
    if (saved.compare(0, at, fixture, 0, at) == 0 &&
        saved.compare(at, std::string::npos, fixture, at + gap, std::string::npos) == 0)
      return true;
  return false;
}

// Every file of a directory, its bytes by its name; empty when it can't be read.
std::map<std::wstring, std::string> directory_files(const std::wstring& directory) {
  std::map<std::wstring, std::string> files;
  for (const std::wstring& name : driver::directory_names(directory).value_or(std::set<std::wstring>{}))
    files[name] = driver::file_bytes(directory + L"\\" + name).value_or("(unreadable)");
  return files;
}

// `before`: the program's directory before the download.
void check_saved(const Program& program, const Download& d, const std::string& fixture,
                 const std::map<std::wstring, std::string>& before) {
  const std::wstring directory = driver::parent_directory(program.path());
  for (std::wstring above = directory; const int level : {1, 2}) {
    const std::wstring child = above.substr(above.rfind(L'\\') + 1);
    above = driver::parent_directory(above);
    check(driver::directory_names(above) == std::set<std::wstring>{child},
          L"nothing written " + number(level) + L" level(s) above the program");
  }
  if (d.saved == Saved::as_before || d.saved == Saved::in_music_folder) {
    check(before.contains(d.file_name), L"an earlier " + std::wstring(d.file_name) + L" was there");
    check(directory_files(directory) == before,
          L"the program's directory as it was: the earlier file byte for byte, nothing added");
  }
  if (d.saved == Saved::in_music_folder) {
    const std::wstring saved = driver::music_folder() + L"\\" + d.file_name;
    check(driver::file_bytes(saved) == fixture,
          L"the Music folder holds the real sound byte for byte: " + saved);
    DeleteFileW(saved.c_str());
  }
  if (d.saved == Saved::as_before || d.saved == Saved::in_music_folder) return;

  const auto names = driver::directory_names(directory);
  const std::set<std::wstring> wanted = {L"tavro-dl.exe", d.file_name};
  check(names == wanted, L"the program's directory holds tavro-dl.exe and " +
                             std::wstring(d.file_name) + L" only");
  const auto bytes = driver::file_bytes(directory + L"\\" + d.file_name);
  if (!check(bytes.has_value(), L"saved file readable")) return;
  if (d.saved == Saved::whole_fixture) {
    check(*bytes == fixture, L"saved file equals the real sound byte for byte (" +
                                 number(bytes->size()) + L" bytes)");
  } else {
    check(bytes->find("404 Not Found") == std::string::npos, L"no error page in the file");
    check(lacks_one_run_of_packets(*bytes, fixture),
          L"saved file is the real sound without one segment (" + number(bytes->size()) +
              L" of " + number(fixture.size()) + L" bytes)");
  }
}

// The progress bar's position and upper limit, read from the other process.
struct BarState {
  LRESULT position = -1;
  LRESULT limit = -1;
};

BarState bar_state(HWND bar) {
  BarState state;
  DWORD_PTR result = 0;
  if (SendMessageTimeoutW(bar, PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, 5000, &result))
    state.position = static_cast<LRESULT>(result);
  if (SendMessageTimeoutW(bar, PBM_GETRANGE, FALSE, 0, SMTO_ABORTIFHUNG, 5000, &result))
    state.limit = static_cast<LRESULT>(result);
  return state;
}

// With the box shown, the bar counts every listed segment tried, `segments` of `segments`
// (at most that when the download stopped early, as a full disk stops it); an empty list
// leaves it empty, at 0 of 1.
void check_bar_at_end(const Controls& c, int segments, bool stopped_early) {
  const int limit = segments > 0 ? segments : 1;
  BarState state;
  const bool reached = driver::wait_until(
      [&] {
        state = bar_state(c.progress);
        return state.limit == limit &&
               (stopped_early ? state.position <= segments : state.position == segments);
      },
      test_support::kPatience);
  check(reached, L"进度条1 at " + number(static_cast<int>(state.position)) + L" of " +
                     number(static_cast<int>(state.limit)) + L", for " + number(segments) +
                     L" segments");
}

// Presses 按钮2 and follows the download to its message box, whose OK it presses; with
// `segments` given, the progress bar is checked at the end.
void download(const Program& program, const Controls& c, const std::wstring& message,
              int segments = -1) {
  check(driver::click(c.button2, test_support::kPatience), L"按钮2 starts the download");
  HWND box = nullptr;
  const bool shown = driver::wait_until(
      [&] { return (box = driver::find_top_window(program.pid(), L"#32770", kNoticeCaption)); },
      test_support::kPatience);
  if (!check(shown, L"message box \"" + kNoticeCaption + L"\" shown")) return;

  check(all_inputs(c, false), L"编辑框1, 编辑框2, 按钮1 and 按钮2 disabled during the download");
  check_text(driver::window_text(c.label2), kDownloading, L"标签2 during the download");
  check(GetWindow(box, GW_OWNER) == nullptr, L"message box without owner");
  check(GetWindowThreadProcessId(box, nullptr) != GetWindowThreadProcessId(program.window(), nullptr),
        L"message box on the worker's thread");
  std::wstring text;
  for (int i = 0; HWND label = driver::find_child(box, L"Static", i); ++i)
    if (text.empty()) text = driver::window_text(label);
  check_text(text, message, L"message");
  if (segments >= 0) check_bar_at_end(c, segments, message == kSaveFailed);

  driver::click(GetDlgItem(box, IDOK), test_support::kPatience);
  check(driver::wait_until([&] { return !IsWindow(box); }, test_support::kPatience), L"OK closes the box");
  check(driver::wait_until([&] { return all_inputs(c, true); }, test_support::kPatience),
        L"the four controls enabled again");
  check_text(driver::window_text(c.label2), L"", L"标签2 after the download");
}

int run_download(const std::wstring& path, const std::wstring& base, const std::wstring& fixture_path,
                 const std::wstring& name, const std::wstring& screenshot, Program::Start start) {
  const Download* d = nullptr;
  for (const Download& candidate : kDownloads)
    if (name == candidate.name) d = &candidate;
  const auto fixture = driver::file_bytes(fixture_path);
  if (!d || !fixture) {
    print(L"unknown check or unreadable fixture");
    return 2;
  }

  print(L"system ANSI code page " + number(GetACP()));
  Program program(path, start);
  if (!check(program.window() != nullptr, L"main window shown")) return 1;
  const Controls c = program.controls();
  if (d->first) {
    resolve(c, base, d->first);
    download(program, c, kDownloadDone);
  }
  resolve(c, base, d->code);
  if (!screenshot.empty()) {
    Sleep(500);  // let the window finish painting
    check(driver::save_screen_bmp(driver::outer_rect(program.window()), screenshot),
          L"screenshot saved");
  }
  const auto before = directory_files(driver::parent_directory(path));
  download(program, c, *d->message, segment_count(d->code));
  check_saved(program, *d, *fixture, before);
  check_closes_cleanly(program);
  return driver::failures() ? 1 : 0;
}

// Closing the window while a segment hangs ends the program at once, and saves nothing.
int run_close_while_downloading(const std::wstring& path, const std::wstring& base,
                                const std::wstring& code) {
  Program program(path);
  if (!check(program.window() != nullptr, L"main window shown")) return 1;
  const Controls c = program.controls();
  resolve(c, base, code);
  check(driver::click(c.button2, test_support::kPatience), L"按钮2 starts the download");
  check(driver::wait_until([&] { return all_inputs(c, false); }, test_support::kPatience),
        L"the four controls disabled during the download");
  Sleep(1000);  // the worker is now waiting for the hanging segment
  check_closes_cleanly(program);
  const auto names = driver::directory_names(driver::parent_directory(path));
  check(names == std::set<std::wstring>{L"tavro-dl.exe"}, L"no file saved");
  return driver::failures() ? 1 : 0;
}

std::wstring wide(const std::string& utf8) {
  const int size = static_cast<int>(utf8.size());
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring text(n, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, text.data(), n);
  return text;
}

// 按钮2 with nothing listed and no title: the name ".ts". An earlier file of that name stays
// as it was and nothing is said to be saved; without one, an empty file is saved.
int run_empty_list(const std::wstring& path) {
  const std::wstring earlier = driver::parent_directory(path) + L"\\.ts";
  {
    UniqueHandle file(CreateFileW(earlier.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    const char bytes[] = "an earlier download";
    if (!check(file.get() != INVALID_HANDLE_VALUE &&
                   WriteFile(file.get(), bytes, sizeof bytes - 1, &written, nullptr),
               L"an earlier .ts written"))
      return 1;
  }
  Program program(path);
  if (!check(program.window() != nullptr, L"main window shown")) return 1;
  const Controls c = program.controls();
  download(program, c, kNothingSaved, 0);
  check(driver::file_bytes(earlier) == std::string("an earlier download"),
        L"the earlier .ts as it was");
  DeleteFileW(earlier.c_str());
  download(program, c, kDownloadDone, 0);
  check(driver::file_bytes(earlier) == std::string(), L"an empty .ts saved");
  DeleteFileW(earlier.c_str());
  check_closes_cleanly(program);
  return driver::failures() ? 1 : 0;
}

// Shows a request line with its bytes outside printable ASCII as \xHH.
std::wstring printable(const std::string& line) {
  std::wstring out;
  for (const char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      out += static_cast<wchar_t>(byte);
    } else {
      wchar_t escape[8];
      swprintf(escape, 8, L"\\x%02X", byte);
      out += escape;
    }
  }
  return out;
}

// Link resolution for each code of the shared table: the service must have received
// exactly the table's request lines, in order.
int run_request_lines(const std::wstring& path, const std::wstring& base) {
  Program program(path);
  if (!check(program.window() != nullptr, L"main window shown")) return 1;
  const Controls c = program.controls();
  std::vector<std::string> wanted;
  for (const CodeRequestLines& entry : code_request_lines()) {
    driver::set_window_text(c.edit2, wide(entry.code_utf8));
    check(driver::click(c.button1, test_support::kPatience), L"按钮1 resolves " + wide(entry.code_utf8));
    wanted.insert(wanted.end(), entry.lines.begin(), entry.lines.end());
  }
  std::string base_bytes;
  for (const wchar_t ch : base) base_bytes += static_cast<char>(ch);
  const std::vector<std::string> sent =
      request_lines_of(web_request(Text(base_bytes + "/__log")).str());
  for (std::size_t i = 0; i < std::max(sent.size(), wanted.size()); ++i) {
    const std::wstring got = i < sent.size() ? printable(sent[i]) : L"(none)";
    const std::wstring want = i < wanted.size() ? printable(wanted[i]) : L"(none)";
    check_text(got, want, L"request line " + number(i + 1));
  }
  check_closes_cleanly(program);
  return driver::failures() ? 1 : 0;
}

// Keeps Wine's desktop up between the checks: Wine ends its desktop process a while after
// the last window has gone, and a program started meanwhile waits for the next one. A
// hidden window holds it, for at most half an hour.
int run_hold_desktop() {
  constexpr UINT kHoldMs = 30 * 60 * 1000;
  HWND window = CreateWindowExW(0, L"STATIC", L"holds the desktop", WS_POPUP, 0, 0, 1, 1,
                                nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!window) return 1;
  std::printf("holding the desktop\n");  // desktop.sh waits for this line
  std::fflush(stdout);
  SetTimer(nullptr, 0, kHoldMs, [](HWND, UINT, UINT_PTR, DWORD) { PostQuitMessage(0); });
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  DestroyWindow(window);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  SetProcessDPIAware();  // windows' places in pixels, whatever the DPI
  const std::vector<std::wstring> args(argv + 1, argv + argc);
  const std::wstring command = args.empty() ? L"" : args[0];
  if (command == L"window" && args.size() == 2) return run_window(args[1], 96);
  if (command == L"window-dpi" && args.size() == 3) return run_window(args[1], _wtoi(args[2].c_str()));
  if (command == L"skin" && args.size() == 1) return driver::run_skin_check();
  if (command == L"dpi-change" && args.size() == 1) return run_dpi_change();
  if (command == L"hold-desktop" && args.size() == 1) return run_hold_desktop();
  if (command == L"download" && (args.size() == 5 || args.size() == 6))
    return run_download(args[1], args[2], args[3], args[4], args.size() == 6 ? args[5] : L"",
                        Program::Start::here);
  if (command == L"download-running" && args.size() == 5)
    return run_download(args[1], args[2], args[3], args[4], L"", Program::Start::already_running);
  if (command == L"resolve" && args.size() == 4) return run_resolve(args[1], args[2], args[3]);
  if (command == L"close-while-downloading" && args.size() == 4)
    return run_close_while_downloading(args[1], args[2], args[3]);
  if (command == L"request-lines" && args.size() == 3) return run_request_lines(args[1], args[2]);
  if (command == L"empty-list" && args.size() == 2) return run_empty_list(args[1]);
  print(L"usage: driver.exe window PROGRAM | window-dpi PROGRAM DPI | skin | dpi-change | resolve PROGRAM BASE CODE | "
        L"download PROGRAM BASE FIXTURE CHECK [SHOT.bmp] | "
        L"download-running PROGRAM BASE FIXTURE CHECK | "
        L"close-while-downloading PROGRAM BASE CODE | request-lines PROGRAM BASE | "
        L"empty-list PROGRAM");
  return 2;
}
