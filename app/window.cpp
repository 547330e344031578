// The window operations, forwarded to the active back end (the platform's window unless
// the command line chose the console).
#include "app/window.hpp"

#include "app/window_back_end.hpp"

namespace {

const WindowBackEnd* g_back_end = nullptr;  // set before any thread starts, then only read

const WindowBackEnd& active() { return g_back_end ? *g_back_end : gui_window_back_end(); }

}  // namespace

void use_window_back_end(const WindowBackEnd& back_end) { g_back_end = &back_end; }

void load_main_window(const WindowEvents& events) { active().load_main_window(events); }
void run_message_loop() { active().run_message_loop(); }

void set_control_text(Control control, const Text& text) {
  active().set_control_text(control, text);
}
Text get_control_text(Control control) { return active().get_control_text(control); }
void set_control_disabled(Control control, bool disabled) {
  active().set_control_disabled(control, disabled);
}
void append_edit_text(Control control, const Text& text) {
  active().append_edit_text(control, text);
}
void message_box(const Text& message, int style, const Text& caption) {
  active().message_box(message, style, caption);
}

NativeWindow window_handle(Window window) { return active().window_handle(window); }
void set_window_alpha(NativeWindow window, int alpha) { active().set_window_alpha(window, alpha); }
void apply_control_skin(int style) { active().apply_control_skin(style); }

void report_progress(int done, int total, long long bytes) {
  if (active().report_progress != nullptr) active().report_progress(done, total, bytes);
}
