// Navigation menus, light and dark, against the committed pictures
// tests/data/render/navigation-light.png and navigation-dark.png: a sidebar-shaped vertical menu
// on "/library/…" with one item expanded, the same menu as a collapsed rail, and a horizontal
// menu with its open panel and arrow. VELPRA_UPDATE_RENDER_REFERENCES writes them instead (check
// them by eye then).

#include <gtest/gtest.h>

#include <chrono>

#include "framework/app/test_app.h"
#include "framework/platform/qt/scene_renderer.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "framework/platform/qt/testing/reference_picture.h"
#include "framework/window/view.h"
#include "ui-library/components/icon_collection.h"
#include "ui-library/components/navigation/navigation_menu.h"
#include "ui-library/components/navigation/testing/nav_window.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

using namespace std::chrono_literals;

// Builds an item that navigates: the path becomes a location whose other two strings are empty. A
// caller that wants a parent with children resets `to` afterwards and sets `value` instead.
NavigationMenuItem render_link(std::string label, std::string icon, std::string path) {
  NavigationMenuItem item;
  item.label = std::move(label);
  item.icon = std::move(icon);
  item.to = testing::nav_to(std::move(path));
  return item;
}

// Gives two groups, three pages and then Settings alone. The vertical menu and the rail each call
// it for a list of their own, so a change here alters both in the pictures.
std::vector<std::vector<NavigationMenuItem>> sidebar_groups() {
  std::vector<NavigationMenuItem> pages;
  pages.push_back(render_link("Library", "i-lucide-layers", "/library"));
  NavigationMenuItem sources = render_link("Sources", "i-lucide-globe", "/sources");
  // Sources is a parent and has no page of its own here, so the target set by render_link is
  // dropped. Its `value` is the key that with_default_value({"sources"}) names in NavigationPage;
  // change the two together or the list is no longer expanded.
  sources.to.reset();
  sources.value = "sources";
  sources.children.push_back(render_link("MangaDex", "i-lucide-flame", "/sources/mangadex"));
  sources.children.push_back(render_link("Local files", "i-lucide-folder", "/sources/local"));
  pages.push_back(std::move(sources));
  NavigationMenuItem downloads = render_link("Downloads", "i-lucide-download", "/downloads");
  downloads.badge = "3";
  pages.push_back(std::move(downloads));
  std::vector<NavigationMenuItem> settings;
  settings.push_back(render_link("Settings", "i-lucide-settings", "/settings"));
  std::vector<std::vector<NavigationMenuItem>> groups;
  groups.push_back(std::move(pages));
  groups.push_back(std::move(settings));
  return groups;
}

NavigationMenu horizontal_bar() {
  std::vector<NavigationMenuItem> items;
  NavigationMenuItem browse = render_link("Browse", "i-lucide-search", "/browse");
  browse.to.reset();
  browse.value = "browse";
  NavigationMenuItem latest = render_link("Latest", "i-lucide-zap", "/browse/latest");
  latest.description = "Chapters out this week";
  NavigationMenuItem popular = render_link("Popular", "i-lucide-star", "/browse/popular");
  popular.description = "Most read this month";
  browse.children.push_back(std::move(latest));
  browse.children.push_back(std::move(popular));
  items.push_back(std::move(browse));
  items.push_back(render_link("History", "i-lucide-rotate-ccw", "/history"));
  // The value repeats browse.value, which opens that panel without the test sending any pointer or
  // key input.
  return NavigationMenu("bar", std::move(items))
      .with_orientation(NavMenuOrientation::Horizontal)
      .with_arrow(true)
      .with_value({"browse"});
}

// Lays the three menus side by side. The widths fit the test's 720 px window: columns 220 + 56 +
// 360 = 636, two gaps of 24 = 48 and padding of 16 on both sides = 32, together 716. A wider
// column needs a wider window as well.
struct NavigationPage {
  fw::AnyElement render(fw::Window&, fw::Context<NavigationPage>& cx) {
    const theme::ResolvedTheme& th = theme::current_resolved_theme(cx);
    fw::Div page = fw::div().size_full().bg(th.surface).flex().gap(fw::px(24)).p(fw::px(16));
    page.child(fw::AnyElement(fw::div().w(fw::px(220)).child(fw::AnyElement(
        NavigationMenu("links", {})
            .with_groups(sidebar_groups())
            .with_orientation(NavMenuOrientation::Vertical)
            .with_default_value({"sources"})))));
    page.child(fw::AnyElement(fw::div().w(fw::px(56)).child(fw::AnyElement(
        NavigationMenu("rail", {})
            .with_groups(sidebar_groups())
            .with_orientation(NavMenuOrientation::Vertical)
            .with_collapsed(true)))));
    page.child(fw::AnyElement(fw::div().w(fw::px(360)).child(fw::AnyElement(horizontal_bar()))));
    return fw::AnyElement(std::move(page));
  }
};

TEST(NavigationRender, SidebarRailAndBarMatchTheReferences) {
  // Static, so the light and dark passes share one text system. The window and the SceneRenderer
  // get the same pointer, so text is measured and painted from the same fonts.
  static std::shared_ptr<fw::TextSystem> text = fw::testing::bundled_text_system();
  // Each pass builds its own app and window, so neither theme nor motion state carries over from
  // light to dark.
  for (const bool dark : {false, true}) {
    fw::TestApp t;
    fw::Window w(t.app(), fw::WindowOptions{{720, 340}, 16, 1, fw::layout::Direction::Ltr, text});
    // Icons, theme and navigator are installed before set_root and the first draw, since
    // NavigationPage::render reads the current theme as it builds the page.
    auto page = t.update([&](fw::App& app) {
      install_builtin_icons(app);
      theme::swap_resolved_theme(app, theme::resolve_theme(theme::default_theme(), dark));
      const router::WindowId id{0};
      // The location lies below "/library" and does not equal it, so whether the Library link
      // counts as active is decided by path_is_active and the `exact` flag passed to it.
      router::register_link_navigator(id, std::make_shared<testing::PathNavigator>("/library/7"),
                                      std::vector<router::WindowId>{id}, app);
      return app.new_entity<NavigationPage>(NavigationPage{});
    });
    w.set_root(fw::AnyView(page));
    // Measure, then let the expanded list and the open panel finish their motion.
    for (int i = 0; i < 4; ++i) {
      t.update([&](fw::App& app) { w.draw(app); });
      t.advance_clock(150ms);
      w.refresh();
    }
    // The loop ends by advancing the clock, so without this draw the picture would show the state
    // at 450 ms.
    t.update([&](fw::App& app) { w.draw(app); });
    fw::platform::SceneRenderer renderer(text);
    auto img = fw::platform::render_window(w, renderer);
    // A failed assertion returns from the whole test, so a null picture in the light pass also
    // skips the dark one.
    ASSERT_TRUE(img);
    fw::testing::expect_matches_reference(*img, dark ? "navigation-dark" : "navigation-light");
  }
}

}  // namespace
}  // namespace vorl::components
