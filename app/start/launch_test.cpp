#include "app/start/launch.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "app/services/covers.h"
#include "app/services/download_queue.h"
#include "app/start/connectivity.h"
#include "app/start/services.h"
#include "framework/app/test_app.h"
#include "src/storage/location.h"
#include "ui-library/components/dashboard/storage.h"
#include "ui-library/testing/scratch.h"
#include "ui-library/use/bus.h"
#include "ui-library/use/instance.h"

namespace velpra::ui::start {
namespace {

TEST(Launch, TheSixteenStepsRunInOrderEachOnce) {
  const auto steps = app_install_steps();
  const std::vector<std::string_view> expected = {"settings folder",
                                                  "appearance",
                                                  "dashboard layout store",
                                                  "image cache budgets",
                                                  "services",
                                                  "download folder",
                                                  "covers",
                                                  "download queue",
                                                  "cubari sync",
                                                  "list-server sync",
                                                  "update checker",
                                                  "app update",
                                                  "backups",
                                                  "connectivity",
                                                  "notification registration",
                                                  "folder scanner"};
  ASSERT_EQ(steps.size(), expected.size());
  for (std::size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(steps[i].name, expected[i]);

  // Recording installers in the same table shape.
  static std::vector<int> ran;
  ran.clear();
  std::vector<InstallStep> recording;
  static constexpr std::array kRecorders = {
      +[](fw::App&, const LaunchContext&) { ran.push_back(0); },
      +[](fw::App&, const LaunchContext&) { ran.push_back(1); },
      +[](fw::App&, const LaunchContext&) { ran.push_back(2); },
  };
  for (std::size_t i = 0; i < kRecorders.size(); ++i)
    recording.push_back({expected[i], kRecorders[i]});
  fw::TestApp t;
  t.update([&](fw::App& app) { install_app_globals(app, {}, recording); });
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
}

// The program's launch in a data folder of its own: the database file is made there, and the
// services and connectivity exist afterwards.
TEST(Launch, TheLaunchInstallsTheServicesOverTheDataFolder) {
  vorl::testing::ScratchFolder home;
  ::setenv("XDG_DATA_HOME", home.path().c_str(), 1);
  fw::TestApp t;
  t.update([](fw::App& app) { on_app_launch(app); });
  EXPECT_TRUE(std::filesystem::exists(home / "velpra" / "velpra.sqlite3"));
  t.update([&](fw::App& app) {
    const Services services = app_services(app);
    EXPECT_EQ(services.local_folder, home / "velpra" / "local");
    EXPECT_EQ(services.portable_folder, storage::portable_decision().folder);
    ASSERT_TRUE(services.network.has_value()) << services.network.error();
    EXPECT_EQ(create_connectivity_signal(app).get_untracked(app), ConnectivityState::Online);
    auto dashboard = vorl::components::default_dashboard_storage(app);
    EXPECT_NE(dynamic_cast<vorl::components::FileDashboardStorage*>(dashboard.get()), nullptr);
    EXPECT_TRUE(app.has_global<services::Covers>());
    EXPECT_TRUE(services::global_queue(app).has_value());
    EXPECT_TRUE(services::download_queue_state_signal(app).has_value());
  });
  ::unsetenv("XDG_DATA_HOME");
}

// Without any home folder: the run's files go to a private folder that is gone after quitting;
// a real data folder is never removed.
TEST(Launch, WithoutAHomeTheRunFolderIsPrivateAndRemovedAtQuit) {
  vorl::testing::ScratchFolder tmp;
  ::setenv("TMPDIR", tmp.path().c_str(), 1);
  vorl::testing::LogCapture log;
  const auto folder = choose_data_folder(std::nullopt);
  ASSERT_TRUE(folder.has_value());
  EXPECT_TRUE(folder->temporary);
  struct stat info {};
  ASSERT_EQ(::stat(folder->path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(folder->path.parent_path(), tmp.path());
  ASSERT_EQ(log.records().size(), 1u);
  EXPECT_NE(log.records()[0].message.find("nothing of this run is kept"), std::string::npos);

  const auto kept = choose_data_folder(tmp / "data");
  ASSERT_TRUE(kept.has_value());
  EXPECT_FALSE(kept->temporary);
  std::filesystem::create_directories(kept->path);
  {
    fw::TestApp t;
    t.update([&](fw::App& app) {
      remove_at_quit(app, *folder);
      remove_at_quit(app, *kept);
    });
    EXPECT_TRUE(std::filesystem::exists(folder->path));
  }
  EXPECT_FALSE(std::filesystem::exists(folder->path));
  EXPECT_TRUE(std::filesystem::exists(kept->path));
  ::unsetenv("TMPDIR");
}

TEST(Launch, ALaterStartIsLoggedWithItsArgumentCount) {
  vorl::testing::LogCapture log;
  fw::TestApp t;
  t.update([](fw::App& app) { log_second_starts(app); });
  t.update([](fw::App& app) {
    vorl::use::publish(vorl::use::SecondInstance{.args = {"--x", "velpra://library"}}, app);
  });
  EXPECT_EQ(log.messages(), std::vector<std::string>{"a second start handed over 2 arguments"});
}

}  // namespace
}  // namespace velpra::ui::start
