// An accordion with one open item on a page, light and dark, against the committed pictures
// tests/data/render/accordion-light.png and accordion-dark.png; VELPRA_UPDATE_RENDER_REFERENCES
// writes them instead (check them by eye then).

#include <gtest/gtest.h>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/platform/qt/scene_renderer.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "framework/platform/qt/testing/reference_picture.h"
#include "framework/window/view.h"
#include "ui-library/components/forms/accordion.h"
#include "ui-library/components/icon_collection.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

// View with no data of its own: each render builds a fresh Accordion and places it on a
// surface-coloured page with 16 px of padding.
struct AccordionOnPage {
  fw::AnyElement render(fw::Window&, fw::Context<AccordionOnPage>& cx) {
    const theme::ResolvedTheme& th = theme::current_resolved_theme(cx);
    Accordion accordion;
    // The accordion is rebuilt for every draw, so a fixed id is what ties the second draw to the
    // state left by the first.
    accordion.id = "render-accordion";
    accordion.items = {
        {.label = "Reading direction", .content = "Right to left, as the series was drawn.",
         .icon = "i-lucide-layers"},
        {.label = "Page layout",
         .content = "Two pages side by side on wide windows, one on narrow ones."},
        {.label = "Downloads", .content = "Chapters are kept for offline reading."},
    };
    // Indices count from 0, so this opens "Page layout", the item without an icon.
    accordion.default_value = {1};
    return fw::AnyElement(fw::div()
                              .size_full()
                              .bg(th.surface)
                              .p(fw::px(16))
                              .child(std::move(accordion)));
  }
};

TEST(AccordionRender, OneOpenItemMatchesTheReferences) {
  for (const bool dark : {false, true}) {
    // Made once and shared by both passes; the window measures and the renderer paints with the
    // same text system, so glyphs land where layout put them.
    static std::shared_ptr<fw::TextSystem> text = fw::testing::bundled_text_system();
    fw::TestApp t;
    fw::Window w(t.app(), fw::WindowOptions{{480, 240}, 16, 1, fw::layout::Direction::Ltr, text});
    auto page = t.update([&](fw::App& app) {
      install_builtin_icons(app);
      // The theme is set before the first draw because render() reads its colours from the
      // context.
      theme::swap_resolved_theme(app, theme::resolve_theme(theme::default_theme(), dark));
      return app.new_entity<AccordionOnPage>(AccordionOnPage{});
    });
    w.set_root(fw::AnyView(page));
    t.update([&](fw::App& app) { w.draw(app); });
    t.update([&](fw::App& app) { w.draw(app); });  // the open body's measured height
    fw::platform::SceneRenderer renderer(text);
    auto img = fw::platform::render_window(w, renderer);
    // Stops here when no image came back, since the comparison below dereferences it.
    ASSERT_TRUE(img);
    fw::testing::expect_matches_reference(*img, dark ? "accordion-dark" : "accordion-light");
  }
}

}  // namespace
}  // namespace vorl::components
