// An open modal over a page, light and dark, against the committed pictures
// tests/data/render/modal-light.png and modal-dark.png; VELPRA_UPDATE_RENDER_REFERENCES writes them
// instead (check them by eye then).

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "base/images/decode.h"
#include "base/images/png.h"
#include "framework/app/test_app.h"
#include "framework/element/text.h"
#include "framework/platform/qt/scene_renderer.h"
#include "framework/platform/qt/testing/reference_picture.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "framework/window/view.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/icon_collection.h"
#include "ui-library/components/overlay/modal.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

// The twelve rows, each 40 px high with a 12 px margin, end about 648 px down the 760 px window,
// so the area around the panel has content that shows what the overlay does to the page.
struct ModalOverPage {
  fw::AnyElement render(fw::Window& window, fw::Context<ModalOverPage>& cx) {
    const theme::ResolvedTheme& th = theme::current_resolved_theme(cx);
    fw::Div page = fw::div().size_full().bg(th.surface).text_color(th.text_body).p(fw::px(24));
    for (int i = 0; i < 12; ++i) {
      page.child(fw::div()
                     .h(fw::px(40))
                     .mb(fw::px(12))
                     .rounded(6)
                     .bg(th.surface_emphasis)
                     .child(fw::text("A shelf of books " + std::to_string(i + 1))));
    }
    Modal modal{"render-modal"};
    // No trigger is set here and the test sends no input, so the modal has to start open to be in
    // the picture at all.
    modal.default_open = true;
    // The test never advances a clock between drawing and taking the picture; an entry transition
    // could leave the panel part-way in and make the result depend on timing.
    modal.transition = false;
    modal.title = "Delete this shelf?";
    modal.description = "Its twelve books stay in the library.";
    modal.body.push_back(
        fw::AnyElement(fw::div().child(fw::text("The shelf's order and its cover are lost."))));
    fw::Div footer = fw::div().flex().gap(fw::rems(0.5f));
    footer.child(new_button("render-cancel", "Cancel")
                     .with_color(theme::ColorRole::Neutral)
                     .with_variant(theme::ColorVariant::Outline)
                     .render(window, cx));
    footer.child(new_button("render-delete", "Delete")
                     .with_color(theme::ColorRole::Error)
                     .render(window, cx));
    modal.footer = fw::AnyElement(std::move(footer));
    modal.footer_end = true;
    page.child(std::move(modal).render(window, cx));
    return fw::AnyElement(std::move(page));
  }
};

// A failed ASSERT leaves just this helper, not the test that called it, so the loop there still
// goes on to the other theme.
void check_against_reference(const fw::Window& w, const std::string& name) {
  static std::shared_ptr<fw::TextSystem> text = fw::testing::bundled_text_system();
  fw::platform::SceneRenderer renderer(text);
  auto img = fw::platform::render_window(w, renderer);
  ASSERT_TRUE(img);
  fw::testing::expect_matches_reference(*img, name);
}

TEST(ModalRender, AnOpenModalOverAPageMatchesTheReferences) {
  // Both themes get an app and a window of their own, so no modal state or drawn frame passes from
  // the light picture to the dark one.
  for (const bool dark : {false, true}) {
    static std::shared_ptr<fw::TextSystem> text = fw::testing::bundled_text_system();
    fw::TestApp t;
    fw::Window w(t.app(), fw::WindowOptions{{1180, 760}, 16, 1, fw::layout::Direction::Ltr, text});
    auto page = t.update([&](fw::App& app) {
      install_builtin_icons(app);
      // The theme goes in before the first draw because the page reads its colours from the
      // resolved theme while it renders.
      theme::swap_resolved_theme(app, theme::resolve_theme(theme::default_theme(), dark));
      return app.new_entity<ModalOverPage>(ModalOverPage{});
    });
    w.set_root(fw::AnyView(page));
    t.update([&](fw::App& app) { w.draw(app); });
    t.update([&](fw::App& app) { w.draw(app); });
    check_against_reference(w, dark ? "modal-dark" : "modal-light");
  }
}

}  // namespace
}  // namespace vorl::components
