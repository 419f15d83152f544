#pragma once
// What the route handlers' tests share (header only): a test app whose settings live in a private
// folder, the app's services over an in-memory library database without a network side, and a
// window router over a route table that takes every path, so a handler gets a live router at a
// location the test chooses.

#include <gtest/gtest.h>

#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_update/app_update.h"
#include "app/routes/route_handler.h"
#include "app/services/cubari_sync.h"
#include "app/services/tamsel_sync.h"
#include "app/start/services.h"
#include "app/updates/update_checker.h"
#include "framework/accessibility/accessibility.h"
#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/window/testing/test_window.h"
#include "src/testing/storage/test_database.h"
#include "ui-library/router/location.h"
#include "ui-library/router/router.h"
#include "ui-library/testing/scratch.h"
#include "ui-library/use/storage.h"

namespace velpra::ui::testing {

// Every path is one route of one level, titled `title`.
class AnyPathRoutes final : public vorl::router::RouteTable {
 public:
  explicit AnyPathRoutes(std::string title) : title_(std::move(title)) {}

  std::optional<vorl::router::RouteRef> from_path(
      std::span<const std::string> segments) const override {
    std::string path;
    for (const auto& segment : segments) path += "/" + segment;
    return std::make_shared<const std::string>(path);
  }
  vorl::router::SearchParams search_filter(const vorl::router::RouteRef&,
                                           vorl::router::SearchParams params) const override {
    return params;
  }
  std::vector<vorl::router::RouteMatch> match_chain(
      const vorl::router::RouteRef&, const vorl::router::Location&,
      const vorl::router::SearchParams&) const override {
    vorl::router::RouteMatch match;
    match.view_factory = std::make_shared<const vorl::router::ViewFactory::element_type>(
        [](const vorl::router::RouteViewContext&, const fw::AnyView*, fw::Window&, fw::App& app) {
          return fw::AnyView(app.new_entity<Blank>(Blank{}));
        });
    match.title = title_;
    return {std::move(match)};
  }
  std::string name(const vorl::router::RouteRef& route) const override {
    return *std::static_pointer_cast<const std::string>(route);
  }

 private:
  struct Blank {
    fw::AnyElement render(fw::Window&, fw::Context<Blank>&) { return fw::AnyElement(fw::div()); }
  };
  std::string title_;
};

// The services the launch installs before any window whose globals the shell and the pages
// require: the self-update (disabled, without a feed), the chapter-update checker (no timer) and
// both syncs (signed out, with no network side).
inline void install_window_services_without_network(fw::App& app) {
  app_update::install_app_update(app, false, {});
  updates::install_update_checker(app, false);
  services::CubariSyncBackEnd cubari;
  cubari.passes = [](fw::App&) -> std::expected<services::CubariPasses, std::string> {
    return std::unexpected(std::string("no network in these tests"));
  };
  cubari.steps = [](fw::App&) -> std::expected<ui::sync::CubariSteps, std::string> {
    return std::unexpected(std::string("no network in these tests"));
  };
  services::install_cubari_sync(app, false, std::move(cubari));
  services::TamselSyncBackEnd tamsel;
  tamsel.jobs = [](fw::App&) -> std::expected<services::TamselJobs, std::string> {
    return std::unexpected(std::string("no network in these tests"));
  };
  services::install_tamsel_sync(app, false, std::move(tamsel));
}

// Settings in `folder`'s "settings" and the services hub over `database`, with no network side.
inline void install_services_without_network(fw::TestApp& t,
                                             std::shared_ptr<storage::LibraryDatabase> database,
                                             const std::filesystem::path& folder) {
  vorl::use::set_storage_folder(t.app(), folder / "settings");
  t.update([&](fw::App& app) {
    start::install_services(
        app, database, folder,
        [](const std::filesystem::path&, std::shared_ptr<storage::LibraryDatabase>)
            -> std::expected<start::SharedNetworkStack, std::string> {
          return std::unexpected(std::string("no network in these tests"));
        });
  });
}

class PageFixture {
 public:
  PageFixture() : PageFixture({800, 600}, nullptr) {}
  // The test window at `size`, measuring its text with `text` (none: the fixed-advance measurer).
  PageFixture(fw::Size size, std::shared_ptr<fw::TextMeasurer> text)
      : win{t, size,
            [this](fw::Window&, fw::App&) {
              if (!shown) return fw::AnyElement(fw::div());
              return fw::AnyView(*shown).into_element();
            },
            1, std::move(text)} {
    install_services_without_network(t, database, folder.path());
    t.update([](fw::App& app) { install_window_services_without_network(app); });
  }

  // A live router at `path`, its level titled `title`.
  std::shared_ptr<vorl::router::RouterState> router_at(std::string_view path,
                                                       std::string title = "Page") {
    vorl::router::RouterOptions options;
    options.routes = std::make_shared<AnyPathRoutes>(std::move(title));
    options.initial = vorl::router::parse_path_location(path);
    auto made =
        t.update([&](fw::App& app) { return vorl::router::create_router_state(options, app); });
    EXPECT_TRUE(made.has_value());
    t.run_until_parked();
    return made ? *made : nullptr;
  }

  // What `handler` builds for `route` in the test window.
  fw::AnyView build(const RouteHandler& handler, const RouteContext& route) {
    return t.update([&](fw::App& app) { return handler(route, win.window(), app); });
  }
  // Builds the view and draws it as the window's only content.
  fw::AnyView show(const RouteHandler& handler, const RouteContext& route) {
    shown = build(handler, route);
    win.refresh();
    return *shown;
  }
  // The level-1 heading the window drew last; empty when it drew none.
  std::string heading() {
    for (const auto& node : win.window().accessibility_tree().nodes) {
      if (node.role == fw::accessibility::Role::Heading && node.properties.level == 1) {
        return node.name;
      }
    }
    return {};
  }

  vorl::testing::ScratchFolder folder;
  fw::TestApp t;
  std::shared_ptr<storage::LibraryDatabase> database =
      std::make_shared<storage::LibraryDatabase>(storage::testing::memory_database());
  std::optional<fw::AnyView> shown;
  fw::testing::TestWindow win;
};

}  // namespace velpra::ui::testing
