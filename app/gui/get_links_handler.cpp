// The get-links button: from the code in the code box to the title and the segment list.
#include "app/core/link_resolution.hpp"
#include "app/core/texts.hpp"
#include "app/gui/handlers.hpp"
#include "app/gui/service_base.hpp"
#include "app/gui/window.hpp"

namespace {

Text g_service_base;  // set before the window exists, then only read

// One line per address, each ended by "\r\n", appended in one step: an edit box that
// takes a long list line by line lays its text out again at every line.
void show_segments(const TextList& segments) {
  set_control_text(Control::segment_list, "");
  Text lines;
  for (const Text& segment : segments) {
    lines += segment;
    lines += "\r\n";
  }
  if (!lines.empty()) append_edit_text(Control::segment_list, lines);
}

void store_title(const Text& title) {
  std::lock_guard lock(g_sound_title_lock);
  g_sound_title = title;
}

}  // namespace

void set_window_service_base(const Text& base) { g_service_base = base; }

const Text& window_service_base() { return g_service_base; }

void on_get_links_clicked() {
  set_control_text(Control::status_label, "");
  const ResolvedLinks links =
      resolve_links(g_service_base, get_control_text(Control::code_box));
  store_title(links.title);
  show_segments(links.segments);
  set_control_text(Control::status_label,
                   list_size(links.segments) == 0 ? texts::kNoLinks : texts::kLinksDone);
}
