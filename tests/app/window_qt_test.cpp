// The Qt back end, offscreen: the window as described, texts across the edge, calls from
// another thread, the message box of the download thread, the skins, and a click-through
// of the real handlers against the sample service.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <vector>
#include <thread>

#include "app/core/texts.hpp"
#include "app/gui/handlers.hpp"
#include "app/gui/main_window_layout.hpp"
#include "app/gui/progress_pacer.hpp"
#include "app/gui/qt/window_qt_testing.hpp"
#include "app/gui/window.hpp"
#include "tests/app/service_fixture.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/joined_threads.hpp"
#include "tests/support/patience.hpp"
#include "text/codepage.hpp"
#include "tools/sample-service/fixture.hpp"

namespace {

QString utf8(const char* text) { return QString::fromUtf8(text); }
Text gbk(const char* utf8_text) { return utf8_to_gbk(utf8_text); }

// Runs the GUI thread's events until `done` holds; fails, naming what it `awaited`, only
// when the test's patience runs out first (a hang).
::testing::AssertionResult pump_until(const char* awaited, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + test_support::kPatience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return ::testing::AssertionFailure() << "gave up waiting for " << awaited;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return ::testing::AssertionSuccess();
}

QMessageBox* visible_message_box() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(widget);
    if (box != nullptr && box->isVisible()) return box;
  }
  return nullptr;
}

class QtWindow : public ::testing::Test {
 protected:
  void SetUp() override {
      load_main_window(main_window_events(Text(test_service::base_url())));
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (widget->isVisible() && widget->windowTitle() == utf8("Tavro音乐下载 1.0 本软件由Quenrid编写")) {
        window_ = widget;
      }
    }
    ASSERT_NE(window_, nullptr);
  }
  // No thread of a test outlives it, also when an assertion ended the test early: a box
  // left open is answered, and every download thread is waited for and joined.
  void TearDown() override {
    EXPECT_TRUE(pump_until("the test's download threads to return", [] {
      if (QMessageBox* box = visible_message_box()) box->buttons().front()->click();
      return joined_threads::all_returned();
    }));
    joined_threads::join_all();
    if (window_ != nullptr) window_->close();
    QCoreApplication::processEvents();
  }

  template <class Widget>
  Widget* control(const char* name) const {
    auto* widget = window_->findChild<Widget*>(utf8(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }

  QWidget* window_ = nullptr;
};

TEST_F(QtWindow, IsCentredFixedAndTranslucent) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  EXPECT_EQ(window_->frameGeometry(),
            QRect((screen.width() - 742) / 2, (screen.height() - 272) / 2, 742, 272));
  EXPECT_EQ(window_->minimumSize(), window_->size());  // the client area, inside the frame
  EXPECT_EQ(window_->maximumSize(), window_->size());
  const Qt::WindowFlags flags = window_->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(qRound(window_->windowOpacity() * 255), 240);
  EXPECT_EQ(window_->palette().color(QPalette::Window), window_->palette().color(QPalette::Button));

  const QIcon icon = window_->windowIcon();
  EXPECT_TRUE(icon.availableSizes().contains(QSize(128, 128)));
  EXPECT_TRUE(icon.pixmap(128, 128).toImage().hasAlphaChannel());
}

TEST_F(QtWindow, ControlsAreNamedPlacedAndCaptioned) {
  const struct {
    const char* name;
    const char* type;
    QRect geometry;
    const char* text;
  } cases[] = {
      {"编辑框1", "QPlainTextEdit", QRect(8, 8, 720, 184), ""},
      {"标签1", "QLabel", QRect(22, 207, 72, 24), "请输入编码："},
      {"编辑框2", "QLineEdit", QRect(96, 206, 104, 26), ""},
      {"按钮1", "QPushButton", QRect(210, 206, 128, 24), "获取载链接"},
      {"按钮2", "QPushButton", QRect(346, 206, 128, 24), "下载"},
      {"标签2", "QLabel", QRect(491, 209, 224, 16), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget* widget = control<QWidget>(c.name);
    ASSERT_NE(widget, nullptr);
    EXPECT_STREQ(widget->metaObject()->className(), c.type);
    EXPECT_EQ(widget->geometry(), c.geometry);
    EXPECT_TRUE(widget->isVisible());
    EXPECT_TRUE(widget->isEnabled());
    EXPECT_EQ(widget->focusPolicy() == Qt::NoFocus, std::string(c.type) == "QLabel");
  }
  EXPECT_EQ(control<QLabel>("标签1")->text(), utf8("请输入编码："));
  EXPECT_EQ(control<QPushButton>("按钮1")->text(), utf8("获取载链接"));
  EXPECT_EQ(control<QPushButton>("按钮2")->text(), utf8("下载"));
  auto* list = control<QPlainTextEdit>("编辑框1");
  EXPECT_EQ(list->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_EQ(list->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(list->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_FALSE(list->isReadOnly());
}

// The bar takes the free strip between 编辑框1 and the row below it: inside the client
// area, over no other control, empty at start and out of the Tab order.
TEST_F(QtWindow, ProgressBarFitsBetweenTheControlsAndStartsEmpty) {
  auto* bar = control<QProgressBar>("进度条1");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->geometry(), QRect(8, 196, 720, 6));
  EXPECT_TRUE(window_->rect().contains(bar->geometry()));
  for (const char* name : {"编辑框1", "标签1", "编辑框2", "按钮1", "按钮2", "标签2"}) {
    EXPECT_FALSE(control<QWidget>(name)->geometry().intersects(bar->geometry())) << name;
  }
  EXPECT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->value(), bar->minimum());
  EXPECT_EQ(bar->focusPolicy(), Qt::NoFocus);
}

TEST_F(QtWindow, TextsCrossTheEdgeBothWays) {
  set_control_text(Control::segment_list, gbk("第一行\r\n運河東岸"));
  EXPECT_EQ(control<QPlainTextEdit>("编辑框1")->toPlainText(), utf8("第一行\n運河東岸"));
  append_edit_text(Control::segment_list, gbk("\r\n末行\r\n"));
  EXPECT_EQ(get_control_text(Control::segment_list), gbk("第一行\r\n運河東岸\r\n末行\r\n"));

  control<QLineEdit>("编辑框2")->setText(utf8("编码 1001"));
  EXPECT_EQ(get_control_text(Control::code_box), gbk("编码 1001"));
  append_edit_text(Control::code_box, "2");
  EXPECT_EQ(get_control_text(Control::code_box), gbk("编码 10012"));

  set_control_text(Control::status_label, texts::kLinksDone);
  EXPECT_EQ(control<QLabel>("标签2")->text(), utf8("下载链接获取完成！！"));
  set_control_disabled(Control::get_links_button, true);
  EXPECT_FALSE(control<QPushButton>("按钮1")->isEnabled());
}

TEST_F(QtWindow, EnterInTheListBoxIsALineBreak) {
  auto* list = control<QPlainTextEdit>("编辑框1");
  list->setFocus();
  QTest::keyClicks(list, "ab");
  QTest::keyClick(list, Qt::Key_Return);
  QTest::keyClicks(list, "c");
  EXPECT_EQ(get_control_text(Control::segment_list), Text("ab\r\nc"));
}

TEST_F(QtWindow, CallsFromAnotherThreadTakeEffectBeforeTheyReturn) {
  std::atomic<bool> done = false;
  Text seen;
  std::thread worker([&] {
    set_control_text(Control::status_label, texts::kDownloading);
    seen = get_control_text(Control::status_label);
    set_control_disabled(Control::download_button, true);
    done = true;
  });
  ASSERT_TRUE(pump_until("the thread's calls to return", [&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(seen, Text(texts::kDownloading));
  EXPECT_FALSE(control<QPushButton>("按钮2")->isEnabled());
}

TEST_F(QtWindow, MessageBoxOfAnotherThreadLeavesTheWindowUsable) {
  std::atomic<bool> returned = false;
  std::thread worker([&] {
    message_box(texts::kDownloadDone, 0, texts::kNoticeCaption);
    returned = true;
  });
  ASSERT_TRUE(pump_until("the message box", [] { return visible_message_box() != nullptr; }));
  QMessageBox* box = visible_message_box();
  EXPECT_EQ(box->text(), utf8("下载完成！！！"));
  EXPECT_EQ(box->windowTitle(), utf8("温馨提示！！！"));
  EXPECT_EQ(box->parentWidget(), nullptr);
  EXPECT_EQ(box->buttons().size(), 1);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);  // the main window takes input
  QTest::keyClicks(control<QLineEdit>("编辑框2"), "7");
  EXPECT_EQ(get_control_text(Control::code_box), Text("7"));

  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(returned);
  QTest::mouseClick(box->buttons().front(), Qt::LeftButton);
  ASSERT_TRUE(pump_until("message_box to return", [&] { return returned.load(); }));
  worker.join();
}

TEST_F(QtWindow, EachSkinStyleFramesControlsInItsColour) {
  const struct {
    int style;
    QColor frame;
  } cases[] = {{1, QColor(123, 158, 189)}, {2, QColor(164, 185, 127)}, {3, QColor(198, 197, 215)}};
  auto left_edge = [](QWidget* widget) {
    const QImage image = widget->grab().toImage();
    return QColor(image.pixel(0, image.height() / 2));
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    apply_control_skin(c.style);
    EXPECT_EQ(left_edge(control<QPushButton>("按钮1")), c.frame);
    EXPECT_EQ(left_edge(control<QLineEdit>("编辑框2")), c.frame);
    EXPECT_EQ(left_edge(control<QPlainTextEdit>("编辑框1")), c.frame);
    QPushButton later(utf8("后来的按钮"));  // created after the skin: skinned too
    later.resize(100, 24);
    EXPECT_EQ(left_edge(&later), c.frame);
  }
  apply_control_skin(0);
  const QColor plain = left_edge(control<QPushButton>("按钮1"));
  for (const auto& c : cases) EXPECT_NE(plain, c.frame);
}

TEST_F(QtWindow, ClickThroughFromCodeToFile) {
  const auto file = std::filesystem::read_symlink("/proc/self/exe").parent_path() /
                    "運河東岸的雨夜錦書.ts";
  std::filesystem::remove(file);
  QTest::keyClicks(control<QLineEdit>("编辑框2"), "1001");
  QTest::mouseClick(control<QPushButton>("按钮1"), Qt::LeftButton);
  EXPECT_EQ(control<QPlainTextEdit>("编辑框1")->toPlainText().count(QLatin1Char('\n')), 6);
  EXPECT_EQ(control<QLabel>("标签2")->text(), utf8("下载链接获取完成！！"));

  QTest::mouseClick(control<QPushButton>("按钮2"), Qt::LeftButton);
  ASSERT_TRUE(pump_until("the message box", [] { return visible_message_box() != nullptr; }));
  for (const char* name : {"编辑框1", "编辑框2", "按钮1", "按钮2"}) {
    EXPECT_FALSE(control<QWidget>(name)->isEnabled()) << name;
  }
  EXPECT_EQ(visible_message_box()->text(), utf8("下载完成！！！"));
  QTest::mouseClick(visible_message_box()->buttons().front(), Qt::LeftButton);
  ASSERT_TRUE(pump_until("按钮2 enabled again", [&] { return control<QPushButton>("按钮2")->isEnabled(); }));
  for (const char* name : {"编辑框1", "编辑框2", "按钮1"}) {
    EXPECT_TRUE(control<QWidget>(name)->isEnabled()) << name;
  }
  EXPECT_EQ(control<QLabel>("标签2")->text(), QString());

  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), sample_service::fixture_bytes());
  std::filesystem::remove(file);
}

// A sound with a failed segment: the bar ends at every listed segment tried, with the bytes
// kept in its tooltip, by the time the box shows; the next download starts it empty again.
TEST_F(QtWindow, ProgressBarCountsEachSegmentTriedAndStartsEmptyAgain) {
  const auto file = std::filesystem::read_symlink("/proc/self/exe").parent_path() /
                    "缺失的分段.ts";
  auto* bar = control<QProgressBar>("进度条1");
  QSignalSpy values(bar, &QProgressBar::valueChanged);
  std::string kept;  // the sound without its third segment, which is refused
  for (std::size_t i = 0; i < sample_service::kFixtureSegmentCount; ++i) {
    if (i != 2) kept += sample_service::fixture_segment(i);
  }
  QTest::keyClicks(control<QLineEdit>("编辑框2"), "seg-404");
  QTest::mouseClick(control<QPushButton>("按钮1"), Qt::LeftButton);
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    values.clear();
    QTest::mouseClick(control<QPushButton>("按钮2"), Qt::LeftButton);
    ASSERT_TRUE(pump_until("the message box", [] { return visible_message_box() != nullptr; }));
    EXPECT_EQ(visible_message_box()->text(), utf8("下载完成，但有1个片段下载失败！！！"));
    EXPECT_EQ(bar->maximum(), 6);
    EXPECT_EQ(bar->value(), 6);
    EXPECT_EQ(bar->toolTip(),
              QStringLiteral("6 / 6 个片段，已保存 %1 字节").arg(kept.size()));
    if (run == 1) {  // the second download began from an empty bar
      ASSERT_FALSE(values.isEmpty());
      EXPECT_EQ(values.front().front().toInt(), 0);
    }
    QTest::mouseClick(visible_message_box()->buttons().front(), Qt::LeftButton);
    ASSERT_TRUE(pump_until("按钮2 enabled again", [&] { return control<QPushButton>("按钮2")->isEnabled(); }));
    EXPECT_EQ(bar->value(), 6);  // full until the next download
  }
  std::filesystem::remove(file);
}

// 5,000 tiny segments: the bar is shown a value at most once a tick of the pacing
// interval while values come, plus the wakes that start each run of ticks and the urgent
// start and end, so the count is bounded by the elapsed time, whatever the segment count.
TEST_F(QtWindow, ProgressOfManySegmentsIsPaced) {
  const auto file = std::filesystem::read_symlink("/proc/self/exe").parent_path() /
                    "合成音 synth-5000x188.ts";
  auto* bar = control<QProgressBar>("进度条1");
  QTest::keyClicks(control<QLineEdit>("编辑框2"), "synth-5000x188");
  QTest::mouseClick(control<QPushButton>("按钮1"), Qt::LeftButton);
  const int shown_before = progress_updates_shown_for_testing();
  const auto start = std::chrono::steady_clock::now();
  QTest::mouseClick(control<QPushButton>("按钮2"), Qt::LeftButton);
  ASSERT_TRUE(pump_until("the message box", [] { return visible_message_box() != nullptr; }));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  const int shown = progress_updates_shown_for_testing() - shown_before;
  EXPECT_EQ(visible_message_box()->text(), utf8("下载完成！！！"));
  EXPECT_EQ(bar->value(), 5000);
  EXPECT_EQ(bar->maximum(), 5000);
  // Each run of ticks lasts at least one interval and shows at most one value a tick
  // plus the wake that began it; the start and end add one each.
  const auto ticks = static_cast<int>(elapsed / kProgressInterval);
  EXPECT_GE(shown, 2);
  EXPECT_LE(shown, 2 * (ticks + 1) + 2) << "over " << ticks << " intervals";
  QTest::mouseClick(visible_message_box()->buttons().front(), Qt::LeftButton);
  ASSERT_TRUE(pump_until("按钮2 enabled again", [&] { return control<QPushButton>("按钮2")->isEnabled(); }));
  std::filesystem::remove(file);
}

// The launcher entry's Update signals as a monitor of the bus printed them, each as
// "shown PROGRESS" or "hidden", with " urgent" when the entry asks for attention.
std::vector<std::string> launcher_updates(const std::string& monitor_output) {
  std::vector<std::string> updates;
  std::istringstream lines(monitor_output);
  std::string line, key;
  std::string visible, progress, urgent;
  auto finish = [&] {
    if (visible.empty()) return;
    updates.push_back(visible == "true" ? "shown " + progress + (urgent == "true" ? " urgent" : "")
                                        : "hidden");
    visible.clear();
  };
  while (std::getline(lines, line)) {
    if (line.find("member=Update") != std::string::npos) finish();
    if (const auto at = line.find("string \""); at != std::string::npos) key = line.substr(at + 8);
    const std::string value = line.substr(line.find_last_of(' ') + 1);
    if (line.find("variant") == std::string::npos) continue;
    if (key == "progress-visible\"") visible = value;
    if (key == "progress\"") progress = value;
    if (key == "urgent\"") urgent = value;
  }
  finish();
  return updates;
}

// A session bus of the test's own, watched by a monitor: a download with a failed segment
// shows the launcher entry's progress from 0 while under way, full at its end, then asks
// for attention (the error) while the box is open, and hides it once the box has closed.
TEST_F(QtWindow, LauncherEntryFollowsADownloadOnTheSessionBus) {
  using namespace std::chrono_literals;
  for (const char* tool : {"/usr/bin/dbus-daemon", "/usr/bin/dbus-monitor"}) {
    if (!std::filesystem::exists(tool)) GTEST_SKIP() << "needs " << tool;
  }
  test_support::ChildProcess bus("/usr/bin/dbus-daemon",
                                 {"--session", "--nofork", "--print-address=1",
                                  "--address=unix:tmpdir=/tmp"});
  const std::optional<std::string> address = bus.read_line(test_support::kPatience);
  ASSERT_TRUE(address) << "the bus gave no address";
  qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray::fromStdString(*address));
  test_support::ChildProcess monitor(
      "/usr/bin/dbus-monitor",
      {"--address", *address, "type='signal',interface='com.canonical.Unity.LauncherEntry'"});
  std::string seen;
  while (seen.find("member=NameLost") == std::string::npos) {  // it is monitoring now
    const std::optional<std::string> more = monitor.read_output(test_support::kPatience);
    ASSERT_TRUE(more) << "the monitor did not start: " << seen;
    seen += *more;
  }

  const auto file = std::filesystem::read_symlink("/proc/self/exe").parent_path() /
                    "缺失的分段.ts";
  QTest::keyClicks(control<QLineEdit>("编辑框2"), "seg-404");
  QTest::mouseClick(control<QPushButton>("按钮1"), Qt::LeftButton);
  QTest::mouseClick(control<QPushButton>("按钮2"), Qt::LeftButton);
  ASSERT_TRUE(pump_until("the message box", [] { return visible_message_box() != nullptr; }));
  QTest::mouseClick(visible_message_box()->buttons().front(), Qt::LeftButton);
  ASSERT_TRUE(pump_until("按钮2 enabled again", [&] { return control<QPushButton>("按钮2")->isEnabled(); }));
  std::filesystem::remove(file);

  std::vector<std::string> updates;
  const auto deadline = std::chrono::steady_clock::now() + test_support::kPatience;
  while ((updates.empty() || updates.back() != "hidden") &&
         std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (const std::optional<std::string> more = monitor.read_output(100ms)) seen += *more;
    updates = launcher_updates(seen);
  }
  qunsetenv("DBUS_SESSION_BUS_ADDRESS");
  ASSERT_GE(updates.size(), 4u) << seen;
  EXPECT_EQ(updates.front(), "shown 0");
  EXPECT_EQ(std::vector<std::string>(updates.end() - 3, updates.end()),
            (std::vector<std::string>{"shown 1", "shown 1 urgent", "hidden"}));
  for (std::size_t i = 1; i + 3 < updates.size(); ++i) {
    EXPECT_TRUE(updates[i].starts_with("shown 0")) << updates[i];  // a value under way
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
