/*
 * Reports network reach from NetworkManager's Connectivity property over D-Bus. A blocking read
 * supplies the first value, then PropertiesChanged signals, handled on a thread of their own,
 * supply the later ones. Both pass through reach_of, which checks a "none" state against the
 * kernel's default routes before it is believed. Watching starts only once the service has
 * answered, and each early exit undoes what was set up before it.
 */
#include "framework/platform/qt/nm_connectivity.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QThread>
#include <QVariantMap>
#include <atomic>
#include <fstream>
#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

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

// Gives each watch its own connection name. QtDBus keeps connections by name, so two private
// watches under one name would share a connection, and dropping one would cut off the other.
std::atomic<unsigned> listener_count{0};

// D-Bus variants can be nested, and a conversion to a number needs the innermost value, hence the
// loop.
QVariant unwrap(QVariant v) {
  while (v.canConvert<QDBusVariant>()) v = v.value<QDBusVariant>().variant();
  return v;
}

// The changed properties of a PropertiesChanged signal (interface, changed map, invalidated list),
// as a map whatever form QtDBus left it in.
QVariantMap changed_properties(const QDBusMessage& message) {
  const auto args = message.arguments();
  // The signal is sent for any interface on the object path, so the first argument decides whether
  // the changes concern this one. An empty map then reads as "Connectivity did not change".
  if (args.size() < 2 || args.at(0).toString() != kInterface) return {};
  const QVariant changed = args.at(1);
  // QtDBus can hand a map over still marshalled as a QDBusArgument, which toMap would not unpack;
  // it has to be streamed out.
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
  // Blocks the calling thread for up to kCallTimeoutMs, one second, when the service is silent. An
  // error reply and a timeout both end as none.
  const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    return std::nullopt;
  }
  bool ok = false;
  // The flag tells a real 0, which is a valid state, from a value that isn't a number.
  const std::uint32_t state = unwrap(reply.arguments().front()).toUInt(&ok);
  if (!ok) return std::nullopt;
  return state;
}

// Returns views into `line`, so the table text must outlive them. Leading and trailing separators
// yield no empty fields.
std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

template <class F>
bool any_line(std::string_view table, F&& matches) {
  // Each pass cuts off one line with its newline. find gives npos on an unterminated last line,
  // where substr takes the rest and the loop then ends.
  while (!table.empty()) {
    const std::size_t end = table.find('\n');
    if (matches(fields_of(table.substr(0, end)))) return true;
    if (end == std::string_view::npos) break;
    table.remove_prefix(end + 1);
  }
  return false;
}

// The length limit means the multiplication can't overflow: eight digits reach at most ffffffff.
std::optional<unsigned long> hex_of(std::string_view text) {
  if (text.empty() || text.size() > 8) return std::nullopt;
  unsigned long value = 0;
  for (char c : text) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<unsigned long>(digit);
  }
  return value;
}

constexpr unsigned long kRouteUp = 0x1;
constexpr unsigned long kRouteReject = 0x200;

// Flags that don't parse make the route unusable. As an example, 0003 passes on eth0, while 0201
// has the up bit but is refused for 0x200.
bool usable_route(std::string_view iface, std::string_view flags_text) {
  const auto flags = hex_of(flags_text);
  return iface != "lo" && flags && (*flags & kRouteUp) != 0 && (*flags & kRouteReject) == 0;
}

std::string read_whole(const char* path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Used for the first reading and for signals alike, so both judge "none" the same way. The routes
// are looked up afresh each time, as they may have changed since the last signal.
NetworkReach reach_of(std::uint32_t state, const std::function<bool()>& default_route) {
  const NetworkReach reach = network_reach_of_nm_state(state);
  if (reach == NetworkReach::None && default_route && default_route()) return NetworkReach::Unknown;
  return reach;
}

}  // namespace

bool tables_have_default_route(std::string_view ipv4_table, std::string_view ipv6_table) {
  // Iface Destination Gateway Flags RefCnt Use Metric Mask ...
  const bool ipv4 = any_line(ipv4_table, [](const std::vector<std::string_view>& f) {
    // A subnet route such as destination 000200C0 with mask 00FFFFFF fails here, because it
    // reaches only its own network.
    return f.size() >= 8 && f[1] == "00000000" && f[7] == "00000000" && usable_route(f[0], f[3]);
  });
  if (ipv4) return true;
  // Destination PrefixLength Source SourcePrefix NextHop Metric RefCnt Use Flags Iface
  return any_line(ipv6_table, [](const std::vector<std::string_view>& f) {
    // In IPv6 the prefix length plays the part of the mask: an all-zero destination with length 00
    // matches every address. Flags and interface are the last two of the ten fields.
    return f.size() >= 10 && f[0] == std::string_view("00000000000000000000000000000000") &&
           f[1] == "00" && usable_route(f[9], f[8]);
  });
}

bool system_has_default_route() {
  return tables_have_default_route(read_whole("/proc/net/route"),
                                   read_whole("/proc/net/ipv6_route"));
}

NetworkReach network_reach_of_nm_state(std::uint32_t state) {
  // This scale is not Qt's reachability scale: 2 means a captive portal here but a local network
  // there, so the raw numbers can't be swapped. State 0 and any new value end as Unknown.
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
                                                std::optional<std::string> bus_address,
                                                std::function<bool()> default_route) {
  if (QCoreApplication::instance() == nullptr) return std::nullopt;
  const QString name = QStringLiteral("connectivity-%1").arg(listener_count.fetch_add(1));
  const bool private_bus = bus_address.has_value();
  QDBusConnection bus =
      private_bus ? QDBusConnection::connectToBus(QString::fromStdString(*bus_address), name)
                  : QDBusConnection::systemBus();
  // Closes only a connection opened here. The system bus connection is shared by the whole process
  // and must stay open for its other users.
  auto leave = [&] {
    if (private_bus) QDBusConnection::disconnectFromBus(name);
  };
  if (!bus.isConnected()) {
    leave();
    return std::nullopt;
  }
  // Asked before the thread exists, so a machine without NetworkManager costs one failed call and
  // leaves nothing running.
  const auto first = read_connectivity(bus);
  if (!first) {
    fw::log::info("fw::platform::connectivity",
                  "NetworkManager does not answer; the network counts as reachable");
    leave();
    return std::nullopt;
  }
  auto thread = std::make_unique<QThread>();
  thread->setObjectName(QStringLiteral("connectivity"));
  auto catcher = std::make_unique<detail::DBusSignalCatcher>(
      [on_change, default_route](const QDBusMessage& message) {
        const QVariantMap changed = changed_properties(message);
        const auto found = changed.find(kConnectivity);
        // The signal also reports other properties of the interface, and those must not trigger a
        // callback.
        if (found == changed.end()) return;
        bool ok = false;
        const std::uint32_t state = unwrap(*found).toUInt(&ok);
        if (ok) on_change(reach_of(state, default_route));
      });
  // The catcher changes thread before the bus connection is made, so that signals are handled on
  // the listener thread and not on the caller's.
  catcher->moveToThread(thread.get());
  thread->start();
  if (!bus.connect(kService, kPath, kProperties, QStringLiteral("PropertiesChanged"), catcher.get(),
                   SLOT(deleteLater()))) {
    // The thread must have finished before its unique_ptr goes out of scope, because destroying a
    // running QThread aborts the program.
    thread->quit();
    thread->wait();
    leave();
    return std::nullopt;
  }
  // The caller hears the first reach on its own thread before it gets the subscription; later
  // calls come from the listener thread, so `on_change` must cope with both.
  on_change(reach_of(*first, default_route));
  // The subscription owns the thread and the catcher, and its copy of `bus` keeps the connection
  // usable for the disconnect. The lambda is mutable because stopping acts on these captures.
  return Subscription(
      [bus, name, private_bus, thread = std::move(thread), catcher = std::move(catcher)]() mutable {
        // Signals are cut off before the listener is stopped. Without an application object that
        // step is skipped, but the listener is still stopped.
        if (QCoreApplication::instance() != nullptr && catcher) {
          bus.disconnect(kService, kPath, kProperties, QStringLiteral("PropertiesChanged"),
                         catcher.get(), SLOT(deleteLater()));
        }
        detail::stop_dbus_listener(thread, catcher, private_bus, name);
      });
}

}  // namespace fw::platform
