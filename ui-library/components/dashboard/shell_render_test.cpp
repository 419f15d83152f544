// A whole dashboard (inline sidebar with the search button and six links, a page panel with
// navbar, toolbar and three sections) at 1280 × 800 and 900 × 700, and the open search in a
// 1000 px window, light and dark, against the committed pictures tests/data/render/dashboard-
// shell-*.png and dashboard-search-*.png; VELPRA_UPDATE_RENDER_REFERENCES writes them instead
// (check them by eye then).

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "framework/platform/qt/scene_renderer.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "framework/platform/qt/testing/reference_picture.h"
#include "framework/window/view.h"
#include "ui-library/components/dashboard/group.h"
#include "ui-library/components/dashboard/navbar.h"
#include "ui-library/components/dashboard/panel.h"
#include "ui-library/components/dashboard/search.h"
#include "ui-library/components/dashboard/search_button.h"
#include "ui-library/components/dashboard/sidebar.h"
#include "ui-library/components/icon_collection.h"
#include "ui-library/components/input/state.h"
#include "ui-library/components/sectioned_scroll/sectioned_scroll.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

// A section of fixed content, so its height is known apart from the title line: three rows of 36
// px, three gaps of 8 px and 16 px of padding below make 148 px. Rows are numbered from 1, as in
// "Shelves 1" to "Shelves 3".
struct ShellPictureSection {
  std::string title;
  int rows = 3;
  fw::AnyElement render(fw::Window&, fw::Context<ShellPictureSection>& cx) {
    const theme::ResolvedTheme& th = theme::current_resolved_theme(cx);
    fw::Div block = fw::div().flex().flex_col().gap(fw::px(8)).pb(fw::px(16));
    block.child(fw::div().text_size(fw::px(16)).font_weight(600).text_color(th.text_strong).child(
        fw::AnyElement(fw::text(title))));
    for (int i = 0; i < rows; ++i) {
      block.child(fw::div()
                      .h(fw::px(36))
                      .rounded(th.radius_px)
                      .bg(th.surface_raised)
                      .px_(fw::px(12))
                      .flex()
                      .items_center()
                      .child(fw::AnyElement(fw::text(title + " " + std::to_string(i + 1)))));
    }
    return fw::AnyElement(std::move(block));
  }
};

// The root view of the pictures. The element tree is built again in each frame, while the sections
// and the input state are entities held here, so what they keep lasts from one frame to the next.
struct ShellPicture {
  std::vector<fw::Entity<ShellPictureSection>> sections;
  std::optional<fw::Entity<InputState>> input;
  bool search_open = false;

  fw::AnyElement render(fw::Window&, fw::Context<ShellPicture>& cx) {
    const theme::ResolvedTheme& th = theme::current_resolved_theme(cx);
    // Created in the first render and reused afterwards; a new one in each frame would lose the
    // field's state between the draws.
    if (!input) input = new_input_state_with_str(cx, "Search pages and commands");
    DashboardGroup group;
    // Persistence is off so that a stored sidebar size cannot change the picture.
    group.persistent = false;
    // The group gets the flag in every render, so the search can be pictured open without a key
    // press.
    group.search_open = search_open;

    DashboardSidebar sidebar("main");
    sidebar.collapsible = true;
    sidebar.resizable = true;
    // The header is a function that builds a new button on each call; it ignores its arguments, so
    // the button looks the same whatever state the sidebar passes.
    sidebar.header = [](bool, bool, fw::Window&, fw::App&) {
      DashboardSearchButton button;
      button.shortcut_keys = {"meta", "k"};
      button.icon = "i-lucide-search";
      button.block = true;
      return fw::AnyElement(std::move(button));
    };
    for (const char* link : {"Home", "Library", "Explore", "Updates", "History", "Downloads"}) {
      sidebar.children.push_back(fw::AnyElement(
          fw::div().h(fw::px(32)).flex().items_center().px_(fw::px(8)).child(fw::text(link))));
    }

    DashboardNavbar navbar("library-navbar");
    navbar.title = "Library";
    navbar.right.push_back(fw::AnyElement(fw::div().child(fw::AnyElement("12 series"))));
    DashboardToolbar toolbar("library-toolbar");
    toolbar.left.push_back(fw::AnyElement(fw::div().child(fw::AnyElement("All shelves"))));
    toolbar.right.push_back(fw::AnyElement(fw::div().child(fw::AnyElement("Sort: title"))));
    SectionedScroll body("library-sections");
    body.style.width = fw::layout::percent(100);
    body.style.height = fw::layout::percent(100);
    std::vector<fw::AnyView> views;
    // Wraps the same section entities again in each frame instead of making new ones.
    for (const auto& s : sections) views.emplace_back(s);
    body.sections = std::move(views);
    DashboardPanel page("library");
    page.header.push_back(fw::AnyElement(std::move(navbar)));
    page.header.push_back(fw::AnyElement(std::move(toolbar)));
    page.body.push_back(fw::AnyElement(std::move(body)));

    group.child(fw::AnyElement(std::move(sidebar)));
    group.child(fw::AnyElement(std::move(page)));
    CommandPaletteGroup pages;
    pages.label = "Pages";
    for (const char* label : {"Home", "Library", "Settings"}) {
      CommandPaletteItem item;
      item.value = label;
      item.label = label;
      pages.items.push_back(std::move(item));
    }
    DashboardSearch search("search", *input);
    search.groups = {std::move(pages)};
    group.child(fw::AnyElement(std::move(search)));
    return fw::AnyElement(fw::div().relative().size_full().text_color(th.text_body).child(
        fw::AnyElement(std::move(group))));
  }
};

// Draws the page light and then dark, with a new app and window for each so that nothing carries
// over, and compares each result with its own reference. A failed render ends this helper, so the
// remaining mode is not tried.
void expect_shell_picture(fw::Size size, bool search_open, const std::string& name) {
  for (const bool dark : {false, true}) {
    // Static, so one text system serves both modes and all three tests. The window and the
    // renderer below share it, which keeps measured and painted text in agreement.
    static std::shared_ptr<fw::TextSystem> text = fw::testing::bundled_text_system();
    fw::TestApp t;
    fw::Window w(t.app(), fw::WindowOptions{size, 16, 1, fw::layout::Direction::Ltr, text});
    auto page = t.update([&](fw::App& app) {
      install_builtin_icons(app);
      // The theme is in place before the page is created, so even the first frame, where sizes are
      // first measured, uses it.
      theme::swap_resolved_theme(app, theme::resolve_theme(theme::default_theme(), dark));
      ShellPicture picture;
      picture.search_open = search_open;
      for (const char* title : {"Continue reading", "Recently added", "Shelves"}) {
        picture.sections.push_back(app.new_entity<ShellPictureSection>(ShellPictureSection{title}));
      }
      return app.new_entity<ShellPicture>(std::move(picture));
    });
    w.set_root(fw::AnyView(page));
    // Measured widths and heights settle over a few frames; the search fades in over 200 ms.
    for (int i = 0; i < 4; ++i) t.update([&](fw::App& app) { w.draw(app); });
    // One second takes the search past its 200 ms fade. The draws that follow are needed to bring
    // the finished state into the window that is then rendered.
    t.advance_clock(std::chrono::seconds(1));
    for (int i = 0; i < 2; ++i) t.update([&](fw::App& app) { w.draw(app); });
    fw::platform::SceneRenderer renderer(text);
    auto img = fw::platform::render_window(w, renderer);
    ASSERT_TRUE(img);
    // The mode is added to the name: "dashboard-search" is compared as "dashboard-search-light"
    // and then as "dashboard-search-dark".
    fw::testing::expect_matches_reference(*img, name + (dark ? "-dark" : "-light"));
  }
}

TEST(DashboardShellRender, WideWithTheInlineSidebar) {
  expect_shell_picture({1280, 800}, false, "dashboard-shell-wide");
}

// The page is the same as in the wide test; only the window's size differs, so the change of
// layout comes from the 900 px width.
TEST(DashboardShellRender, NarrowWithTheToggleAndNoSidebar) {
  expect_shell_picture({900, 700}, false, "dashboard-shell-narrow");
}

// The only picture that passes true for the open flag; the three "Pages" commands are listed in
// it.
TEST(DashboardShellRender, TheOpenSearch) {
  expect_shell_picture({1000, 700}, true, "dashboard-search");
}

}  // namespace
}  // namespace vorl::components
