// The slider drawn by the Qt renderer against committed reference pictures: a single thumb and a
// range whose focused thumb shows its value bubble, in the light and the dark theme.

#include <gtest/gtest.h>

#include "framework/app/test_app.h"
#include "framework/platform/qt/scene_renderer.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "framework/platform/qt/testing/reference_picture.h"
#include "framework/window/view.h"
#include "ui-library/components/forms/slider.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

struct SliderGallery {
  fw::AnyElement render(fw::Window&, fw::Context<SliderGallery>& cx) {
    const theme::ResolvedTheme& th = theme::current_resolved_theme(cx);
    fw::Div page =
        fw::div().size_full().bg(th.surface).p(fw::px(24)).flex().flex_col().gap(fw::px(48));
    page.child(fw::AnyElement(slider_set_value(new_slider("single").with_tooltip(true), 42)));
    page.child(fw::AnyElement(new_slider("range")
                                  .with_value({20, 60})
                                  .with_color(theme::ColorRole::Info)
                                  .with_size(ComponentSize::Lg)
                                  .with_tooltip(true)));
    page.child(fw::AnyElement(slider_set_value(new_slider("off").with_disabled(true), 70)));
    return fw::AnyElement(std::move(page));
  }
};

TEST(SliderRender, SingleAndRangeWithTheBubbleMatchTheReferences) {
  static std::shared_ptr<fw::TextSystem> text = fw::testing::bundled_text_system();
  for (const bool dark : {false, true}) {
    fw::TestApp t;
    fw::Window w(t.app(), fw::WindowOptions{{320, 220}, 16, 1, fw::layout::Direction::Ltr, text});
    auto page = t.update([&](fw::App& app) {
      theme::swap_resolved_theme(app, theme::resolve_theme(theme::default_theme(), dark));
      return app.new_entity<SliderGallery>(SliderGallery{});
    });
    w.set_root(fw::AnyView(page));
    t.update([&](fw::App& app) { w.draw(app); });
    // Tab to the range's upper thumb: its bubble and focus ring show.
    for (int i = 0; i < 3; ++i) {
      t.update([&](fw::App& app) {
        w.dispatch_event(fw::KeyDownEvent{fw::Keystroke{{}, "tab", std::nullopt}}, app);
        w.draw(app);
      });
    }
    fw::platform::SceneRenderer renderer(text);
    auto img = fw::platform::render_window(w, renderer);
    ASSERT_TRUE(img);
    fw::testing::expect_matches_reference(*img, dark ? "slider-dark" : "slider-light");
  }
}

}  // namespace
}  // namespace vorl::components
