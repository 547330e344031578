// What the taskbar shows and when at once: the rule every back end draws by.
#include <gtest/gtest.h>

#include <vector>

#include "app/gui/progress_pacer.hpp"
#include "app/gui/taskbar.hpp"

namespace {

// A back end's pacer as the offers see it: each change applied, with its urgency.
struct RecordingPacer {
  TaskbarShown shown;
  std::vector<bool> urgent;
  template <class Change>
  void update(const Change& change, bool is_urgent) {
    change(shown);
    urgent.push_back(is_urgent);
  }
};

// A download's first and last values are urgent (the bar and the taskbar alike), the
// values between are not; done past total counts as the last.
TEST(TaskbarRule, ProgressIsUrgentAtADownloadsFirstAndLastValues) {
  const struct {
    int done, total;
    bool urgent;
  } cases[] = {{0, 5, true}, {1, 5, false}, {4, 5, false}, {5, 5, true},
               {6, 5, true}, {0, 0, true},  {-1, 5, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.done << " of " << c.total);
    EXPECT_EQ(progress_urgent(c.done, c.total), c.urgent);
    EXPECT_EQ((ShownProgress{c.done, c.total, 0}.urgent()), c.urgent);
    RecordingPacer pacer;
    offer_taskbar_progress(pacer, c.done, c.total);
    EXPECT_EQ(pacer.urgent, std::vector<bool>{c.urgent});
    EXPECT_EQ(pacer.shown.done, c.done);
    EXPECT_EQ(pacer.shown.total, c.total);
  }
}

// A change of state is told at once and keeps the progress; none hides the bar, error
// shows it failed.
TEST(TaskbarRule, StatesAreUrgentAndDecideWhatIsShown) {
  RecordingPacer pacer;
  offer_taskbar_progress(pacer, 2, 4);
  for (TaskbarState state : {TaskbarState::normal, TaskbarState::error, TaskbarState::none}) {
    offer_taskbar_state(pacer, state);
    EXPECT_TRUE(pacer.urgent.back());
    EXPECT_EQ(pacer.shown.done, 2);
    EXPECT_EQ(pacer.shown.visible(), state != TaskbarState::none);
    EXPECT_EQ(pacer.shown.failed(), state == TaskbarState::error);
  }
}

// The bar's value is done of total; no total shows an empty bar rather than a division by
// zero, and a value past the total is passed on unchanged.
TEST(TaskbarRule, ValueIsDoneOfTotalAndEmptyWithoutATotal) {
  const struct {
    int done, total;
    long long shown_done, shown_total;
  } cases[] = {{3, 8, 3, 8}, {0, 8, 0, 8}, {9, 8, 9, 8}, {0, 0, 0, 1}, {4, 0, 0, 1}, {2, -1, 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.done << " of " << c.total);
    const TaskbarShown::Value value = TaskbarShown{TaskbarState::normal, c.done, c.total}.value();
    EXPECT_EQ(value.done, c.shown_done);
    EXPECT_EQ(value.total, c.shown_total);
  }
}

}  // namespace
