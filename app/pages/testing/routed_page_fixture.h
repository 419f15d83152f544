#pragma once
// The route handlers' fixture with a router standing at "/" that tests move with `navigate`, and
// sync services that note when they are told (header only).

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/data/writes.h"
#include "app/pages/testing/page_fixture.h"
#include "ui-library/components/toasts/store.h"

namespace velpra::ui::testing {

class RoutedPageFixture : public PageFixture {
 public:
  RoutedPageFixture() : router(router_at("/")) {}
  ~RoutedPageFixture() { settle(); }

  // What a handler is given by the route table.
  RouteContext route() const { return RouteContext{router, {}}; }
  // Goes to `href` ("/explore?q=a") and lets the app settle.
  void navigate(std::string_view href) {
    t.update([&](fw::App& app) {
      router->navigate(vorl::router::parse_path_location(href), vorl::router::HistoryMode::push(),
                       app);
    });
    settle();
  }
  // Lets every queued task, fetch and write finish.
  void settle() { t.run_until_parked(); }
  // The toasts shown, each as its title and description.
  std::vector<std::pair<std::string, std::string>> toast_texts() {
    const auto toasts = t.update(
        [](fw::App& app) { return vorl::components::toast_store(app).get_untracked(app).toasts; });
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& toast : toasts) {
      out.emplace_back(toast.title ? vorl::components::toast_plain_text(*toast.title) : "",
                       toast.description ? vorl::components::toast_plain_text(*toast.description)
                                         : "");
    }
    return out;
  }
  // Installs both sync services; each notes its name in `told` when told of a local change.
  void record_sync(std::vector<std::string>& told) {
    t.update([&](fw::App& app) {
      data::set_sync_listener(app, data::SyncService::ListServer,
                              std::make_shared<Recording>(told, "list-server"));
      data::set_sync_listener(app, data::SyncService::Cubari,
                              std::make_shared<Recording>(told, "cubari"));
    });
  }

  std::shared_ptr<vorl::router::RouterState> router;
  std::shared_ptr<storage::LibraryDatabase> db = database;

 private:
  struct Recording final : data::LocalChangeListener {
    Recording(std::vector<std::string>& told, std::string name)
        : told(told), name(std::move(name)) {}
    void local_data_changed(fw::App&) override { told.push_back(name); }
    std::vector<std::string>& told;
    std::string name;
  };
};

}  // namespace velpra::ui::testing
