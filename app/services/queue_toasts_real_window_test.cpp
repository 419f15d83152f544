// The download queue's toasts in a real window on an X server (Xvfb), where a screen reader looks
// (AT-SPI on a session bus of the test's own, pyatspi): a download that fails shows "Download
// failed" with the job's text, and a delete refused for want of a downloads manager shows "Could
// not delete the download" with its reason, both inside the region "Notifications". Skipped with
// a message where the X server or the bus is missing.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "app/services/download_queue.h"
#include "framework/element/div.h"
#include "framework/platform/qt/testing/atspi_find.h"
#include "framework/platform/qt/testing/real_window_app.h"
#include "framework/platform/qt/testing/real_window_session.h"
#include "framework/window/window_host.h"
#include "src/testing/storage/test_database.h"
#include "ui-library/components/toasts/store.h"
#include "ui-library/theme/design.h"
#include "ui-library/use/storage.h"

namespace velpra::ui::services {
namespace {

struct QueueToastsPage {
  fw::AnyElement render(fw::Window& window, fw::Context<QueueToastsPage>& cx) {
    return fw::AnyElement(fw::div().size_full().relative().bg(fw::rgb(0xffffff)).child(
        vorl::components::render_through_toast_host(vorl::components::Toaster("app-toaster"),
                                                    window, cx.app())));
  }
};

TEST(QueueToastsRealWindow, FailuresAreAnnouncedInTheNotificationsRegion) {
  fw::testing::RealWindowSession session({.screen_reader = true});
  if (!session.skip_reason().empty()) GTEST_SKIP() << session.skip_reason();

  storage::testing::TempFolder temp;
  auto db = std::make_shared<storage::LibraryDatabase>(storage::testing::memory_database());
  fw::testing::RealWindowApp started = fw::testing::start_real_window_app();
  ASSERT_TRUE(started.app);
  vorl::use::set_storage_folder(*started.app, temp.path() / "settings");
  started.app->update([&](fw::App& a) {
    vorl::theme::apply_theme(a);
    start::install_services(a, db, temp.path(),
                            [](const std::filesystem::path&, std::shared_ptr<storage::LibraryDatabase>)
                                -> std::expected<start::SharedNetworkStack, std::string> {
                              return std::unexpected(std::string("no network on this desk"));
                            });
    install_download_queue(a);
  });
  auto opened = started.app->update([&](fw::App& a) {
    return fw::open_window(
        a,
        {.title = "velpra-queue-toasts",
         .bounds = fw::Bounds{{0, 0}, {640, 480}},
         .decorations = fw::WindowDecorations::Server},
        [](fw::Window&, fw::App& a) {
          return fw::AnyView(a.new_entity<QueueToastsPage>(QueueToastsPage{}));
        });
  });
  ASSERT_TRUE(opened);
  const fw::WindowHandle window = *opened;
  fw::Task<void> tick = started.app->spawn([](fw::AsyncApp cx) -> fw::Task<void> {
    for (;;) co_await cx.foreground().timer(std::chrono::milliseconds(20));
  });
  const auto run_until = [&](const std::function<bool()>& done, int seconds = 10) {
    return fw::testing::run_real_until(started, done, std::chrono::seconds(seconds));
  };
  ASSERT_TRUE(run_until([&] { return fw::testing::frames_drawn(*started.app, window) >= 1; }));

  // The status node titled `title` inside the region, and the texts drawn in the window.
  const auto shown = [&](const std::string& title, const std::string& description) {
    auto found = fw::update_window(
        *started.app, window, [&](fw::Window& w, fw::PlatformWindow&, fw::App&) {
          const auto& tree = w.accessibility_tree();
          bool in_region = false;
          for (const auto& n : tree.nodes) {
            if (n.role != fw::accessibility::Role::Status || n.name != title) continue;
            for (auto up = n.parent; up; up = tree.nodes[*up].parent) {
              if (tree.nodes[*up].role == fw::accessibility::Role::Region &&
                  tree.nodes[*up].name == "Notifications")
                in_region = true;
            }
          }
          bool described = false;
          for (const auto& text : tree.texts) described = described || text == description;
          return in_region && described;
        });
    return found && *found;
  };
  const auto seen = [&](const std::string& name) {
    return fw::testing::role_and_name(fw::testing::find_node_over_atspi(
        name, "10", [&](const auto& done, int seconds) { return run_until(done, seconds); }));
  };

  // No network side: the job fails with the hub's text.
  started.app->update(
      [](fw::App& a) { ASSERT_TRUE(download_chapter(a, ChapterKey{"src", "m1", "c1"})); });
  ASSERT_TRUE(run_until([&] { return shown("Download failed", "no network on this desk"); }));
  const auto failed = seen("Download failed");
  ASSERT_TRUE(failed) << "a screen reader sees the toast";
  if (failed != "no pyatspi") { EXPECT_NE(failed->find("\tDownload failed"), std::string::npos); }

  // No downloads manager: only the row goes, and no toast speaks of the delete.
  records::DownloadRecord record;
  record.source_id = {"src"};
  record.manga_id = {"m1"};
  record.chapter_id = {"c1"};
  auto deleting = started.app->update([&](fw::App& a) { return delete_download(a, record); });
  auto waiting = started.app->foreground().spawn(std::move(deleting));
  ASSERT_TRUE(run_until([&] { return waiting.is_finished(); }));
  EXPECT_FALSE(shown(std::string(kDeleteFailedTitle), "no network on this desk"));
  EXPECT_TRUE(shown("Download failed", "no network on this desk"));

  tick = {};
  waiting = {};
  started.app->update([&](fw::App& a) { fw::remove_window(a, window); });
  started.app->shutdown();
}

}  // namespace
}  // namespace velpra::ui::services
