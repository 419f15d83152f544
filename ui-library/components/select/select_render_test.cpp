// Two closed selects (a placeholder, a chosen value) and an open select menu with its search field,
// a heading, a disabled item, a separator, the chosen item with the highlight, light and dark,
// against the committed pictures tests/data/render/select-light.png and select-dark.png;
// VELPRA_UPDATE_RENDER_REFERENCES writes them instead (check them by eye then).

#include <gtest/gtest.h>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/platform/qt/scene_renderer.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "framework/platform/qt/testing/reference_picture.h"
#include "framework/window/view.h"
#include "ui-library/components/icon_collection.h"
#include "ui-library/components/select/select.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

struct SelectPicture {
  fw::AnyElement render(fw::Window& window, fw::Context<SelectPicture>& cx) {
    const theme::ResolvedTheme& th = theme::current_resolved_theme(cx);
    ListboxGroup chapters{ListboxItem::heading("Chapters")};
    chapters.emplace_back("c1", "Chapter 1");
    chapters.emplace_back("c2", "Chapter 2");
    chapters.emplace_back("c3", "Chapter 3");
    chapters.back().disabled = true;
    chapters.push_back(ListboxItem::separator());
    chapters.emplace_back("c4", "Extra");

    fw::Div page = fw::div().size_full().bg(th.surface).text_color(th.text_body).p(fw::px(16));
    fw::Div row = fw::div().flex().flex_row().gap(fw::px(12));
    SelectProps empty = select_props(fw::ElementId("picture-empty"));
    empty.items = {chapters};
    empty.placeholder = "Choose a chapter";
    empty.width = 170;
    row.child(render_select(std::move(empty), window, cx));
    SelectProps chosen = select_props(fw::ElementId("picture-chosen"));
    chosen.items = {chapters};
    chosen.default_value = {"c2"};
    chosen.icon = "i-lucide-folder";
    chosen.width = 170;
    row.child(render_select(std::move(chosen), window, cx));
    page.child(std::move(row));

    SelectProps menu = select_menu_props(fw::ElementId("picture-menu"));
    menu.items = {chapters};
    menu.default_value = {"c2"};
    menu.default_open = true;
    menu.width = 220;
    menu.clear = true;
    page.child(fw::div().mt(fw::px(16)).child(render_select(std::move(menu), window, cx)));
    return fw::AnyElement(std::move(page));
  }
};

TEST(SelectRender, ClosedTriggersAndAnOpenMenuMatchTheReferences) {
  for (const bool dark : {false, true}) {
    static std::shared_ptr<fw::TextSystem> text = fw::testing::bundled_text_system();
    fw::TestApp t;
    fw::Window w(t.app(), fw::WindowOptions{{400, 340}, 16, 1, fw::layout::Direction::Ltr, text});
    auto page = t.update([&](fw::App& app) {
      install_builtin_icons(app);
      theme::swap_resolved_theme(app, theme::resolve_theme(theme::default_theme(), dark));
      return app.new_entity<SelectPicture>(SelectPicture{});
    });
    w.set_root(fw::AnyView(page));
    // Measured trigger and content sizes reach the placement over the next frames.
    for (int i = 0; i < 3; ++i) {
      t.update([&](fw::App& app) {
        w.refresh();
        w.draw(app);
      });
    }
    fw::platform::SceneRenderer renderer(text);
    auto img = fw::platform::render_window(w, renderer);
    ASSERT_TRUE(img);
    fw::testing::expect_matches_reference(*img, dark ? "select-dark" : "select-light");
  }
}

}  // namespace
}  // namespace vorl::components
