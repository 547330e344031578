// What the main window holds, for every window back end: its caption and outer size,
// and each control's kind, place in the client area and initial text (code page 936).
#pragma once

#include "app/core/texts.hpp"
#include "app/gui/window.hpp"

enum class ControlKind { multi_line_edit, single_line_edit, push_button, label, progress_bar };

struct ControlLayout {
  Control control;
  const char* name;  // the window's name of the control (UTF-8), as tests and tools find it
  ControlKind kind;
  int left, top, width, height;
  const char* initial_text;
};

inline constexpr const char* kMainWindowCaption = texts::kCaption;
// Frame included, where the platform reports its frame.
inline constexpr int kMainWindowWidth = 742;
inline constexpr int kMainWindowHeight = 272;

// In creation order, which is also the order of the Tab key.
inline constexpr ControlLayout kMainWindowControls[] = {
    {Control::segment_list, "编辑框1", ControlKind::multi_line_edit, 8, 8, 720, 184, ""},
    {Control::code_prompt, "标签1", ControlKind::label, 22, 207, 72, 24, texts::kCodePrompt},
    {Control::code_box, "编辑框2", ControlKind::single_line_edit, 96, 206, 104, 26, ""},
    {Control::get_links_button, "按钮1", ControlKind::push_button, 210, 206, 128, 24, texts::kGetLinksButton},
    {Control::download_button, "按钮2", ControlKind::push_button, 346, 206, 128, 24, texts::kDownloadButton},
    {Control::status_label, "标签2", ControlKind::label, 491, 209, 224, 16, ""},
    // A thin bar in the free strip between 编辑框1 (ending at 192) and the row of the code
    // box (starting at 206), inside the client area on every frame; it takes no focus.
    {Control::progress_bar, "进度条1", ControlKind::progress_bar, 8, 196, 720, 6, ""},
};

// The control's entry in kMainWindowControls.
constexpr const ControlLayout& control_layout(Control control) {
  for (const ControlLayout& layout : kMainWindowControls) {
    if (layout.control == control) return layout;
  }
  return kMainWindowControls[0];  // every Control has an entry
}
