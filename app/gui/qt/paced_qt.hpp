// A ProgressPacer (app/gui/progress_pacer.hpp) on Qt's GUI thread: offers from any thread,
// a posted event to wake the GUI thread, a timer of kProgressInterval while values come,
// and `show` called there with each value taken.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimerEvent>
#include <atomic>

#include "app/gui/progress_pacer.hpp"

template <class Value>
class PacedQt final : public QObject {
 public:
  using Show = void (*)(const Value&);

  // Lives on the application's thread, whichever thread makes it; the application must exist.
  explicit PacedQt(Show show) : show_(show) { moveToThread(QCoreApplication::instance()->thread()); }

  // Any thread; returns at once.
  template <class Change>
  void update(const Change& change, bool urgent) {
    if (pacer_.update(change, urgent)) QCoreApplication::postEvent(this, new QEvent(QEvent::User));
  }

  // How many values have been shown: for tests of the pacing.
  int shown() const { return shown_.load(); }

 protected:
  void customEvent(QEvent*) override { step(); }
  void timerEvent(QTimerEvent*) override { step(); }

 private:
  void step() {
    const std::optional<Value> value = pacer_.take();
    if (!value) {
      if (timer_ != 0) killTimer(timer_);
      timer_ = 0;
      return;
    }
    show_(*value);
    ++shown_;
    if (timer_ == 0) timer_ = startTimer(kProgressInterval);
  }

  Show show_;
  ProgressPacer<Value> pacer_;
  int timer_ = 0;  // GUI thread only
  std::atomic<int> shown_ = 0;
};
