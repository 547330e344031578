// An in-memory window for headless runs of the handlers (tests and benchmarks): it
// implements app/gui/window.hpp, app/gui/taskbar.hpp and the process half of app/system/
// (start_thread of thread.hpp, program_directory of folders.hpp), records what the handlers
// do, and lets a caller act as the user.
// Every function is thread-safe; the message box records its request and closes at once.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "app/gui/taskbar.hpp"
#include "app/gui/window.hpp"
#include "app/system/folders.hpp"
#include "app/system/thread.hpp"

namespace fake_window {

struct Box {
  Text message;
  int style = -1;
  Text caption;
  // 编辑框1, 编辑框2, 按钮1, 按钮2 disabled while the box was open.
  std::array<bool, 4> inputs_disabled{};
  Text label2;  // 标签2's text while the box was open
};

struct ProgressReport {
  int done = 0;
  int total = 0;
  long long bytes = 0;
  friend bool operator==(const ProgressReport&, const ProgressReport&) = default;
};

// A window as load_main_window leaves it (initial texts, all enabled), no records, and
// `directory` (UTF-8) as the program's directory.
void reset(const std::string& directory);

// What the user does: a click runs the button's handler on the calling thread.
void click(Control button);

// Waits for every thread started through start_thread to end.
void join_threads();
// From now until the next reset, start_thread fails as when the system has no thread left.
void refuse_threads();

bool disabled(Control control);
std::vector<Box> boxes();
// The control operations in call order: "set 标签2", "get 编辑框1", "append 编辑框1",
// "disable 按钮1", "enable 按钮1", "box".
std::vector<std::string> calls();
std::vector<ProgressReport> progress_reports();
// The taskbar calls in call order: "state none", "state normal", "state error",
// "progress DONE/TOTAL"; and "box" where a message box was shown between them.
std::vector<std::string> taskbar_calls();
std::vector<int> skin_styles();
std::vector<std::pair<NativeWindow, int>> alphas();
int windows_loaded();

inline constexpr NativeWindow kMainWindowHandle = 0x7A;

}  // namespace fake_window
