// The window operations over Qt 6 Widgets. Texts cross the edge here: code page 936
// inside, UTF-16 in Qt. Only the GUI thread touches widgets: an operation called from
// another thread is queued for the GUI thread and returns once it has run there.
#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QWidget>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>

#include "app/gui/main_window_layout.hpp"
#include "app/gui/progress_tip.hpp"
#include "app/gui/qt/paced_qt.hpp"
#include "app/gui/taskbar.hpp"
#include "app/gui/qt/skin_qt.hpp"
#include "app/gui/qt/window_qt_testing.hpp"
#include "text/cp936_unicode.hpp"

namespace {

// ---- texts at the edge ----------------------------------------------------------------

QString to_qstring(const Text& text) { return QString::fromStdU16String(cp936_to_utf16(text)); }

Text to_text(const QString& string) { return utf16_to_cp936(string.toStdU16String()); }

// ---- calls into the GUI thread --------------------------------------------------------

// Runs work on the GUI thread for other threads. A caller waits until its work has
// finished there; once the main window has closed, queued and later calls never run and
// their callers wait for ever: the program is ending and takes them with it.
//
// The calls wait in a queue of our own, under a std::mutex, and only the wake-up travels
// through Qt's event queue. Qt's queued calls (QMetaObject::invokeMethod) would keep the
// same guarantees, but they hand the call's data over under Qt's futex-based locks, which
// ThreadSanitizer can't see: it reports every such call as a race. Our lock it sees.
class GuiThread {
 public:
  using Finish = std::function<void()>;

  // On the GUI thread, once the application exists.
  void attach() {
    {
      std::lock_guard lock(mutex_);
      if (waker_ == nullptr) waker_ = new Waker(*this);  // lives with the process
    }
    gui_thread_ = QThread::currentThread();
  }

  // Before attach() there is only the one thread.
  bool is_current() const {
    const QThread* gui = gui_thread_.load();
    return gui == nullptr || QThread::currentThread() == gui;
  }

  void set_closed(bool closed) {
    std::lock_guard lock(mutex_);
    closed_ = closed;
    if (!closed) queue_.clear();
  }

  // Runs work at once on the GUI thread; from another thread, there, returning after it.
  void run(const std::function<void()>& work) {
    if (is_current()) return work();
    run_until_finished([&work](const Finish& finish) {
      work();
      finish();
    });
  }

  // From another thread: runs start(finish) on the GUI thread and returns once finish()
  // has been called there, which start may leave to a later event.
  void run_until_finished(std::function<void(const Finish&)> start) {
    const auto call = std::make_shared<Call>(std::move(start));
    std::unique_lock lock(mutex_);
    queue_.push_back(call);
    QCoreApplication::postEvent(waker_, new QEvent(QEvent::User));
    finished_.wait(lock, [&] { return call->finished; });
  }

 private:
  struct Call {
    explicit Call(std::function<void(const Finish&)> s) : start(std::move(s)) {}
    std::function<void(const Finish&)> start;
    bool finished = false;
  };

  // Receives the wake-ups on the GUI thread. It leaves the event alone: Qt deletes it once
  // delivered.
  class Waker : public QObject {
   public:
    explicit Waker(GuiThread& gui_thread) : gui_thread_(gui_thread) {}

   protected:
    void customEvent(QEvent*) override { gui_thread_.run_queued(); }

   private:
    GuiThread& gui_thread_;
  };

  void run_queued() {
    for (;;) {
      std::shared_ptr<Call> call;
      {
        std::lock_guard lock(mutex_);
        if (closed_ || queue_.empty()) return;
        call = queue_.front();
        queue_.pop_front();
      }
      call->start([this, call] { finish(*call); });
    }
  }

  void finish(Call& call) {
    {
      std::lock_guard lock(mutex_);
      call.finished = true;
    }
    finished_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable finished_;
  std::deque<std::shared_ptr<Call>> queue_;
  bool closed_ = false;
  Waker* waker_ = nullptr;
  std::atomic<const QThread*> gui_thread_ = nullptr;
};

GuiThread g_gui_thread;

// ---- the main window ------------------------------------------------------------------

QString control_name(Control control) {
  return QString::fromUtf8(control_layout(control).name);
}

QWidget* make_control(ControlKind kind, QWidget* parent) {
  switch (kind) {
    case ControlKind::multi_line_edit: {
      auto* edit = new QPlainTextEdit(parent);
      edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);  // wraps on screen only
      edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      return edit;
    }
    case ControlKind::single_line_edit:
      return new QLineEdit(parent);
    case ControlKind::push_button:
      return new QPushButton(parent);
    case ControlKind::label: {
      auto* label = new QLabel(parent);
      label->setTextFormat(Qt::PlainText);
      label->setFocusPolicy(Qt::NoFocus);
      return label;
    }
    case ControlKind::progress_bar: {
      auto* bar = new QProgressBar(parent);
      bar->setTextVisible(false);  // too thin for text: the count is in its tooltip
      bar->setRange(0, 1);
      bar->setValue(0);
      bar->setFocusPolicy(Qt::NoFocus);
      return bar;
    }
  }
  return nullptr;
}

// Texts of the multi-line edit box use "\r\n" inside and "\n" in Qt.
void set_widget_text(QWidget* widget, const QString& text) {
  if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) {
    edit->setPlainText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  } else if (auto* line = qobject_cast<QLineEdit*>(widget)) {
    line->setText(text);
  } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
    button->setText(text);
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(text);
  }
}

QString widget_text(const QWidget* widget) {
  if (auto* edit = qobject_cast<const QPlainTextEdit*>(widget)) {
    return edit->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  }
  if (auto* line = qobject_cast<const QLineEdit*>(widget)) return line->text();
  if (auto* button = qobject_cast<const QPushButton*>(widget)) return button->text();
  if (auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
  return QString();
}

void append_widget_text(QWidget* widget, const QString& text) {
  if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) {
    edit->moveCursor(QTextCursor::End);
    edit->ensureCursorVisible();
    edit->insertPlainText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    edit->ensureCursorVisible();
  } else if (auto* line = qobject_cast<QLineEdit*>(widget)) {
    line->end(false);
    line->insert(text);
  }
}

class MainWindow : public QWidget {
 public:
  explicit MainWindow(const WindowEvents& events)
      : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                             Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                             Qt::WindowCloseButtonHint) {
    setWindowTitle(to_qstring(kMainWindowCaption));
    setWindowIcon(QIcon(QStringLiteral(":/tavro/tavro-dl.png")));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));  // button face
    setPalette(palette);
    setAutoFillBackground(true);
    for (const ControlLayout& layout : kMainWindowControls) {
      QWidget* widget = make_control(layout.kind, this);
      widget->setObjectName(control_name(layout.control));
      widget->setGeometry(layout.left, layout.top, layout.width, layout.height);
      set_widget_text(widget, to_qstring(layout.initial_text));
      controls_[static_cast<std::size_t>(layout.control)] = widget;
    }
    connect_button(Control::get_links_button, events.get_links_clicked);
    connect_button(Control::download_button, events.download_clicked);
    fit_frame();
  }

  QWidget* control(Control control) const { return controls_[static_cast<std::size_t>(control)]; }

 protected:
  void closeEvent(QCloseEvent* event) override {
    g_gui_thread.set_closed(true);
    QWidget::closeEvent(event);
    QCoreApplication::quit();
  }
  // The window manager's frame arrives after the window is shown.
  void moveEvent(QMoveEvent* event) override {
    QWidget::moveEvent(event);
    fit_frame();
  }
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    fit_frame();
  }

 private:
  void connect_button(Control button, const std::function<void()>& handler) {
    if (!handler) return;
    QObject::connect(qobject_cast<QPushButton*>(control(button)), &QPushButton::clicked,
                     [handler] { handler(); });
  }

  // Outer size 742 x 272 with the frame, centred on the screen: done again whenever the
  // frame's size changes, which happens once a window manager frames the window.
  void fit_frame() {
    const QSize frame = frameGeometry().size() - size();
    if (frame == fitted_frame_) return;
    fitted_frame_ = frame;
    setFixedSize(kMainWindowWidth - frame.width(), kMainWindowHeight - frame.height());
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen->geometry();
    move(area.x() + (area.width() - kMainWindowWidth) / 2,
         area.y() + (area.height() - kMainWindowHeight) / 2);
  }

  QWidget* controls_[std::size(kMainWindowControls)] = {};
  QSize fitted_frame_{-1, -1};
};

QPointer<MainWindow> g_main_window;  // GUI thread only

QApplication& application() {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return *app;
  static int argc = 1;
  static char name[] = "tavro-dl";
  static char* argv[] = {name, nullptr};
  return *new QApplication(argc, argv);  // lives until the process ends
}

bool is_set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

QWidget* control_widget(Control control) {
  return g_main_window ? g_main_window->control(control) : nullptr;
}

// A box without owner, one OK button and no icon: the program shows its outcomes with
// style 0 alone, so no other style is drawn.
QMessageBox* make_message_box(const Text& message, const Text& caption) {
  return new QMessageBox(QMessageBox::NoIcon, to_qstring(caption), to_qstring(message),
                         QMessageBox::Ok);
}

// ---- the progress bar ------------------------------------------------------------------

// On the GUI thread: `done` of `total` (an empty bar for total 0), the bytes in the tooltip.
void show_progress(const ShownProgress& progress) {
  auto* bar = qobject_cast<QProgressBar*>(control_widget(Control::progress_bar));
  if (bar == nullptr) return;
  bar->setRange(0, progress.total > 0 ? progress.total : 1);
  bar->setValue(progress.total > 0 ? progress.done : 0);
  bar->setToolTip(to_qstring(progress_tip(progress)));
}

PacedQt<ShownProgress>& progress_channel() {
  static auto* const channel = new PacedQt<ShownProgress>(show_progress);  // lives with the process
  return *channel;
}

}  // namespace

// ---- the window operations of app/gui/window.hpp ------------------------------------

// A platform named by QT_QPA_PLATFORM (offscreen, say) needs no display; otherwise X11 or
// Wayland does, and without one Qt would abort the process.
bool display_available() {
  return is_set("QT_QPA_PLATFORM") || is_set("DISPLAY") || is_set("WAYLAND_DISPLAY");
}

void load_main_window(const WindowEvents& events) {
  QApplication& app = application();
  app.setQuitOnLastWindowClosed(false);  // closing the main window ends the loop, boxes or not
  app.setWindowIcon(QIcon(QStringLiteral(":/tavro/tavro-dl.png")));
  g_gui_thread.attach();
  g_gui_thread.set_closed(false);
  progress_channel();  // made on the GUI thread
  prepare_taskbar();  // on the GUI thread too
  delete g_main_window;
  g_main_window = new MainWindow(events);
  if (events.created) events.created();
  g_main_window->show();
}

void run_message_loop() {
  if (g_main_window && g_main_window->isVisible()) QApplication::exec();
}

void set_control_text(Control control, const Text& text) {
  g_gui_thread.run([&] {
    if (QWidget* widget = control_widget(control)) set_widget_text(widget, to_qstring(text));
  });
}

Text get_control_text(Control control) {
  Text text;
  g_gui_thread.run([&] {
    if (QWidget* widget = control_widget(control)) text = to_text(widget_text(widget));
  });
  return text;
}

void set_control_disabled(Control control, bool disabled) {
  g_gui_thread.run([&] {
    if (QWidget* widget = control_widget(control)) widget->setEnabled(!disabled);
  });
}

void append_edit_text(Control control, const Text& text) {
  g_gui_thread.run([&] {
    if (QWidget* widget = control_widget(control)) append_widget_text(widget, to_qstring(text));
  });
}

// On the GUI thread: an application-modal box. From another thread: a box shown by the
// GUI thread, which keeps the main window usable while the caller waits for the box.
void message_box(const Text& message, int, const Text& caption) {
  if (g_gui_thread.is_current()) {
    std::unique_ptr<QMessageBox> box(make_message_box(message, caption));
    box->exec();
    return;
  }
  g_gui_thread.run_until_finished([&](const GuiThread::Finish& finish) {
    QMessageBox* box = make_message_box(message, caption);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->setProperty(kUnskinnedProperty, true);  // it belongs to the calling thread
    QObject::connect(box, &QMessageBox::finished, box, [finish] { finish(); });
    box->show();
    box->raise();
    box->activateWindow();
  });
}

NativeWindow window_handle(Window) {
  NativeWindow handle = 0;
  g_gui_thread.run([&] {
    if (g_main_window) handle = static_cast<NativeWindow>(g_main_window->winId());
  });
  return handle;
}

void set_window_alpha(NativeWindow window, int alpha) {
  const int opaque = 255;
  const int value = alpha >= 0 && alpha <= opaque ? alpha : opaque;
  g_gui_thread.run([&] {
    if (QWidget* widget = QWidget::find(static_cast<WId>(window))) {
      widget->setWindowOpacity(value / double(opaque));
    }
  });
}

void apply_control_skin(int style) {
  g_gui_thread.run([&] { apply_skin(style); });
}

void report_progress(int done, int total, long long bytes) {
  const ShownProgress progress{done, total, bytes};
  progress_channel().update([&](ShownProgress& latest) { latest = progress; }, progress.urgent());
}

int progress_updates_shown_for_testing() { return progress_channel().shown(); }
