// Drives a program's windows on an X server from outside, as a user would: finds a
// top-level window by its title, clicks and types through the XTEST extension, and asks a
// window to close as a window manager does (WM_DELETE_WINDOW).
#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace x11 {

using WindowId = unsigned long;

class Driver {
 public:
  // Null when the display can't be opened or lacks XTEST.
  static std::unique_ptr<Driver> connect(const std::string& display_name);
  ~Driver();
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  // The mapped top-level window whose title (UTF-8) is `title`; 0 when none appears in time.
  WindowId wait_for_window(const std::string& title, std::chrono::milliseconds timeout);
  // Whether a window with this title is mapped now.
  bool has_window(const std::string& title);

  // Gives the window the keyboard focus, then clicks the left button at (x, y) of its
  // client area.
  void click(WindowId window, int x, int y);
  // Types printable ASCII into the window that has the focus.
  void type(const std::string& text);
  void close(WindowId window);
  // Saves the window's current picture as a PNG file; false when that fails.
  bool save_picture(WindowId window, const std::string& png_path);

 private:
  struct Connection;
  explicit Driver(std::unique_ptr<Connection> connection);
  std::unique_ptr<Connection> connection_;
};

}  // namespace x11
