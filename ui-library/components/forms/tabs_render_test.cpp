// Tab strips, filled and underlined, with icons and a count badge, light and dark, against the
// committed pictures tests/data/render/tabs-light.png and tabs-dark.png;
// VELPRA_UPDATE_RENDER_REFERENCES writes them instead (check them by eye then).

#include <gtest/gtest.h>

#include "framework/app/test_app.h"
#include "framework/platform/qt/scene_renderer.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "framework/platform/qt/testing/reference_picture.h"
#include "framework/window/view.h"
#include "ui-library/components/forms/tabs.h"
#include "ui-library/components/icon_collection.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

// The badges cover two digits, one digit and a zero, and the disabled tab has none, so a picture
// shows each of these side by side. The vector is built anew for each strip because `new_tabs`
// takes it over.
std::vector<TabsItem> download_tabs() {
  std::vector<TabsItem> items;
  items.push_back(set_tab_badge(TabsItem{.label = "All"}, "12"));
  items.push_back(set_tab_badge(TabsItem{.label = "In progress"}, "3"));
  items.push_back(set_tab_badge(TabsItem{.label = "Downloaded"}, "0"));
  items.push_back(TabsItem{.label = "Failed", .disabled = true});
  return items;
}

// The root view of the picture. Each strip has its own id because selection and measurements are
// stored under it; a shared id would mix the state of two strips. The filled strip starts on tab 1
// and the others on tab 0, so the indicator is drawn both at the start and further along.
struct TabStrips {
  fw::AnyElement render(fw::Window&, fw::Context<TabStrips>& cx) {
    const theme::ResolvedTheme& th = theme::current_resolved_theme(cx);
    fw::Div page =
        fw::div().size_full().bg(th.surface).flex().flex_col().gap(fw::px(16)).p(fw::px(16));
    page.child(fw::AnyElement(new_tabs("render-filled", download_tabs()).with_default_value(1)));
    page.child(fw::AnyElement(
        new_tabs("render-underline", download_tabs()).with_variant(TabsVariant::Underline)));
    std::vector<TabsItem> directions;
    directions.push_back(TabsItem{.label = "Left to right"}.with_icon("i-lucide-arrow-right"));
    directions.push_back(TabsItem{.label = "Right to left"}.with_icon("i-lucide-arrow-left"));
    page.child(fw::AnyElement(new_tabs("render-neutral", std::move(directions))
                                  .with_variant(TabsVariant::Underline)
                                  .with_color(theme::ColorRole::Neutral)
                                  .with_fill(true)
                                  .with_size(ComponentSize::Sm)));
    return fw::AnyElement(std::move(page));
  }
};

TEST(TabsRender, FilledAndUnderlinedStripsMatchTheReferences) {
  // One text system serves both themes, and the window and the renderer share it, so text is laid
  // out and painted with the same fonts.
  static std::shared_ptr<fw::TextSystem> text = fw::testing::bundled_text_system();
  for (const bool dark : {false, true}) {
    // A new app and window for each theme, so the dark run measures its tabs itself and inherits
    // nothing from the light one.
    fw::TestApp t;
    fw::Window w(t.app(), fw::WindowOptions{{520, 200}, 16, 1, fw::layout::Direction::Ltr, text});
    auto page = t.update([&](fw::App& app) {
      // Icons and theme go in before the first draw, since `TabStrips` reads the theme while
      // rendering.
      install_builtin_icons(app);
      theme::swap_resolved_theme(app, theme::resolve_theme(theme::default_theme(), dark));
      return app.new_entity<TabStrips>(TabStrips{});
    });
    w.set_root(fw::AnyView(page));
    // The first frame measures the tabs, the second draws the indicators.
    t.update([&](fw::App& app) { w.draw(app); });
    t.update([&](fw::App& app) { w.draw(app); });
    fw::platform::SceneRenderer renderer(text);
    auto img = fw::platform::render_window(w, renderer);
    // A failed assertion leaves the whole test, so without a light picture the dark one is not
    // tried.
    ASSERT_TRUE(img);
    fw::testing::expect_matches_reference(*img, dark ? "tabs-dark" : "tabs-light");
  }
}

}  // namespace
}  // namespace vorl::components
