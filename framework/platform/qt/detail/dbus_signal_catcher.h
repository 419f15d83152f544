#pragma once
// Receives D-Bus signals without a meta-object of its own: connected to the argument-free slot
// deleteLater() of every QObject, it takes that call over when it comes from the bus and reads the
// signal from its D-Bus context. Lives on the thread it was moved to; the callback runs there.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QThread>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

namespace fw::platform::detail {

class DBusSignalCatcher final : public QObject, public QDBusContext {
 public:
  explicit DBusSignalCatcher(std::function<void(const QDBusMessage&)> on_signal)
      : on_signal_(std::move(on_signal)) {}

  void* qt_metacast(const char* name) override {
    if (name != nullptr && std::strcmp(name, "QDBusContext") == 0) {
      return static_cast<QDBusContext*>(this);
    }
    return QObject::qt_metacast(name);
  }

  int qt_metacall(QMetaObject::Call call, int id, void** args) override {
    static const int delete_later = QObject::staticMetaObject.indexOfMethod("deleteLater()");
    if (call == QMetaObject::InvokeMetaMethod && id == delete_later && calledFromDBus()) {
      on_signal_(message());
      return -1;
    }
    return QObject::qt_metacall(call, id, args);
  }

 private:
  std::function<void(const QDBusMessage&)> on_signal_;
};

// Stops a catcher's thread, drops the catcher and leaves the private bus (when one was joined under
// `connection_name`). Once Qt is gone neither can be stopped through it any more, so both are left.
inline void stop_dbus_listener(std::unique_ptr<QThread>& thread,
                               std::unique_ptr<DBusSignalCatcher>& catcher, bool private_bus,
                               const QString& connection_name) {
  if (QCoreApplication::instance() == nullptr) {
    static_cast<void>(thread.release());
    static_cast<void>(catcher.release());
    return;
  }
  if (thread) {
    thread->quit();
    thread->wait();
  }
  catcher.reset();
  if (private_bus) QDBusConnection::disconnectFromBus(connection_name);
}

}  // namespace fw::platform::detail
