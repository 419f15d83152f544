#pragma once
// The machine's network connectivity as NetworkManager reports it ("org.freedesktop.NetworkManager"
// on the system bus, or on the bus at a given address): its Connectivity property, read once at
// the start and then followed through the property-change signal on a listener thread of its own,
// named "connectivity". Needs the Qt application object (the Qt platform makes it). This header
// stays free of Qt.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "framework/app/subscription.h"

namespace fw::platform {

// How far the network reaches.
enum class NetworkReach : std::uint8_t {
  Unknown = 0,
  None = 1,      // no connection at all
  Local = 2,     // a connection without the internet
  Internet = 3,  // full internet access
  Portal = 4,    // a captive portal stands in the way
};

// NetworkManager's NMConnectivityState (0 unknown, 1 none, 2 portal, 3 limited, 4 full); any other
// value is Unknown.
NetworkReach network_reach_of_nm_state(std::uint32_t state);

// True when the kernel's routing tables, as the texts of /proc/net/route and /proc/net/ipv6_route
// give them, hold a default route that is up, is not a reject route and is not on the loopback
// interface.
bool tables_have_default_route(std::string_view ipv4_table, std::string_view ipv6_table);

// The same for this machine's tables now.
bool system_has_default_route();

// Calls `on_change` with the current reach before it returns, and then from the listener thread
// after every change, until the subscription is dropped. None when NetworkManager does not answer
// (no system bus, or no NetworkManager on it): nothing is then known of the network. A "none"
// from NetworkManager while `default_route` finds a default route is reported as Unknown: the
// machine reaches the network through an interface NetworkManager does not manage.
std::optional<Subscription> watch_network_reach(
    std::function<void(NetworkReach)> on_change,
    std::optional<std::string> bus_address = std::nullopt,
    std::function<bool()> default_route = &system_has_default_route);

}  // namespace fw::platform
