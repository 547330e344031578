/*
 * Draws a conversion's progress through the shared line builders. show() records the counts and
 * redraws a throttled line on a terminal. finish() writes the closing line from the last byte
 * count recorded, so that count must have reached show() first.
 */
#include "app/cli/conversion_view.hpp"

#include <utility>

#include "app/cli/progress_line.hpp"
#include "app/system/console.hpp"

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

}  // namespace

ConversionView::ConversionView(std::string name, bool quiet)
    : name_(std::move(name)), quiet_(quiet), started_(Clock::now()) {}

void ConversionView::show(std::uint64_t done, std::uint64_t total) {
  done_ = done;
  total_ = total;
  if (quiet_ || !is_terminal(Stream::errors)) return;
  const Clock::time_point now = Clock::now();
  // The first draw goes out at once, since nothing is drawn yet; each later one waits at least 100
  // ms after the one before.
  if (drawn_columns_ > 0 && now - drawn_ < kRedrawInterval) return;
  const std::string line = conversion_line(name_, static_cast<long long>(done),
                                           static_cast<long long>(total));
  write_text(Stream::errors, redraw(line, drawn_columns_));
  drawn_ = now;
  drawn_columns_ = display_columns(line);
}

void ConversionView::finish(bool made) {
  if (quiet_) return;
  const std::chrono::duration<double> elapsed = Clock::now() - started_;
  const std::string line = converted_line(name_, static_cast<long long>(done_), elapsed.count());
  if (is_terminal(Stream::errors)) {
    if (made) write_text(Stream::errors, redraw(line, drawn_columns_) + "\n");
    else if (drawn_columns_ > 0) write_text(Stream::errors, "\n");
    drawn_columns_ = 0;
  } else if (made) {
    write_text(Stream::errors, line + "\n");
  }
}
