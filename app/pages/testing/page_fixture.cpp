/*
 * Builds the surroundings of a page test: a private settings folder, an in-memory library
 * database, services without a network side, and a router that accepts every path. The constructor
 * sets them up in that order and settles; navigate and the destructor settle as well, so queued
 * work does not leak from one step into the next. A route is nothing but its path string, which
 * the route table creates once and reads back for names and keys.
 */
#include "app/pages/testing/page_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/start/services.h"
#include "framework/element/div.h"
#include "src/testing/storage/test_database.h"
#include "ui-library/router/location.h"
#include "ui-library/use/storage.h"

namespace velpra::ui::pages::testing {
namespace {

struct BlankPage {
  fw::AnyElement render(fw::Window&, fw::Context<BlankPage>&) { return fw::AnyElement(fw::div()); }
};

// Every path is one page keyed by its path; the query is kept as written.
class EveryPathRoutes final : public vorl::router::RouteTable {
 public:
  // Puts a slash before each segment, so "a" and "b" give "/a/b", and no segments give "/". It
  // never returns nullopt, so no path is refused.
  std::optional<vorl::router::RouteRef> from_path(
      std::span<const std::string> segments) const override {
    std::string path;
    for (const auto& segment : segments) path += "/" + segment;
    return std::make_shared<const std::string>(path.empty() ? "/" : path);
  }
  vorl::router::SearchParams search_filter(const vorl::router::RouteRef&,
                                           vorl::router::SearchParams params) const override {
    return params;
  }
  std::vector<vorl::router::RouteMatch> match_chain(
      const vorl::router::RouteRef& route, const vorl::router::Location&,
      const vorl::router::SearchParams&) const override {
    vorl::router::RouteMatch page;
    // Only the path is hashed: "/explore?q=a" and "/explore?q=b" get the same key.
    page.key = std::hash<std::string>()(name(route));
    page.view_factory = std::make_shared<const vorl::router::ViewFactory::element_type>(
        [](const vorl::router::RouteViewContext&, const fw::AnyView*, fw::Window&, fw::App& app) {
          return fw::AnyView(app.new_entity<BlankPage>(BlankPage{}));
        });
    return {std::move(page)};
  }
  std::string name(const vorl::router::RouteRef& route) const override {
    // The cast is unchecked and relies on from_path storing a const std::string behind each route.
    return *std::static_pointer_cast<const std::string>(route);
  }
};

// Holds a reference to the caller's list, which has to outlive the fixture because the destructor
// still runs queued work.
struct RecordingSync final : data::LocalChangeListener {
  RecordingSync(std::vector<std::string>& told, std::string name)
      : told(told), name(std::move(name)) {}
  void local_data_changed(fw::App&) override { told.push_back(name); }
  std::vector<std::string>& told;
  std::string name;
};

}  // namespace

void PageFixture::record_sync(std::vector<std::string>& told) {
  t.update([&](fw::App& app) {
    data::set_sync_listener(app, data::SyncService::ListServer,
                            std::make_shared<RecordingSync>(told, "list-server"));
    data::set_sync_listener(app, data::SyncService::Cubari,
                            std::make_shared<RecordingSync>(told, "cubari"));
  });
}

PageFixture::PageFixture()
    : db(std::make_shared<storage::LibraryDatabase>(storage::testing::memory_database())) {
  t.update([&](fw::App& app) {
    // Set before the services are installed, so that a setting they read comes from the private
    // folder.
    vorl::use::set_storage_folder(app, data / "settings");
    start::install_services(
        app, db, data.path(),
        [](const std::filesystem::path&, std::shared_ptr<storage::LibraryDatabase>)
            -> std::expected<start::SharedNetworkStack, std::string> {
          return std::unexpected(std::string(kNoNetworkText));
        });
  });
  vorl::router::RouterOptions options;
  options.routes = std::make_shared<EveryPathRoutes>();
  options.publish_handle = false;
  auto made = t.update([&](fw::App& app) { return create_router_state(options, app); });
  // An EXPECT, because the ASSERT macros of GoogleTest return from the function and cannot be used
  // in a constructor. The router is taken only on success, and navigate depends on it.
  EXPECT_TRUE(made.has_value());
  if (made) router = *made;
  settle();
}

// Runs while the members still exist, so tasks left by the test can still use the app and the
// database.
PageFixture::~PageFixture() { settle(); }

void PageFixture::navigate(std::string_view href) {
  t.update([&](fw::App& app) {
    router->navigate(vorl::router::parse_path_location(href), vorl::router::HistoryMode::push(),
                     app);
  });
  settle();
}

}  // namespace velpra::ui::pages::testing
