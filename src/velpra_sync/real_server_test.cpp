// Two installations syncing through a real remoteStorage server (armadietto under node, on
// 127.0.0.1 over https). Skipped when node or the npm packages are missing.

#include <gtest/gtest.h>

#include "src/remote_storage/testing/real_server.h"
#include "src/velpra_sync/testing/installation.h"

namespace velpra::velpra_sync {
namespace {

TEST(OwnSyncRealServer, TwoInstallationsConverge) {
  asio::io_context io;
  auto started = remote_storage::testing::start_real_server(io);
  if (!started && started.error().skip) {
    GTEST_SKIP() << "no real remoteStorage server: " << started.error().reason;
  }
  ASSERT_TRUE(started) << started.error().reason;
  const auto& access = *(*started)->access;

  testing::Installation here;
  testing::Installation there;
  testing::seed_differing(here, there);
  for (auto* who : {&here, &there, &here, &there}) {
    auto result = who->run(io, access);
    ASSERT_TRUE(result) << sync::display(result.error());
  }
  testing::expect_converged(here, there);
  // Settled: nothing more to apply or push on either side.
  for (auto* who : {&here, &there}) {
    auto result = who->run(io, access);
    ASSERT_TRUE(result) << sync::display(result.error());
    EXPECT_EQ(*result, (sync::SyncCounts{0, 0}));
  }
}

}  // namespace
}  // namespace velpra::velpra_sync
