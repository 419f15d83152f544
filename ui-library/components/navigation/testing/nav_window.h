#pragma once
// Helpers of the navigation menu's tests (header only): a navigator whose location the test sets,
// with the router's path rule and a log of what links asked of it, and an off-screen window that
// draws a menu the test builds, registered with that navigator.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/accessibility/accessibility.h"
#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/window/testing/test_window.h"
#include "ui-library/components/action/link.h"
#include "ui-library/components/navigation/menu_model.h"
#include "ui-library/router/links.h"
#include "ui-library/router/location.h"
#include "ui-library/router/navigator.h"

namespace vorl::components::testing {

class PathNavigator final : public router::Navigator {
 public:
  explicit PathNavigator(std::string path, std::shared_ptr<std::vector<std::string>> log = nullptr)
      : current(router::Location{std::move(path), "", ""}),
        log(log ? std::move(log) : std::make_shared<std::vector<std::string>>()) {}

  router::Location current;
  std::shared_ptr<std::vector<std::string>> log;

  bool navigate(const router::Location& location, router::HistoryMode) override {
    log->push_back("navigate " + router::fmt_location(location));
    return true;
  }
  bool go(std::int32_t) override { return false; }
  router::Location location() override { return current; }
  router::Location watch_location() override { return current; }
  bool is_active(const router::Location& location, bool exact) override {
    return router::path_is_active(current.path, location.path, exact);
  }
  bool can_go_back() override { return false; }
  bool can_go_forward() override { return false; }
  void preload_location(const router::Location&) override {}
  bool preloads = false;  // links preload on intent (logged as "preload <target>")
  bool intent_preload_off() override { return !preloads; }
  void preload(const router::LinkTarget& target) override {
    log->push_back("preload " + router::fmt_link_target(target));
  }
  bool open_in_new_window(const router::LinkTarget&) override { return false; }
  std::optional<std::string> deep_link_scheme() override { return std::nullopt; }
  bool follow(const router::LinkTarget& target, router::HistoryMode) override {
    log->push_back("follow " + router::fmt_link_target(target));
    return true;
  }
};

inline router::LinkTarget nav_to(std::string path) {
  return router::Location{std::move(path), "", ""};
}

// A window drawing `make()` at the top left of a padded page. `keys` counts key-downs that reach
// the page around the menu.
struct NavWindow {
  fw::TestApp t;
  std::function<NavigationMenu()> make;
  // Wraps the menu's element when set (a provider scope around it, say).
  std::function<fw::AnyElement(fw::AnyElement)> wrap;
  std::shared_ptr<PathNavigator> navigator;
  int keys_reaching_page = 0;
  std::optional<fw::testing::TestWindow> win;

  explicit NavWindow(std::function<NavigationMenu()> m, std::string path = "/",
                     fw::Size size = {480, 480},
                     std::function<fw::AnyElement(fw::AnyElement)> w = nullptr)
      : make(std::move(m)),
        wrap(std::move(w)),
        navigator(std::make_shared<PathNavigator>(std::move(path))) {
    const router::WindowId id{0};
    router::register_link_navigator(id, navigator, std::vector<router::WindowId>{id}, t.app());
    win.emplace(t, size, [this](fw::Window&, fw::App&) -> fw::AnyElement {
      return fw::AnyElement(fw::div()
                                .id("page")
                                .size_full()
                                .flex()
                                .flex_col()
                                .items_start()
                                .p(fw::px(10))
                                .on_key_down([this](const fw::KeyDownEvent&, fw::Window&,
                                                    fw::App&) { ++keys_reaching_page; })
                                .child(fw::AnyElement(fw::div()
                                                          .w(fw::px(240))
                                                          .child(wrap ? wrap(fw::AnyElement(make()))
                                                                      : fw::AnyElement(make())))));
    });
    win->draw();
  }

  fw::Window& window() { return win->window(); }
  fw::App& app() { return t.app(); }

  // The accessibility node of the element whose own id is `id`.
  const fw::accessibility::Node* node(const fw::ElementId& id) {
    for (const auto& n : window().accessibility_tree().nodes) {
      if (!n.key.id.path.empty() && n.key.id.path.back() == id) return &n;
    }
    return nullptr;
  }
};

// The id of a named part of the menu "nav".
inline fw::ElementId nav_part(const std::string& part, const std::string& key) {
  return fw::child_id("nav", part + "-" + key);
}

}  // namespace vorl::components::testing
