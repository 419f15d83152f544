/*
 * Checks the hub from three sides: the paths the program's real builder derives from a scratch
 * folder, the error text kept and logged when a stub builder fails, and the sharing between copies
 * read back from an installed app. A death test covers reading the hub before it is installed. The
 * databases are in memory.
 */
#include "app/start/services.h"

#include <gtest/gtest.h>

#include "framework/app/test_app.h"
#include "src/downloads/downloads_manager.h"
#include "src/images/image_pipeline.h"
#include "ui-library/testing/scratch.h"

namespace velpra::ui::start {
namespace {

std::shared_ptr<storage::LibraryDatabase> memory_database() {
  auto db = storage::open_memory_database();
  EXPECT_TRUE(db.has_value());
  return std::make_shared<storage::LibraryDatabase>(std::move(*db));
}

TEST(Services, TheProgramStackKeepsItsFilesInTheDataFolder) {
  vorl::testing::ScratchFolder data;
  const Services services = build_services(memory_database(), data.path());
  ASSERT_TRUE(services.network.has_value()) << services.network.error();
  // Two dereferences: the first takes the shared pointer out of the expected, the second reaches
  // the stack.
  const auto& stack = **services.network;
  // Only the parent folder is compared, so the test does not depend on how a cache file is named.
  EXPECT_EQ(image_cache_file(*stack.images, *url::parse("https://uploads.example.org/a.png"))
                .parent_path(),
            data / "images");
  EXPECT_EQ(stack.downloads.default_folder, data / "downloads");
  EXPECT_EQ(services.local_folder, data / "local");
  EXPECT_EQ(services.archives_folder, data / "archives");
  // The hub only computes this path; building it must not create the folder.
  EXPECT_FALSE(std::filesystem::exists(data / "local"));
}

TEST(Services, ANetworkThatCannotStartIsLoggedAndKeptAsItsText) {
  vorl::testing::LogCapture log;
  const std::string failures[] = {"Could not start networking: the TLS library did not start",
                                  "Could not start the MangaDex client: no address"};
  for (const auto& failure : failures) {
    // The stub ignores both arguments, so the folder does not have to exist.
    const Services services = build_services(
        memory_database(), "/nonexistent",
        [&](const std::filesystem::path&, std::shared_ptr<storage::LibraryDatabase>)
            -> std::expected<SharedNetworkStack, std::string> { return std::unexpected(failure); });
    ASSERT_FALSE(services.network.has_value());
    EXPECT_EQ(services.network.error(), failure);
  }
  const auto records = log.records();
  // One record for each failed build: two failures, two records.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].level, fw::log::Level::Error);
  EXPECT_EQ(records[0].target, "velpra::ui::services");
  EXPECT_EQ(records[0].message,
            "networking is unavailable error=Could not start networking: the TLS library did not "
            "start");
}

TEST(Services, CopiesShareTheDatabaseAndTheStack) {
  vorl::testing::ScratchFolder data;
  fw::TestApp t;
  auto database = memory_database();
  t.update([&](fw::App& app) { install_services(app, database, data.path()); });
  t.update([&](fw::App& app) {
    const Services first = app_services(app);
    const Services second = app_services(app);
    EXPECT_EQ(first.storage, database);
    EXPECT_EQ(second.storage, database);
    // Both results must hold a stack before the dereferences below.
    ASSERT_TRUE(first.network && second.network);
    // This compares shared pointers, so it passes only when both copies point at the same stack
    // object, not merely at equal ones.
    EXPECT_EQ(*first.network, *second.network);
  });
}

TEST(ServicesDeathTest, ReadingTheHubBeforeItIsInstalledNamesIt) {
  // The app is created inside the statement, so it lives only in the child process that dies; the
  // pattern is matched against that child's error output.
  EXPECT_DEATH(
      {
        fw::TestApp t;
        t.update([](fw::App& app) { app_services(app); });
      },
      "Services");
}

}  // namespace
}  // namespace velpra::ui::start
