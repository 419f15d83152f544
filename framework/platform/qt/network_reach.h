#pragma once
// How far the machine's network reaches, from Qt's network information (QNetworkInformation with
// the reachability feature: NetworkManager's backend on this system). Without a backend nothing is
// known, and the network counts as reachable: a probe of default routes alone would call a machine
// that reaches only its own network (a LAN sync server, a loopback source) offline. Needs the Qt
// application object (the Qt platform makes it). This header stays free of Qt.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "framework/app/subscription.h"

namespace fw::platform {

enum class NetworkReach : std::uint8_t {
  Unknown = 0,
  None = 1,      // no connection at all
  Local = 2,     // a connection without the internet
  Internet = 3,  // full internet access
};

// QNetworkInformation::Reachability by its value (0 unknown, 1 disconnected, 2 local, 3 site,
// 4 online); any other value is Unknown. "Disconnected" while `default_route` finds a default
// route is Unknown too: the machine reaches the network through an interface the backend does not
// manage.
NetworkReach network_reach_of(int reachability, const std::function<bool()>& default_route);

// True when the kernel's routing tables, as the texts of /proc/net/route and /proc/net/ipv6_route
// give them, hold a default route that is up, is not a reject route and is not on the loopback
// interface.
bool tables_have_default_route(std::string_view ipv4_table, std::string_view ipv6_table);

// The same for this machine's tables now.
bool system_has_default_route();

// Calls `on_change` with the current reach before it returns, then after every change (on the Qt
// thread), until the subscription is dropped. None without a Qt application or a backend.
std::optional<Subscription> watch_network_reach(
    std::function<void(NetworkReach)> on_change,
    std::function<bool()> default_route = &system_has_default_route);

}  // namespace fw::platform
