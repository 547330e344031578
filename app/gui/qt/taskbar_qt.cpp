// The taskbar progress on Linux desktops that show one on the program's launcher entry: the
// entry's Update signal (com.canonical.Unity.LauncherEntry) on the session bus, sent from
// the GUI thread a few times a second at most. Without a session bus, or before the
// application exists, nothing is sent.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QString>
#include <QVariantMap>

#include "app/gui/qt/paced_qt.hpp"
#include "app/gui/taskbar.hpp"

namespace {

// The desktop entry the launcher knows the program by (app/resources/tavro-dl.desktop).
constexpr char kApplicationUri[] = "application://tavro-dl.desktop";

// A session bus to send on, known without starting one: Qt would otherwise try to
// launch a bus of its own for a session that has none.
bool has_session_bus() {
  if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

void send(const TaskbarShown& shown) {
  if (!has_session_bus()) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage update = QDBusMessage::createSignal(
      QStringLiteral("/tavro_dl/launcher_entry"), QStringLiteral("com.canonical.Unity.LauncherEntry"),
      QStringLiteral("Update"));
  const TaskbarShown::Value value = shown.value();
  const double fraction = static_cast<double>(value.done) / static_cast<double>(value.total);
  QVariantMap properties;
  properties.insert(QStringLiteral("progress-visible"), shown.visible());
  properties.insert(QStringLiteral("progress"), fraction);
  properties.insert(QStringLiteral("urgent"), shown.failed());
  update << QString::fromLatin1(kApplicationUri) << properties;
  bus.send(update);
}

// Null until the application exists.
PacedQt<TaskbarShown>* channel() {
  if (QCoreApplication::instance() == nullptr) return nullptr;
  static auto* const paced = new PacedQt<TaskbarShown>(send);  // lives with the process
  return paced;
}

}  // namespace

void prepare_taskbar() { (void)channel(); }

void taskbar_progress(int done, int total) {
  if (PacedQt<TaskbarShown>* paced = channel()) offer_taskbar_progress(*paced, done, total);
}

void taskbar_state(TaskbarState state) {
  if (PacedQt<TaskbarShown>* paced = channel()) offer_taskbar_state(*paced, state);
}
