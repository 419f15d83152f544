// An open dropdown menu over a page, light and dark, against the committed pictures
// tests/data/render/menu-light.png and menu-dark.png; VELPRA_UPDATE_RENDER_REFERENCES writes them
// instead (check them by eye then).

#include <gtest/gtest.h>

#include "framework/app/test_app.h"
#include "framework/element/text.h"
#include "framework/platform/qt/scene_renderer.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "framework/platform/qt/testing/reference_picture.h"
#include "framework/window/view.h"
#include "ui-library/components/icon_collection.h"
#include "ui-library/components/menu/root.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

// Builds one menu whose rows differ in what they show (icon, key hints, check mark, description,
// sub-level, external link, disabled, error colour), so a single picture covers them together. The
// colours of the page and the trigger box come from the resolved theme, which must be set before
// the first draw.
struct MenuOverPage {
  fw::AnyElement render(fw::Window&, fw::Context<MenuOverPage>& cx) {
    const theme::ResolvedTheme& th = theme::current_resolved_theme(cx);
    fw::Div page = fw::div().size_full().bg(th.surface).text_color(th.text_body).p(fw::px(24));
    MenuContentOptions content = new_menu_props_with_static_id("render-menu-content");
    content.min_width = 220;
    MenuItem open = menu_item("Open", "open");
    open.icon = "i-lucide-folder-open";
    open.kbds = {"ctrl", "o"};
    MenuItem read = menu_checkbox_item("Mark as read", true, "read");
    read.description = "Every chapter";
    MenuItem move = menu_item("Move to shelf", "move");
    move.icon = "i-lucide-folder";
    move.children = {{menu_item("Reading", "reading")}};
    MenuItem web = menu_item("Open on the web", "web");
    web.external = true;
    MenuItem off = menu_item("Download", "download");
    off.disabled = true;
    MenuItem remove = menu_item("Remove", "remove");
    remove.icon = "i-lucide-trash";
    remove.color = theme::ColorRole::Error;
    // The outer braces list groups and the inner ones their rows; the label and the separator are
    // entries like the items, so "Remove" stays in the second group, below its own separator.
    content.groups = {{menu_label("Series"), open, read, move},
                      {web, off, menu_separator(), remove}};
    DropdownMenu menu = menu_with_trigger(
        "render-menu",
        fw::AnyElement(fw::div().w(fw::px(120)).h(fw::px(32)).rounded(6).bg(th.surface_emphasis)),
        std::move(content));
    // The test sends no click or key, so the menu has to start open to be in the picture.
    menu.default_open = true;
    menu.keyboard_highlight = true;
    menu.align = FloatingAlign::Start;
    page.child(fw::AnyElement(std::move(menu)));
    return fw::AnyElement(std::move(page));
  }
};

TEST(MenuRender, AnOpenDropdownMenuMatchesTheReferences) {
  // One text system serves both passes, and both the window and the renderer use it, so text is
  // laid out and painted with the same fonts.
  static std::shared_ptr<fw::TextSystem> text = fw::testing::bundled_text_system();
  for (const bool dark : {false, true}) {
    // A new app and window for each pass keep the light pass's theme and menu state out of the
    // dark one.
    fw::TestApp t;
    fw::Window w(t.app(), fw::WindowOptions{{1040, 400}, 16, 1, fw::layout::Direction::Ltr, text});
    auto page = t.update([&](fw::App& app) {
      install_builtin_icons(app);
      theme::swap_resolved_theme(app, theme::resolve_theme(theme::default_theme(), dark));
      return app.new_entity<MenuOverPage>(MenuOverPage{});
    });
    w.set_root(fw::AnyView(page));
    // The picture is taken after the third draw, which leaves two more frames for anything the
    // first one defers.
    for (int i = 0; i < 3; ++i) t.update([&](fw::App& app) { w.draw(app); });
    fw::platform::SceneRenderer renderer(text);
    auto img = fw::platform::render_window(w, renderer);
    // Guards the dereference below; a failure in the light pass also ends the test before the dark
    // one.
    ASSERT_TRUE(img);
    fw::testing::expect_matches_reference(*img, dark ? "menu-dark" : "menu-light");
  }
}

}  // namespace
}  // namespace vorl::components
