#include "framework/platform/qt/nm_connectivity.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QThread>
#include <QVariantMap>
#include <atomic>
#include <memory>

#include "framework/log/log.h"
#include "framework/platform/qt/detail/dbus_signal_catcher.h"

namespace fw::platform {
namespace {

const QString kService = QStringLiteral("org.freedesktop.NetworkManager");
const QString kPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kInterface = QStringLiteral("org.freedesktop.NetworkManager");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kConnectivity = QStringLiteral("Connectivity");
constexpr int kCallTimeoutMs = 1000;

std::atomic<unsigned> listener_count{0};

QVariant unwrap(QVariant v) {
  while (v.canConvert<QDBusVariant>()) v = v.value<QDBusVariant>().variant();
  return v;
}

// The changed properties of a PropertiesChanged signal (interface, changed map, invalidated list),
// as a map whatever form QtDBus left it in.
QVariantMap changed_properties(const QDBusMessage& message) {
  const auto args = message.arguments();
  if (args.size() < 2 || args.at(0).toString() != kInterface) return {};
  const QVariant changed = args.at(1);
  if (changed.canConvert<QDBusArgument>()) {
    QVariantMap map;
    changed.value<QDBusArgument>() >> map;
    return map;
  }
  return changed.toMap();
}

std::optional<std::uint32_t> read_connectivity(const QDBusConnection& bus) {
  auto call = QDBusMessage::createMethodCall(kService, kPath, kProperties, QStringLiteral("Get"));
  call << kInterface << kConnectivity;
  const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    return std::nullopt;
  }
  bool ok = false;
  const std::uint32_t state = unwrap(reply.arguments().front()).toUInt(&ok);
  if (!ok) return std::nullopt;
  return state;
}

}  // namespace

NetworkReach network_reach_of_nm_state(std::uint32_t state) {
  switch (state) {
    case 1:
      return NetworkReach::None;
    case 2:
      return NetworkReach::Portal;
    case 3:
      return NetworkReach::Local;
    case 4:
      return NetworkReach::Internet;
    default:
      return NetworkReach::Unknown;
  }
}

std::optional<Subscription> watch_network_reach(std::function<void(NetworkReach)> on_change,
                                                std::optional<std::string> bus_address) {
  if (QCoreApplication::instance() == nullptr) return std::nullopt;
  const QString name = QStringLiteral("connectivity-%1").arg(listener_count.fetch_add(1));
  const bool private_bus = bus_address.has_value();
  QDBusConnection bus =
      private_bus ? QDBusConnection::connectToBus(QString::fromStdString(*bus_address), name)
                  : QDBusConnection::systemBus();
  auto leave = [&] {
    if (private_bus) QDBusConnection::disconnectFromBus(name);
  };
  if (!bus.isConnected()) {
    leave();
    return std::nullopt;
  }
  const auto first = read_connectivity(bus);
  if (!first) {
    fw::log::info("fw::platform::connectivity",
                  "NetworkManager does not answer; the network counts as reachable");
    leave();
    return std::nullopt;
  }
  auto thread = std::make_unique<QThread>();
  thread->setObjectName(QStringLiteral("connectivity"));
  auto catcher =
      std::make_unique<detail::DBusSignalCatcher>([on_change](const QDBusMessage& message) {
        const QVariantMap changed = changed_properties(message);
        const auto found = changed.find(kConnectivity);
        if (found == changed.end()) return;
        bool ok = false;
        const std::uint32_t state = unwrap(*found).toUInt(&ok);
        if (ok) on_change(network_reach_of_nm_state(state));
      });
  catcher->moveToThread(thread.get());
  thread->start();
  if (!bus.connect(kService, kPath, kProperties, QStringLiteral("PropertiesChanged"), catcher.get(),
                   SLOT(deleteLater()))) {
    thread->quit();
    thread->wait();
    leave();
    return std::nullopt;
  }
  on_change(network_reach_of_nm_state(*first));
  return Subscription(
      [bus, name, private_bus, thread = std::move(thread), catcher = std::move(catcher)]() mutable {
        if (QCoreApplication::instance() != nullptr && catcher) {
          bus.disconnect(kService, kPath, kProperties, QStringLiteral("PropertiesChanged"),
                         catcher.get(), SLOT(deleteLater()));
        }
        detail::stop_dbus_listener(thread, catcher, private_bus, name);
      });
}

}  // namespace fw::platform
