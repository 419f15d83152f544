// A dashboard group with a resizable page panel (navbar with a collapse button, toolbar, body)
// beside a second panel, light and dark, against the committed pictures
// tests/data/render/dashboard-light.png and dashboard-dark.png; VELPRA_UPDATE_RENDER_REFERENCES
// writes them instead (check them by eye then).

#include <gtest/gtest.h>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/platform/qt/scene_renderer.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "framework/platform/qt/testing/reference_picture.h"
#include "framework/window/view.h"
#include "ui-library/components/dashboard/group.h"
#include "ui-library/components/dashboard/navbar.h"
#include "ui-library/components/dashboard/panel.h"
#include "ui-library/components/icon_collection.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

// Root view of the picture. It builds the whole dashboard anew on each render, since the group,
// panels and bars are moved into their parents.
struct DashboardOnWindow {
  fw::AnyElement render(fw::Window&, fw::Context<DashboardOnWindow>& cx) {
    const theme::ResolvedTheme& th = theme::current_resolved_theme(cx);
    DashboardGroup group;
    group.unit = DashboardSizeUnit::Percent;
    // Without storage in the context no remembered panel size can change the picture.
    group.persistent = false;

    DashboardNavbar navbar("library-navbar");
    navbar.title = "Library";
    navbar.leading.push_back(fw::AnyElement(DashboardSidebarCollapse("library-collapse")));
    navbar.right.push_back(fw::AnyElement(fw::div().child(fw::AnyElement("12 series"))));
    DashboardToolbar toolbar("library-toolbar");
    toolbar.left.push_back(fw::AnyElement(fw::div().child(fw::AnyElement("All shelves"))));
    toolbar.right.push_back(fw::AnyElement(fw::div().child(fw::AnyElement("Sort: title"))));
    DashboardPanel library("library");
    library.resizable = true;
    library.default_size = 45;
    // Header pieces are added from top to bottom: the navbar, then the toolbar. Both are moved, so
    // they must be fully filled in before this.
    library.header.push_back(fw::AnyElement(std::move(navbar)));
    library.header.push_back(fw::AnyElement(std::move(toolbar)));
    library.body.push_back(fw::AnyElement(fw::div().child(fw::AnyElement("Continue reading"))));
    library.body.push_back(fw::AnyElement(fw::div().child(fw::AnyElement("Recently added"))));

    DashboardNavbar detail_bar("detail-navbar");
    detail_bar.title = "Details";
    detail_bar.icon = "i-lucide-layers";
    DashboardPanel detail("detail");
    detail.header.push_back(fw::AnyElement(std::move(detail_bar)));
    detail.body.push_back(fw::AnyElement(fw::div().child(fw::AnyElement("Chapter 12"))));

    // The group lays its children out in a row in this order, which puts the library panel before
    // the details.
    group.child(fw::AnyElement(std::move(library)));
    group.child(fw::AnyElement(std::move(detail)));
    // The window's text colour, as the library's root sets it.
    return fw::AnyElement(
        fw::div().size_full().text_color(th.text_body).child(fw::AnyElement(std::move(group))));
  }
};

TEST(DashboardRender, PanelsWithNavbarAndToolbarMatchTheReferences) {
  for (const bool dark : {false, true}) {
    // Static, so the light and dark passes share one text system instead of loading the fonts
    // twice.
    static std::shared_ptr<fw::TextSystem> text = fw::testing::bundled_text_system();
    fw::TestApp t;
    // 1100 px lies above `kDashboardWideWidth` (1024), the width from which panels take their size
    // and show their handle, so the resizable panel is drawn in that form.
    fw::Window w(t.app(), fw::WindowOptions{{1100, 320}, 16, 1, fw::layout::Direction::Ltr, text});
    auto page = t.update([&](fw::App& app) {
      install_builtin_icons(app);
      // Icons and theme are in place before the first draw, because the view reads the current
      // theme while it renders.
      theme::swap_resolved_theme(app, theme::resolve_theme(theme::default_theme(), dark));
      return app.new_entity<DashboardOnWindow>(DashboardOnWindow{});
    });
    w.set_root(fw::AnyView(page));
    // On this draw the kept width is still 0, so the group falls back to the window's width; its
    // prepaint then stores the measured one for the next draw.
    t.update([&](fw::App& app) { w.draw(app); });
    t.update([&](fw::App& app) { w.draw(app); });  // the group's measured width
    // The renderer gets the text system the window laid its text out with, so drawn glyphs match
    // the measured ones.
    fw::platform::SceneRenderer renderer(text);
    auto img = fw::platform::render_window(w, renderer);
    // Stops here on failure, since the next line dereferences the picture.
    ASSERT_TRUE(img);
    fw::testing::expect_matches_reference(*img, dark ? "dashboard-dark" : "dashboard-light");
  }
}

}  // namespace
}  // namespace vorl::components
