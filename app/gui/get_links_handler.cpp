// The get-links button: from the code in the code box to the title and the segment list.
#include "app/core/link_resolution.hpp"
#include "app/core/texts.hpp"
#include "app/gui/handlers.hpp"
#include "app/gui/window.hpp"

namespace {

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

void on_get_links_clicked(const Text& service_base) {
  set_control_text(Control::status_label, "");
  const ResolvedLinks links = resolve_links(service_base, get_control_text(Control::code_box));
  store_title(links.title);
  show_segments(links.segments);
  set_control_text(Control::status_label,
                   list_size(links.segments) == 0 ? texts::kNoLinks : texts::kLinksDone);
}
