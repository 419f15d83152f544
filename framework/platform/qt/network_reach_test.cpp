/*
 * Checks the two pure parts of the reach logic, the mapping of Qt's values and the reading of
 * route tables, with fixed inputs, so neither a backend nor the machine's own routes affect the
 * result.
 */
#include "framework/platform/qt/network_reach.h"

#include <gtest/gtest.h>

#include <QNetworkInformation>
#include <string>
#include <vector>

namespace fw::platform {
namespace {

// The route answer is injected as a lambda. Disconnected appears with both answers, since it is
// the one value whose result depends on them.
TEST(NetworkReach, ReachabilitiesReadAsReachesAndDisconnectedNeedsNoDefaultRoute) {
  using R = QNetworkInformation::Reachability;
  const auto routed = [] { return true; };
  const auto unrouted = [] { return false; };
  const struct {
    R reachability;
    bool route;
    NetworkReach want;
  } cases[] = {
      {R::Unknown, false, NetworkReach::Unknown},  {R::Disconnected, false, NetworkReach::None},
      {R::Local, false, NetworkReach::Local},      {R::Site, true, NetworkReach::Local},
      {R::Online, false, NetworkReach::Internet},
      // "Disconnected" while the kernel still routes out: an interface the backend leaves alone.
      {R::Disconnected, true, NetworkReach::Unknown},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(network_reach_of(static_cast<int>(c.reachability), c.route ? routed : unrouted), c.want)
        << static_cast<int>(c.reachability);
  }
  // A number outside Qt's enumeration must fall to the default branch and not be taken for a known
  // reach.
  EXPECT_EQ(network_reach_of(99, unrouted), NetworkReach::Unknown);
}

TEST(NetworkReach, ADefaultRouteIsOneThatIsUpNotRejectedAndNotOnLoopback) {
  // The heading goes through the same matcher as the routes; it fails because its second field is
  // "Destination" and not eight zeros.
  const std::string v4_head =
      "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
  const std::string v4_default = "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n";
  const std::string v4_subnet = "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n";
  // Differs from the default route only in its flags: 0002 has bit 0x1 clear, so the route isn't
  // up.
  const std::string v4_down = "eth0\t00000000\t010200C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n";
  const std::string zero = "00000000000000000000000000000000";
  const std::string v6_default = zero + " 00 " + zero + " 00 fd000000000000000000000000000001 " +
                                 "00000400 00000003 00000000 00000003 eth0\n";
  // Zero destination and prefix make this look like a default route, but it fails on three counts:
  // flags 00200200 contain 0x200, lack 0x1, and the interface is lo.
  const std::string v6_loopback_reject =
      zero + " 00 " + zero + " 00 " + zero + " ffffffff 00000001 00000000 00200200 lo\n";
  const std::string v6_prefix = "fe800000000000000000000000000000 40 " + zero + " 00 " + zero +
                                " 00000100 00000002 00000000 00000001 eth0\n";
  // The fourth row has no IPv4 route at all, so it passes only if the IPv6 table is searched
  // beyond its first line.
  const struct {
    std::string v4, v6;
    bool found;
  } cases[] = {
      {v4_head + v4_default + v4_subnet, "", true},
      {v4_head + v4_subnet, v6_prefix, false},
      {v4_head + v4_down, v6_loopback_reject, false},
      {v4_head, v6_prefix + v6_default, true},
      {"", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tables_have_default_route(c.v4, c.v6), c.found) << c.v4 << c.v6;
  }
}

}  // namespace
}  // namespace fw::platform
