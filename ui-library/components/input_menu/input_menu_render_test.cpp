// An input menu with three tags and its open popup (a heading, a matching item, a disabled one
// and the create row), light and dark, against the committed pictures
// tests/data/render/input-menu-light.png and input-menu-dark.png; VELPRA_UPDATE_RENDER_REFERENCES
// writes them instead (check them by eye then).

#include <gtest/gtest.h>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/platform/qt/scene_renderer.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "framework/platform/qt/testing/reference_picture.h"
#include "framework/window/view.h"
#include "ui-library/components/icon_collection.h"
#include "ui-library/components/input_menu/input_menu.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

struct InputMenuPicture {
  InputHandle input;

  fw::AnyElement render(fw::Window& window, fw::Context<InputMenuPicture>& cx) {
    const theme::ResolvedTheme& th = theme::current_resolved_theme(cx);
    ListboxGroup fruit{ListboxItem::heading("Fruit")};
    fruit.emplace_back("apple", "Apple");
    fruit.emplace_back("kiwi", "Kiwi");
    fruit.back().description = "Green inside";
    fruit.emplace_back("kiwano", "Kiwano");
    fruit.back().disabled = true;

    InputMenu menu(fw::ElementId("picture-menu"), input);
    menu.items = {fruit};
    menu.multiple = true;
    menu.default_value = {"apple", "kiwi", "pear"};
    menu.default_open = true;
    menu.default_search_term = "ki";
    menu.create_item = CreateItem{CreateItemPosition::Bottom, CreateItemWhen::NoExactValue};
    menu.placeholder = "Add fruit";
    menu.trailing_icon_rotation = 0.5f;
    fw::Div page = fw::div().size_full().bg(th.surface).text_color(th.text_body).p(fw::px(16));
    page.child(fw::div().w(fw::px(300)).child(std::move(menu).render(window, cx)));
    return fw::AnyElement(std::move(page));
  }
};

TEST(InputMenuRender, TagsAndAnOpenPopupMatchTheReferences) {
  for (const bool dark : {false, true}) {
    static std::shared_ptr<fw::TextSystem> text = fw::testing::bundled_text_system();
    fw::TestApp t;
    fw::Window w(t.app(), fw::WindowOptions{{360, 300}, 16, 1, fw::layout::Direction::Ltr, text});
    auto page = t.update([&](fw::App& app) {
      install_builtin_icons(app);
      theme::swap_resolved_theme(app, theme::resolve_theme(theme::default_theme(), dark));
      InputHandle input = new_input_state_with_str(app);
      update_input_text(input, app, "ki");
      return app.new_entity<InputMenuPicture>(InputMenuPicture{input});
    });
    w.set_root(fw::AnyView(page));
    // The control's bounds and the popup's size reach the placement over the next frames; the
    // fade-in settles on the clock.
    for (int i = 0; i < 4; ++i) {
      t.update([&](fw::App& app) {
        w.refresh();
        w.draw(app);
      });
      t.advance_clock(std::chrono::milliseconds(200));
    }
    fw::platform::SceneRenderer renderer(text);
    auto img = fw::platform::render_window(w, renderer);
    ASSERT_TRUE(img);
    fw::testing::expect_matches_reference(*img, dark ? "input-menu-dark" : "input-menu-light");
  }
}

}  // namespace
}  // namespace vorl::components
