// A ProgressPacer (app/gui/progress_pacer.hpp) on the main window's thread: offers from any
// thread, a posted message to wake the window's thread, a timer of kProgressInterval while
// values come, and `show` called there with each value taken.
#pragma once

#include <windows.h>

#include "app/gui/progress_pacer.hpp"
#include "app/gui/win32/window_thread_win32.hpp"

template <class Value>
class PacedWin32 {
 public:
  using Show = void (*)(const Value&);

  explicit PacedWin32(Show show) : show_(show) {}
  PacedWin32(const PacedWin32&) = delete;
  PacedWin32& operator=(const PacedWin32&) = delete;

  // Any thread; returns at once. Must outlive the main window.
  template <class Change>
  void update(const Change& change, bool urgent) {
    if (pacer_.update(change, urgent))
      post_to_window_thread(&PacedWin32::on_wake, reinterpret_cast<LPARAM>(this));
  }

 private:
  static void on_wake(LPARAM self) { reinterpret_cast<PacedWin32*>(self)->step(); }
  static void CALLBACK on_tick(HWND, UINT, UINT_PTR self, DWORD) {
    reinterpret_cast<PacedWin32*>(self)->step();
  }

  // The window's thread. The timer's id is this object's address, one timer per object.
  void step() {
    const std::optional<Value> value = pacer_.take();
    HWND window = main_window_handle();
    const auto id = reinterpret_cast<UINT_PTR>(this);
    if (!value) {
      if (ticking_ && window) KillTimer(window, id);
      ticking_ = false;
      return;
    }
    show_(*value);
    if (!ticking_ && window)
      ticking_ = SetTimer(window, id, static_cast<UINT>(kProgressInterval.count()), on_tick) != 0;
  }

  Show show_;
  ProgressPacer<Value> pacer_;
  bool ticking_ = false;  // the window's thread only
};
