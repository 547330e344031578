// What the main window holds, for every window back end: its caption and outer size,
// and each control's kind, place in the client area and initial text (code page 936).
#pragma once

#include "app/texts.hpp"
#include "app/window.hpp"

enum class ControlKind { multi_line_edit, single_line_edit, push_button, label };

struct ControlLayout {
  Control control;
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
    {Control::编辑框1, ControlKind::multi_line_edit, 8, 8, 720, 184, ""},
    {Control::标签1, ControlKind::label, 22, 207, 72, 24, texts::kCodePrompt},
    {Control::编辑框2, ControlKind::single_line_edit, 96, 206, 104, 26, ""},
    {Control::按钮1, ControlKind::push_button, 210, 206, 128, 24, texts::kGetLinksButton},
    {Control::按钮2, ControlKind::push_button, 346, 206, 128, 24, texts::kDownloadButton},
    {Control::标签2, ControlKind::label, 491, 209, 224, 16, ""},
};
