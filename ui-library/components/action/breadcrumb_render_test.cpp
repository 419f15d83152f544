// Three breadcrumbs on a page, light and dark, against the committed pictures
// tests/data/render/breadcrumbs-light.png and breadcrumbs-dark.png; VELPRA_UPDATE_RENDER_REFERENCES
// writes them instead (check them by eye then).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/platform/qt/scene_renderer.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "framework/platform/qt/testing/reference_picture.h"
#include "framework/window/view.h"
#include "ui-library/components/action/breadcrumb.h"
#include "ui-library/components/icon_collection.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

// Without a path the item gets no link. The breadcrumbs below set no callback either, so such an
// item is plain text that takes neither focus nor clicks.
BreadcrumbItem pictured_place(std::string label, std::optional<std::string> path,
                              std::optional<std::string> icon = std::nullopt) {
  BreadcrumbItem item;
  item.label = std::move(label);
  if (path) item.to = router::Location{*path, "", ""};
  item.icon = std::move(icon);
  return item;
}

// Stacks three trails that differ in colour role, separator and item states, so that one picture
// covers them. Each trail ends in an item without a link, which makes it current and selected
// without asking the router, so no navigator is registered.
struct BreadcrumbPage {
  fw::AnyElement render(fw::Window& window, fw::Context<BreadcrumbPage>& cx) {
    const theme::ResolvedTheme& th = theme::current_resolved_theme(cx);
    fw::Div page = fw::div().size_full().bg(th.surface).flex().flex_col().gap(fw::px(16)).p(
        fw::px(16));
    {
      std::vector<BreadcrumbItem> items;
      items.push_back(pictured_place("Home", "/", "i-lucide-house"));
      items.push_back(pictured_place("Library", "/library"));
      items.push_back(pictured_place("Frieren", std::nullopt));
      // The ids differ because item state is kept under ids derived from the breadcrumb's own;
      // with the default id the three trails would share theirs.
      page.child(Breadcrumb(std::move(items)).with_id("crumbs-a").render(window, cx));
    }
    {
      std::vector<BreadcrumbItem> items;
      items.push_back(pictured_place("Documents", "/documents", "i-lucide-folder"));
      auto gap = pictured_place("…", std::nullopt);
      // Disabled without a link: the item is faded to 0.75 opacity but is not announced as a link.
      gap.disabled = true;
      items.push_back(std::move(gap));
      items.push_back(pictured_place("Manga", "/manga"));
      items.push_back(pictured_place("Volume 3", std::nullopt));
      // Neutral takes the separate colour branch, and the named icon replaces the chevron in the
      // three gaps between the four items.
      page.child(Breadcrumb(std::move(items))
                     .with_id("crumbs-b")
                     .with_color(theme::ColorRole::Neutral)
                     .with_separator_icon("i-lucide-slash")
                     .render(window, cx));
    }
    {
      std::vector<BreadcrumbItem> items;
      items.push_back(pictured_place("Settings", "/settings"));
      items.push_back(pictured_place("Reader", std::nullopt));
      page.child(Breadcrumb(std::move(items))
                     .with_id("crumbs-c")
                     .with_color(theme::ColorRole::Info)
                     .render(window, cx));
    }
    return fw::AnyElement(std::move(page));
  }
};

TEST(BreadcrumbRender, ThreeTrailsMatchTheReferences) {
  for (const bool dark : {false, true}) {
    // Being static, the text system is created in the light round and used again in the dark one.
    static std::shared_ptr<fw::TextSystem> text = fw::testing::bundled_text_system();
    fw::TestApp t;
    fw::Window w(t.app(), fw::WindowOptions{{420, 150}, 16, 1, fw::layout::Direction::Ltr, text});
    auto page = t.update([&](fw::App& app) {
      install_builtin_icons(app);
      // Icons and theme are installed before the first draw, as rendering looks both up in the
      // app.
      theme::swap_resolved_theme(app, theme::resolve_theme(theme::default_theme(), dark));
      return app.new_entity<BreadcrumbPage>(BreadcrumbPage{});
    });
    w.set_root(fw::AnyView(page));
    t.update([&](fw::App& app) { w.draw(app); });
    t.update([&](fw::App& app) { w.draw(app); });
    fw::platform::SceneRenderer renderer(text);
    auto img = fw::platform::render_window(w, renderer);
    // Stops before the dereference below. A failure in the light round also ends the test before
    // the dark one.
    ASSERT_TRUE(img);
    fw::testing::expect_matches_reference(*img, dark ? "breadcrumbs-dark" : "breadcrumbs-light");
  }
}

}  // namespace
}  // namespace vorl::components
