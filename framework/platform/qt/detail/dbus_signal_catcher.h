#pragma once
// Receives D-Bus signals without a meta-object of its own: connected to the argument-free slot
// deleteLater() of every QObject, it takes that call over when it comes from the bus and reads the
// signal from its D-Bus context. Lives on the thread it was moved to; the callback runs there.

#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <cstring>
#include <functional>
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

}  // namespace fw::platform::detail
