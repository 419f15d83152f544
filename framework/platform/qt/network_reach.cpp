/*
 * Turns Qt's reachability value into a NetworkReach and reports it at once and on every later
 * change. When Qt says the machine is disconnected, the kernel's route tables are read as a second
 * opinion, and a usable default route turns None into Unknown. The table parsing takes plain text,
 * so it works without a live system; only system_has_default_route touches /proc.
 */
#include "framework/platform/qt/network_reach.h"

#include <QCoreApplication>
#include <QNetworkInformation>
#include <QObject>
#include <QThread>
#include <fstream>
#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

#include "framework/log/log.h"

namespace fw::platform {
namespace {

// Runs of blanks and tabs count as one separator, so "eth0\t 0003" gives two fields. The fields
// are views into `line` and die with the text behind it.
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

// Stops at the first line that matches. A last line without a newline is still tested, and an
// empty line reaches `matches` with no fields, so a matcher must check the count before it
// indexes.
template <class F>
bool any_line(std::string_view table, F&& matches) {
  while (!table.empty()) {
    const std::size_t end = table.find('\n');
    if (matches(fields_of(table.substr(0, end)))) return true;
    if (end == std::string_view::npos) break;
    table.remove_prefix(end + 1);
  }
  return false;
}

// Takes one to eight digits of either case, which keeps the value within 32 bits: "1f" gives 1 *
// 16 + 15 = 31. Anything else, such as a heading word, gives none rather than zero.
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

bool usable_route(std::string_view iface, std::string_view flags_text) {
  const auto flags = hex_of(flags_text);
  return iface != "lo" && flags && (*flags & kRouteUp) != 0 && (*flags & kRouteReject) == 0;
}

std::string read_whole(const char* path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

bool tables_have_default_route(std::string_view ipv4_table, std::string_view ipv6_table) {
  // Iface Destination Gateway Flags RefCnt Use Metric Mask ...
  const bool ipv4 = any_line(ipv4_table, [](const std::vector<std::string_view>& f) {
    // The size check comes first because it guards the indexing. Destination and mask must both be
    // zero, since only that pair covers every address.
    return f.size() >= 8 && f[1] == "00000000" && f[7] == "00000000" && usable_route(f[0], f[3]);
  });
  if (ipv4) return true;
  // Destination PrefixLength Source SourcePrefix NextHop Metric RefCnt Use Flags Iface
  return any_line(ipv6_table, [](const std::vector<std::string_view>& f) {
    return f.size() >= 10 && f[0] == std::string_view("00000000000000000000000000000000") &&
           f[1] == "00" && usable_route(f[9], f[8]);
  });
}

bool system_has_default_route() {
  // A table that can't be opened reads as empty text, which counts as having no default route.
  return tables_have_default_route(read_whole("/proc/net/route"),
                                   read_whole("/proc/net/ipv6_route"));
}

NetworkReach network_reach_of(int reachability, const std::function<bool()>& default_route) {
  NetworkReach reach = NetworkReach::Unknown;
  switch (reachability) {
    case static_cast<int>(QNetworkInformation::Reachability::Disconnected):
      reach = NetworkReach::None;
      break;
    case static_cast<int>(QNetworkInformation::Reachability::Local):
    case static_cast<int>(QNetworkInformation::Reachability::Site):
      reach = NetworkReach::Local;
      break;
    case static_cast<int>(QNetworkInformation::Reachability::Online):
      reach = NetworkReach::Internet;
      break;
    default:
      break;
  }
  // The probe is consulted only for None, so the tables aren't read for other reaches. An empty
  // `default_route` leaves None as it is.
  if (reach == NetworkReach::None && default_route && default_route()) return NetworkReach::Unknown;
  return reach;
}

std::optional<Subscription> watch_network_reach(std::function<void(NetworkReach)> on_change,
                                                std::function<bool()> default_route) {
  if (QCoreApplication::instance() == nullptr) return std::nullopt;
  // The instance stays null until a backend has been loaded, so loading has to come first.
  if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability) ||
      QNetworkInformation::instance() == nullptr) {
    fw::log::info("fw::platform::connectivity",
                  "no network information backend; the network counts as reachable");
    return std::nullopt;
  }
  QNetworkInformation* info = QNetworkInformation::instance();
  // The connection lives as long as this object: dropping the watch deletes it in its thread.
  auto* context = new QObject();
  // The slot runs in the context's thread, so moving it to the thread of `info` fixes where later
  // changes are reported. It has no parent, which moveToThread requires.
  context->moveToThread(info->thread());
  QObject::connect(info, &QNetworkInformation::reachabilityChanged, context,
                   [on_change, default_route](QNetworkInformation::Reachability r) {
                     on_change(network_reach_of(static_cast<int>(r), default_route));
                   });
  on_change(network_reach_of(static_cast<int>(info->reachability()), default_route));
  // Deleting the context also breaks the connection. From another thread the deletion is posted to
  // the context's own event loop; once the application object is gone it is done directly instead.
  return Subscription([context] {
    if (QCoreApplication::instance() == nullptr || QThread::currentThread() == context->thread()) {
      delete context;
    } else {
      context->deleteLater();
    }
  });
}

}  // namespace fw::platform
