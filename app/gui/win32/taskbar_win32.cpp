// The taskbar progress on Windows: the main window's taskbar button through ITaskbarList3,
// told on the window's thread a few times a second at most. The list is made at first use
// on that thread, and made again after the taskbar has made the button anew. Where the
// system has none (before Windows 7, or an emulator without it), or a call fails, the
// download goes on without it and nothing is said.
#include <windows.h>
#include <objbase.h>
#include <shobjidl.h>

#include <memory>

#include "app/gui/taskbar.hpp"
#include "app/gui/win32/paced_win32.hpp"
#include "app/gui/win32/window_thread_win32.hpp"

namespace {

// COM on the calling thread, as a single-threaded apartment, for as long as it lives.
class ComApartment {
 public:
  ComApartment() : initialized_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
  ~ComApartment() {
    if (initialized_) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  bool initialized_;  // S_OK and S_FALSE both want their CoUninitialize
};

struct ComRelease {
  void operator()(IUnknown* object) const { object->Release(); }
};

// The taskbar's list with the apartment it was made in; released before the apartment.
struct TaskbarList {
  ComApartment apartment;
  std::unique_ptr<ITaskbarList3, ComRelease> list;

  TaskbarList() {
    ITaskbarList3* made = nullptr;
    if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER,
                                __uuidof(ITaskbarList3), reinterpret_cast<void**>(&made))) ||
        !made)
      return;
    list.reset(made);
    if (FAILED(list->HrInit())) list.reset();
  }
};

std::unique_ptr<TaskbarList> g_taskbar;  // the window's thread only
bool g_tried = false;                    // whether g_taskbar was made since the last reset

ITaskbarList3* taskbar_list() {
  if (!g_tried) {
    g_tried = true;
    g_taskbar = std::make_unique<TaskbarList>();
  }
  return g_taskbar ? g_taskbar->list.get() : nullptr;
}

// On the window's thread; a failed call changes nothing else.
void show(const TaskbarShown& shown) {
  HWND window = main_window_handle();
  ITaskbarList3* list = window ? taskbar_list() : nullptr;
  if (!list) return;
  if (!shown.visible()) {
    list->SetProgressState(window, TBPF_NOPROGRESS);
    return;
  }
  list->SetProgressState(window, shown.failed() ? TBPF_ERROR : TBPF_NORMAL);
  const TaskbarShown::Value value = shown.value();
  list->SetProgressValue(window, static_cast<ULONGLONG>(value.done),
                         static_cast<ULONGLONG>(value.total));
}

PacedWin32<TaskbarShown> g_paced(show);

}  // namespace

// The interface is made lazily, on the window's thread, when it is first asked for.
void prepare_taskbar() {}

void taskbar_progress(int done, int total) {
  offer_taskbar_progress(g_paced, done, total);
}

void taskbar_state(TaskbarState state) {
  offer_taskbar_state(g_paced, state);
}

void taskbar_button_created() {
  g_taskbar.reset();
  g_tried = false;
}

void taskbar_release() { taskbar_button_created(); }
