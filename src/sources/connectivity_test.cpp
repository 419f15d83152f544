/*
 * Runs connectivity_state over a table of failed-host counts and health values, with no ticker or
 * client involved.
 */
#include "src/sources/connectivity.h"

#include <gtest/gtest.h>

#include <optional>

namespace velpra::sources {
namespace {

using mangadex::MangaDexHealth;

TEST(Connectivity, StateFromFailedHostsAndMangaDexHealth) {
  struct Case {
    std::size_t failed;
    std::optional<MangaDexHealth> health;
    ConnectivityState want;
  };
  // Counts 1 and 2 sit on either side of the offline limit. The row with 3 failed hosts and kind 2
  // shows that the host count wins over MangaDex's health.
  const Case cases[] = {
      {0, MangaDexHealth{}, ConnectivityState::Online},
      {1, MangaDexHealth{}, ConnectivityState::Online},  // one host alone is not offline
      {2, MangaDexHealth{}, ConnectivityState::Offline},
      {2, std::nullopt, ConnectivityState::Offline},
      {0, MangaDexHealth{.kind = 2}, ConnectivityState::SourceSlowDown},
      {0, MangaDexHealth{.kind = 3}, ConnectivityState::SourceNotResponding},
      {0, MangaDexHealth{.kind = 7}, ConnectivityState::Online},
      {3, MangaDexHealth{.kind = 2}, ConnectivityState::Offline},
      {0, std::nullopt, ConnectivityState::Online},  // no network side: never a banner
  };
  for (const auto& c : cases) {
    // An absent health prints as -1, so a failing row is known by its inputs.
    EXPECT_EQ(connectivity_state(c.failed, c.health), c.want)
        << c.failed << " " << (c.health ? int(c.health->kind) : -1);
  }
}

}  // namespace
}  // namespace velpra::sources
