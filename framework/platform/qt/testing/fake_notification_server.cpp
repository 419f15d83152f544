#include "framework/platform/qt/testing/fake_notification_server.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QThread>
#include <QVariantMap>
#include <atomic>
#include <mutex>
#include <optional>

namespace fw::testing {
namespace {

const QString kServerPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kServerInterface = QStringLiteral("org.freedesktop.Notifications");

}  // namespace

// Not in the anonymous namespace: FakeNotificationServer::Impl, a class of the header, holds one.
namespace notification_parts {

class ServerObject final : public QDBusVirtualObject {
 public:
  explicit ServerObject(QStringList capabilities) : capabilities_(std::move(capabilities)) {}

  QString introspect(const QString&) const override { return {}; }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.member() == QLatin1String("GetCapabilities")) {
      {
        std::lock_guard lock(mutex);
        ++capability_queries;
      }
      connection.send(message.createReply(QVariant::fromValue(capabilities_)));
      return true;
    }
    if (message.member() != QLatin1String("Notify")) return false;
    std::optional<std::string> refusal;
    {
      std::lock_guard lock(mutex);
      refusal = std::exchange(next_failure, std::nullopt);
    }
    if (refusal) {
      connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                                               QString::fromStdString(*refusal)));
      return true;
    }
    const auto args = message.arguments();
    NotifyCall call;
    call.app_name = args.value(0).toString().toStdString();
    call.replaces = args.value(1).toUInt();
    call.icon = args.value(2).toString().toStdString();
    call.summary = args.value(3).toString().toStdString();
    call.body = args.value(4).toString().toStdString();
    for (const auto& action : args.value(5).toStringList()) call.actions.push_back(action.toStdString());
    const auto hints = qdbus_cast<QVariantMap>(args.value(6).value<QDBusArgument>());
    for (auto it = hints.begin(); it != hints.end(); ++it) {
      if (it.value().canConvert<QString>()) {
        call.text_hints.emplace(it.key().toStdString(), it.value().toString().toStdString());
      }
    }
    call.timeout = args.value(7).toInt();
    quint32 id;
    {
      std::lock_guard lock(mutex);
      calls.push_back(std::move(call));
      id = ++issued;
    }
    connection.send(message.createReply(QVariant::fromValue(id)));
    return true;
  }

  std::mutex mutex;
  std::vector<NotifyCall> calls;
  int capability_queries = 0;
  quint32 issued = 0;
  std::optional<std::string> next_failure;

 private:
  QStringList capabilities_;
};

}  // namespace notification_parts
using notification_parts::ServerObject;

namespace {

QStringList qt_list(const std::vector<std::string>& texts) {
  QStringList out;
  for (const auto& text : texts) out << QString::fromStdString(text);
  return out;
}

}  // namespace

struct FakeNotificationServer::Impl {
  Impl(const std::string& address, const std::vector<std::string>& capabilities)
      : name(QStringLiteral("fake-notification-server-%1").arg(count.fetch_add(1))),
        bus(QDBusConnection::connectToBus(QString::fromStdString(address), name)),
        server(qt_list(capabilities)) {
    server.moveToThread(&thread);
    thread.start();
    registered = bus.isConnected() && bus.registerVirtualObject(kServerPath, &server) &&
                 bus.registerService(kServerInterface);
  }
  ~Impl() {
    bus.unregisterService(kServerInterface);
    bus.unregisterObject(kServerPath);
    thread.quit();
    thread.wait();
    bus = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(name);
  }
  void send(const char* member, quint32 id, const QVariant& second) {
    auto message = QDBusMessage::createSignal(kServerPath, kServerInterface, QString::fromLatin1(member));
    message << id << second;
    bus.send(message);
  }

  static inline std::atomic<int> count{0};
  QString name;
  QDBusConnection bus;
  ServerObject server;
  QThread thread;
  bool registered = false;
};

FakeNotificationServer::FakeNotificationServer(const std::string& bus_address,
                                               std::vector<std::string> capabilities)
    : impl_(std::make_unique<Impl>(bus_address, capabilities)) {}

FakeNotificationServer::~FakeNotificationServer() = default;

bool FakeNotificationServer::registered() const { return impl_->registered; }

std::vector<NotifyCall> FakeNotificationServer::calls() const {
  std::lock_guard lock(impl_->server.mutex);
  return impl_->server.calls;
}

int FakeNotificationServer::capability_queries() const {
  std::lock_guard lock(impl_->server.mutex);
  return impl_->server.capability_queries;
}

void FakeNotificationServer::fail_next_notify(std::string message) {
  std::lock_guard lock(impl_->server.mutex);
  impl_->server.next_failure = std::move(message);
}

void FakeNotificationServer::invoke_action(std::uint32_t id, const std::string& key) {
  impl_->send("ActionInvoked", id, QString::fromStdString(key));
}

void FakeNotificationServer::close(std::uint32_t id, std::uint32_t reason) {
  impl_->send("NotificationClosed", id, QVariant::fromValue(quint32(reason)));
}

}  // namespace fw::testing
