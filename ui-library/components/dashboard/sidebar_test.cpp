/*
 * Drives the dashboard sidebar in a test window and checks both of its faces, the inline column
 * and the pop-up menu, through layout, styles, accessibility nodes, focus and storage writes. The
 * fixture's render callback rebuilds the group from fixture fields, so a test sets fields, calls
 * `open_window`, then changes fields and refreshes to see the effect. Animations move with the
 * test clock: a test stops part-way to check a position, or settles to check the end state. Two
 * further groups of tests use no fixture: one renders the sidebar without a group, the other the
 * menu sections alone.
 */
#include "ui-library/components/dashboard/sidebar.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/accessibility/accessibility.h"
#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/window/testing/test_window.h"
#include "ui-library/components/action/catalog.h"
#include "ui-library/components/dashboard/group.h"
#include "ui-library/components/dashboard/testing_probe.h"
#include "ui-library/components/focus.h"
#include "ui-library/components/overlay/modal.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

using namespace std::chrono_literals;
using dashboard_testing::CountingStorage;

// Returns the first node matching both role and name, or null when there is none. The pointer
// refers into the window's tree, not to a copy, so read it before the window changes.
const fw::accessibility::Node* sidebar_node(fw::testing::TestWindow& w,
                                            fw::accessibility::Role role, std::string_view name) {
  for (const auto& node : w.window().accessibility_tree().nodes) {
    if (node.role == role && node.name == name) return &node;
  }
  return nullptr;
}

// A group of `group_width` px in a window holding the "main" sidebar, then a page with a
// focusable "page-button". The group's open flag is the test's.
class SidebarWindow : public ::testing::Test {
 protected:
  SidebarWindow() {
    register_library_actions(t.app());
    register_focus_bindings(t.app());
  }
  // Builds the window and draws once. The callback captures `this` and reads the fields on each
  // render, so `tweak`, `viewport` and `menu_open` may change later and take effect on the next
  // refresh. Values needed for the first frame must be set before the call.
  void open_window(fw::Size size = {1280, 800}) {
    w.emplace(t, size, [this](fw::Window& window, fw::App& app) {
      (void)window;
      (void)app;
      DashboardGroup group;
      group.unit = DashboardSizeUnit::Percent;
      group.storage = storage;
      group.viewport_width = viewport;
      group.sidebar_open = menu_open;
      // Plays the owner of a controlled flag: it records the request, stores the new value, then
      // refreshes so that the next render passes it back through `sidebar_open`. Without the store
      // the menu would be rendered with the old value again.
      group.on_sidebar_open_change = std::make_shared<
          const std::function<void(bool, fw::Window&, fw::App&)>>(
          [this](bool v, fw::Window& win, fw::App&) {
            open_requests.push_back(v);
            menu_open = v;
            win.refresh();
          });
      // Left unset, the group gets no collapsed value from the test, which differs from passing
      // false.
      if (group_collapsed) group.sidebar_collapsed = *group_collapsed;
      DashboardSidebar sidebar("main");
      if (tweak) tweak(sidebar);
      // The sidebar is moved into the group either here or after the page, never both, as the two
      // conditions exclude each other. Child order puts a right-hand sidebar after the page.
      if (!sidebar_last) group.child(fw::AnyElement(std::move(sidebar)));
      group.child(fw::AnyElement(fw::div()
                                     .id("page")
                                     .flex_1()
                                     .h_full()
                                     .child(fw::div()
                                                .id("page-button")
                                                .w(fw::px(40))
                                                .h(fw::px(20))
                                                .track_focus(page_focus))));
      if (sidebar_last) group.child(fw::AnyElement(std::move(sidebar)));
      // The holder fixes the group's width apart from the window's 1280 px, so percentages are
      // easy to check: 1 % of the default 1000 px is 10 px.
      fw::Div holder = fw::div().relative().w(fw::px(group_width)).h_full();
      holder.child(fw::AnyElement(std::move(group)));
      return fw::AnyElement(std::move(holder));
    });
    page_focus.tab_stop(true);
    w->draw();
  }
  // Dereferences the lookup unchecked, so call it only while the inline column is on screen.
  float column_width() { return w->find("main")->size.width; }
  std::optional<fw::Bounds> panel() { return w->find(fw::child_id("main", "menu-panel")); }
  // One second outlasts the longest menu animation, the drawer's 500 ms, so whatever is opening or
  // closing has ended.
  void settle() { w->advance_clock(1s); }

  fw::TestApp t;
  std::shared_ptr<CountingStorage> storage = std::make_shared<CountingStorage>();
  std::function<void(DashboardSidebar&)> tweak;
  // The width the group is told, independent of the real window. 1024 is the lowest value that
  // still gives the inline face, so menu tests lower it.
  std::optional<float> viewport = 1024;
  std::optional<bool> group_collapsed;
  std::vector<bool> open_requests;
  bool menu_open = false;
  bool sidebar_last = false;
  float group_width = 1000;
  fw::FocusHandle page_focus;
  // Optional so that a test can drop the window and open a fresh one per case. Declared after the
  // app and the focus handle, it is destroyed before them.
  std::optional<fw::testing::TestWindow> w;
  const fw::ElementId hit_area = fw::child_id(fw::child_id("main", "handle"), "hit-area");
};

// ---- Inline face ----

TEST_F(SidebarWindow, InlineColumnIsANamedNavigationOfDefaultWidthDraggedWithinItsBounds) {
  // Turns on the drag handle; the separator node and the hit area looked up below depend on it.
  tweak = [](DashboardSidebar& s) { s.resizable = true; };
  open_window();
  EXPECT_FLOAT_EQ(column_width(), 150);  // 15 % of the 1000 px group
  ASSERT_NE(sidebar_node(*w, fw::accessibility::Role::Navigation, "Sidebar"), nullptr);
  const auto* handle = sidebar_node(*w, fw::accessibility::Role::Separator, "Resize sidebar");
  ASSERT_NE(handle, nullptr);
  // The separator reports percent of the group, not pixels: 15 within 10 to 20, which is 150 px
  // within 100 to 200.
  EXPECT_EQ(handle->properties.value_now, 15);
  EXPECT_EQ(handle->properties.min, 10);
  EXPECT_EQ(handle->properties.max, 20);
  // The handle sits on the column's inner (right) edge.
  const fw::Bounds column = *w->find("main");
  EXPECT_FLOAT_EQ(w->center_of(hit_area).x, column.origin.x + column.size.width);

  fw::HeldButtons left;
  left.set(fw::MouseButton::Left, true);
  const fw::Point start = w->center_of(hit_area);
  w->move_to(start);
  w->press(start);
  // Moves count from the press point, not from the previous move: +30 px gives 150 + 30 = 180, and
  // +300 would give 450 but stops at the 20 % maximum, 200.
  w->move_to({start.x + 30, start.y}, left);
  EXPECT_NEAR(column_width(), 180, 0.01);
  w->move_to({start.x + 300, start.y}, left);
  EXPECT_NEAR(column_width(), 200, 0.01);
  // 300 px left of the press would be below zero, so the column stops at the 10 % minimum, 100 px.
  // This sidebar is not collapsible, so it does not collapse.
  w->move_to({start.x - 300, start.y}, left);
  EXPECT_NEAR(column_width(), 100, 0.01);
  EXPECT_TRUE(storage->writes.empty());  // nothing saved while dragging
  w->release({start.x - 300, start.y});
  w->draw();
  // The whole drag yields a single write, made at the release, and it holds percent: 100 px of
  // 1000 is stored as 10.
  ASSERT_EQ(storage->writes.size(), 1u);
  EXPECT_EQ(storage->writes[0].first, "dashboard-sidebar-main");
  EXPECT_FLOAT_EQ(storage->writes[0].second.size, 10);
}

TEST_F(SidebarWindow, OnlyAResizableOrCollapsibleSidebarUsesTheStoredSize) {
  // Seeds the record through the inner storage, which leaves the `writes` list empty; the last
  // check of this test relies on that.
  storage->inner.set("dashboard-sidebar-main", 18, false);
  struct Case {
    bool resizable, collapsible;
    // The stored 18 % gives 180 px; a sidebar that is neither resizable nor collapsible ignores it
    // and stays at the default 150.
    float width;
  } cases[] = {{false, false, 150}, {true, false, 180}, {false, true, 180}};
  for (const Case& c : cases) {
    tweak = [c](DashboardSidebar& s) {
      s.resizable = c.resizable;
      s.collapsible = c.collapsible;
    };
    // Drops the old window first so that the next case loads the stored size from a fresh start
    // instead of inheriting the sidebar's state.
    w.reset();
    open_window();
    w->draw();
    EXPECT_FLOAT_EQ(column_width(), c.width) << c.resizable << c.collapsible;
    EXPECT_EQ(w->find(hit_area).has_value(), c.resizable);
  }
  EXPECT_TRUE(storage->writes.empty());  // loading writes nothing back
}

TEST_F(SidebarWindow, CollapsedWithZeroSizeIsA64PxRailAndTheSlotsKnowIt) {
  std::vector<bool> seen;
  // The flag comes from the group, while `collapsible` on the sidebar decides whether it counts;
  // the two halves of this test differ only in the latter.
  group_collapsed = true;
  tweak = [&seen](DashboardSidebar& s) {
    s.collapsible = true;
    // The header slot is told the collapsed state and the face it is built for. It may run more
    // than once, so the checks look at the last recorded value.
    s.header = [&seen](bool collapsed, bool in_menu, fw::Window&, fw::App&) {
      seen.push_back(collapsed);
      EXPECT_FALSE(in_menu);
      return fw::AnyElement(fw::div().id("brand").h(fw::px(10)));
    };
  };
  open_window();
  EXPECT_FLOAT_EQ(column_width(), 64);
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(seen.back());
  // Not collapsible: the group's collapsed flag does not apply.
  seen.clear();
  // The init-capture copies the present `tweak` before the assignment replaces it, so `inner` is
  // the earlier function and the call does not recurse.
  tweak = [inner = tweak](DashboardSidebar& s) {
    inner(s);
    s.collapsible = false;
  };
  w->refresh();
  EXPECT_FLOAT_EQ(column_width(), 150);
  ASSERT_FALSE(seen.empty());
  EXPECT_FALSE(seen.back());
}

TEST_F(SidebarWindow, AStoredCollapseAndADragBelowTheThresholdCollapseThroughTheGroup) {
  std::vector<bool> told;
  tweak = [&told](DashboardSidebar& s) {
    s.collapsible = true;
    s.resizable = true;
    s.on_update_collapsed = std::make_shared<const CollapseCallback>(
        [&told](bool c, fw::Window&, fw::App&) { told.push_back(c); });
  };
  // The record holds a size of 12 together with the collapsed flag; the flag wins, so the column
  // is the 64 px rail and not 120 px wide.
  storage->inner.set("dashboard-sidebar-main", 12, true);
  open_window();
  w->draw();
  // Exactly one call is expected: restoring the stored collapse tells the listener once, even
  // though two frames were drawn.
  EXPECT_EQ(told, std::vector<bool>{true});
  EXPECT_FLOAT_EQ(column_width(), 64);

  // Expanding is a reset (double press); a drag that ends under 0 + 4 % collapses again.
  told.clear();
  const fw::Point at = w->center_of(hit_area);
  // Two presses on one spot with no clock advance between them count as a double press. It
  // restores the default 15 %, so the width is 150 px and not the stored 12 %.
  w->move_to(at);
  w->press(at);
  w->release(at);
  w->press(at);
  w->release(at);
  w->draw();
  ASSERT_FALSE(told.empty());
  EXPECT_FALSE(told.front());
  EXPECT_FLOAT_EQ(column_width(), 150);
  told.clear();
  fw::HeldButtons left;
  left.set(fw::MouseButton::Left, true);
  const fw::Point start = w->center_of(hit_area);
  w->move_to(start);
  w->press(start);
  // 150 - 140 leaves 10 px, or 1 % of the group, which is under the 4 % threshold (40 px). The
  // release therefore collapses to the rail instead of stopping at the minimum width.
  w->move_to({start.x - 140, start.y}, left);
  w->release({start.x - 140, start.y});
  w->draw();
  ASSERT_FALSE(told.empty());
  EXPECT_TRUE(told.back());
  EXPECT_FLOAT_EQ(column_width(), 64);
}

TEST_F(SidebarWindow, ARightSidebarPutsItsHandleFirstAndGrowsLeftwards) {
  tweak = [](DashboardSidebar& s) {
    s.side = DashboardSide::Right;
    s.resizable = true;
  };
  sidebar_last = true;
  open_window();
  const fw::Bounds column = *w->find("main");
  // Mirror image of the left sidebar: the handle is centred on the column's left edge, the one
  // facing the page.
  EXPECT_FLOAT_EQ(w->center_of(hit_area).x, column.origin.x);
  EXPECT_FLOAT_EQ(w->style_of("main")->layout.border.right, 0);
  EXPECT_FLOAT_EQ(w->style_of("main")->layout.border.left, 0);
  fw::HeldButtons left;
  left.set(fw::MouseButton::Left, true);
  const fw::Point start = w->center_of(hit_area);
  w->move_to(start);
  w->press(start);
  // Dragging left widens a right-hand column: 20 px to the left gives 150 + 20 = 170.
  w->move_to({start.x - 20, start.y}, left);
  w->release({start.x - 20, start.y});
  EXPECT_NEAR(column_width(), 170, 0.01);
}

// ---- Menu face ----

TEST_F(SidebarWindow, BelowTheWideBreakpointTheSidebarIsAHiddenMenuUntilOpened) {
  // Just under the 1024 breakpoint. The real window stays 1280 px wide, so the group's own
  // viewport value is what picks the face.
  viewport = 1023.9f;
  open_window();
  EXPECT_FALSE(panel());
  // The inline navigation node must be gone as well, or assistive technology would still announce
  // a sidebar that is not shown.
  EXPECT_EQ(sidebar_node(*w, fw::accessibility::Role::Navigation, "Sidebar"), nullptr);
  menu_open = true;
  w->refresh();
  settle();
  ASSERT_TRUE(panel());
  EXPECT_FLOAT_EQ(panel()->size.width, 448);  // min(1000, 448)
  EXPECT_FLOAT_EQ(panel()->origin.x, 0);
  ASSERT_NE(sidebar_node(*w, fw::accessibility::Role::Dialog, "Open sidebar"), nullptr);
  // The menu's own toggle closes it.
  w->click(w->center_of(fw::child_id("main", "menu-toggle")));
  EXPECT_EQ(open_requests, std::vector<bool>{false});
  settle();
  EXPECT_FALSE(panel());
}

// Samples each mode part-way through its opening. The group is 300 px wide, so the slideover takes
// min(300, 448) = 300 px and covers it.
TEST_F(SidebarWindow, EachModeOpensOnItsOwnTimeAndPlace) {
  viewport = 800;
  group_width = 300;
  const float h = 800;
  struct Case {
    SidebarMenuMode mode;
    DashboardSide side;
    std::chrono::milliseconds at;
    float x, y, width;  // the panel at `at` after opening
  } cases[] = {
      {SidebarMenuMode::Slideover, DashboardSide::Left, 100ms, -150, 0, 300},
      {SidebarMenuMode::Slideover, DashboardSide::Right, 100ms, 150, 0, 300},
      {SidebarMenuMode::Full, DashboardSide::Left, 0ms, 0, 0, 300},
  };
  for (const Case& c : cases) {
    tweak = [c](DashboardSidebar& s) {
      s.mode = c.mode;
      s.side = c.side;
    };
    // Each case starts closed in a new window, so that flipping the flag after the first draw
    // starts the opening at time zero.
    menu_open = false;
    w.reset();
    open_window();
    menu_open = true;
    w->refresh();
    w->advance_clock(c.at);
    ASSERT_TRUE(panel()) << int(c.mode);
    EXPECT_NEAR(panel()->origin.x, c.x, 0.01) << int(c.mode) << int(c.side);
    EXPECT_NEAR(panel()->origin.y, c.y, 0.01) << int(c.mode);
    EXPECT_NEAR(panel()->size.width, c.width, 0.01) << int(c.mode);
    if (c.mode == SidebarMenuMode::Full) { EXPECT_NEAR(panel()->size.height, h, 0.01); }
  }
  // The sheet rises over 500 ms on its eased curve, its bottom inset a share of the window's
  // height: at half time the curve is at ~0.955.
  tweak = [](DashboardSidebar& s) { s.mode = SidebarMenuMode::Drawer; };
  menu_open = false;
  w.reset();
  open_window();
  menu_open = true;
  w->refresh();
  w->advance_clock(250ms);
  ASSERT_TRUE(panel());
  const float sheet = panel()->size.height;
  // `h` minus the origin is the part of the sheet already risen. At half time (1 - 0.9548) * 800,
  // about 36 px, is still below the window's edge; the height itself is not animated.
  EXPECT_NEAR(h - panel()->origin.y, sheet - (1 - 0.9548f) * h, 0.5f);
  w->advance_clock(250ms);
  EXPECT_NEAR(h - panel()->origin.y, sheet, 0.01);
  // The sheet may take at most 96 % of the window's height, here 768 px.
  EXPECT_LE(sheet, h * 0.96f + 0.01f);
}

TEST_F(SidebarWindow, OverlayDimsWithProgressAndTheSlideoverShadowStartsAt640) {
  struct Case {
    float viewport;
    // Shadow count and body padding switch at the same width: 639 gives no shadow and 16 px, 640
    // gives two shadows and 24 px.
    std::size_t shadows;
    float padding;
  } cases[] = {{639, 0, 16}, {640, 2, 24}};
  for (const Case& c : cases) {
    viewport = c.viewport;
    menu_open = false;
    w.reset();
    open_window();
    menu_open = true;
    w->refresh();
    w->advance_clock(100ms);  // p = 0.5
    const fw::ElementId overlay = fw::child_id("main", "overlay");
    const float full = overlay_backdrop_colour(theme::current_resolved_theme(t.app())).a;
    // Looks the style up again at each call, so the same helper reads the half-open and the
    // settled frame. It expects a plain colour as background.
    auto alpha = [&] { return std::get<fw::Hsla>(*w->style_of(overlay)->background).a; };
    // The overlay ends at 75 % of the theme's backdrop alpha and scales with progress, so half
    // open is 0.75 * 0.5 = 0.375 of it.
    EXPECT_NEAR(alpha(), full * 0.375f, 1e-4) << c.viewport;
    settle();
    EXPECT_NEAR(alpha(), full * 0.75f, 1e-4) << c.viewport;
    const auto panel_style = w->style_of(fw::child_id("main", "menu-panel"));
    EXPECT_EQ(panel_style->box_shadow.size(), c.shadows) << c.viewport;
    EXPECT_FLOAT_EQ(w->style_of(fw::child_id("main", "menu-body"))->layout.padding.left.value,
                    c.padding)
        << c.viewport;
  }
}

TEST_F(SidebarWindow, AControlledOpenWithoutCallbackIgnoresEscapeOverlayAndToggle) {
  viewport = 800;
  std::vector<bool> own;
  bool with_callback = false;
  tweak = [&](DashboardSidebar& s) {
    // `open` is set again on each render, so the sidebar's state belongs to the caller and can
    // change only if the caller changes it.
    s.open = true;
    if (with_callback) {
      s.on_update_open = std::make_shared<const std::function<void(bool, fw::Window&, fw::App&)>>(
          [&own](bool v, fw::Window&, fw::App&) { own.push_back(v); });
    }
  };
  open_window();
  settle();
  ASSERT_TRUE(panel());
  w->keystroke("escape");
  // The panel spans 0 to 448 px, so x = 800 lands on the overlay beside it.
  w->click({800, 400});
  w->click(w->center_of(fw::child_id("main", "menu-toggle")));
  // Gives a wrongly started closing time to finish; checked at once, the panel could still be
  // there while sliding out.
  settle();
  EXPECT_TRUE(panel());
  EXPECT_TRUE(open_requests.empty());
  // With the callback the caller hears each request; the group still is not asked.
  with_callback = true;
  w->refresh();
  // The callback only records and `open` stays true, so this proves that the request is reported,
  // not that the menu closes.
  w->keystroke("escape");
  EXPECT_EQ(own, std::vector<bool>{false});
  EXPECT_TRUE(open_requests.empty());
}

TEST_F(SidebarWindow, TheToggleSitsAfterTheHeaderWhenItsSideIsRight) {
  viewport = 800;
  for (DashboardSide toggle_side : {DashboardSide::Left, DashboardSide::Right}) {
    tweak = [toggle_side](DashboardSidebar& s) {
      s.toggle_side = toggle_side;
      s.header = [](bool, bool, fw::Window&, fw::App&) {
        return fw::AnyElement(fw::div().id("brand").w(fw::px(40)).h(fw::px(10)));
      };
    };
    menu_open = false;
    w.reset();
    open_window();
    menu_open = true;
    w->refresh();
    settle();
    const float toggle_x = w->find(fw::child_id("main", "menu-toggle"))->origin.x;
    const float brand_x = w->find("brand")->origin.x;
    EXPECT_EQ(toggle_x > brand_x, toggle_side == DashboardSide::Right);
    // Pushed to the row's end: 24 px padding from the panel's right edge.
    if (toggle_side == DashboardSide::Right) {
      const fw::Bounds toggle = *w->find(fw::child_id("main", "menu-toggle"));
      // The panel starts at x = 0, so its width is also its right edge: 448 - 24 = 424 is where
      // the toggle must end.
      EXPECT_NEAR(toggle.origin.x + toggle.size.width, panel()->size.width - 24, 0.01);
    }
  }
}

TEST_F(SidebarWindow, ALeftSidebarBordersItsInnerEdgeInBothDirections) {
  open_window();
  EXPECT_FLOAT_EQ(w->style_of("main")->layout.border.right, 1);
  // In right-to-left layout the inner edge is on the other side, so the 1 px border moves from
  // right to left. The refresh is needed to resolve the styles again.
  w->window().set_layout_direction(fw::layout::Direction::Rtl);
  w->refresh();
  EXPECT_FLOAT_EQ(w->style_of("main")->layout.border.left, 1);
  EXPECT_FLOAT_EQ(w->style_of("main")->layout.border.right, 0);
}

// Without a group the window itself supplies both the width that percentages refer to and the
// width compared with the breakpoint.
TEST(SidebarOutsideAGroup, InlineFrom1024PxWindowsInPercentOfTheWindow) {
  fw::TestApp t;
  register_library_actions(t.app());
  register_focus_bindings(t.app());
  fw::testing::TestWindow w(t, {1280, 800}, [](fw::Window&, fw::App&) {
    DashboardSidebar sidebar("main");
    sidebar.resizable = true;
    return fw::AnyElement(fw::div().relative().size_full().child(fw::AnyElement(std::move(sidebar))));
  });
  w.draw();
  EXPECT_FLOAT_EQ(w.find("main")->size.width, 192);  // 15 % of 1280
  // 1000 px is under the breakpoint, so the column gives way to a menu, which is closed since
  // nothing asked for it to open.
  w.resize({1000, 800});
  w.draw();
  EXPECT_FALSE(w.find(fw::child_id("main", "menu-panel")));
  // No group and no `open`: Escape and the keys change nothing.
  EXPECT_FALSE(w.keystroke("escape"));
  w.advance_clock(1s);
  EXPECT_FALSE(w.find(fw::child_id("main", "menu-panel")));
}

TEST(SidebarMenuCurve, ProgressAndDurationsFollowTheMode) {
  EXPECT_EQ(sidebar_menu_duration(SidebarMenuMode::Slideover), 200ms);
  EXPECT_EQ(sidebar_menu_duration(SidebarMenuMode::Full), fw::Duration::zero());
  EXPECT_EQ(sidebar_menu_duration(SidebarMenuMode::Drawer), 500ms);
  // The slideover is linear, so progress equals time. The drawer's curve is steep at first, about
  // 0.955 at half time, and must land on exactly 1 or the sheet would stop short of its place.
  EXPECT_FLOAT_EQ(sidebar_menu_eased(SidebarMenuMode::Slideover, 0.25f), 0.25f);
  EXPECT_NEAR(sidebar_menu_eased(SidebarMenuMode::Drawer, 0.5f), 0.9548f, 1e-3);
  EXPECT_FLOAT_EQ(sidebar_menu_eased(SidebarMenuMode::Drawer, 1), 1);
}

TEST_F(SidebarWindow, EscapeClosesTheMenuAndFocusGoesBack) {
  viewport = 800;
  open_window();
  // The page must hold the focus before the menu opens; that is the place the closing menu has to
  // return it to.
  page_focus.focus(w->window());
  w->draw();
  menu_open = true;
  w->refresh();
  settle();
  EXPECT_FALSE(page_focus.is_focused(w->window()));  // the panel took the focus
  EXPECT_TRUE(w->keystroke("escape"));
  EXPECT_EQ(open_requests, std::vector<bool>{false});
  settle();
  EXPECT_FALSE(panel());
  EXPECT_TRUE(page_focus.is_focused(w->window()));
}

TEST_F(SidebarWindow, APressOnTheOverlayClosesAndOneOnThePanelDoesNot) {
  viewport = 800;
  open_window();
  menu_open = true;
  w->refresh();
  settle();
  // The panel's centre is at x = 224, above the overlay, so this press must not reach the
  // overlay's close handler.
  w->click(w->center_of(fw::child_id("main", "menu-panel")));
  EXPECT_TRUE(open_requests.empty());
  w->click({800, 400});
  EXPECT_EQ(open_requests, std::vector<bool>{false});
}

TEST_F(SidebarWindow, TabStaysInsideTheMenuAndAPanelWithoutTabStopsDoesNotHang) {
  viewport = 800;
  std::vector<fw::FocusHandle> links(2);
  bool with_links = true;
  tweak = [&](DashboardSidebar& s) {
    // Without the toggle the two links are the menu's only tab stops, which makes the focus checks
    // below exact.
    s.toggle = false;
    if (!with_links) return;
    for (std::size_t i = 0; i < links.size(); ++i) {
      links[i].tab_stop(true);
      s.child(fw::AnyElement(
          fw::div().id(fw::ElementId("link-" + std::to_string(i))).h(fw::px(20)).track_focus(links[i])));
    }
  };
  open_window();
  menu_open = true;
  w->refresh();
  settle();
  // Alternates Tab and Shift-Tab so that the focus is pushed in both directions; it must land on a
  // link each time and never on the page's button.
  for (int step = 0; step < 5; ++step) {
    w->keystroke(step % 2 ? "shift-tab" : "tab");
    w->draw();
    EXPECT_FALSE(page_focus.is_focused(w->window())) << step;
    EXPECT_TRUE(links[0].is_focused(w->window()) || links[1].is_focused(w->window())) << step;
  }
  // No tab stop inside: Tab returns and the focus stays out of the page.
  with_links = false;
  menu_open = false;
  w->refresh();
  settle();
  menu_open = true;
  w->refresh();
  settle();
  w->keystroke("tab");
  w->keystroke("shift-tab");
  w->draw();
  EXPECT_FALSE(page_focus.is_focused(w->window()));
}

TEST_F(SidebarWindow, MenuSectionsSeparatorsAndBodyIdsFollowTheMode) {
  viewport = 800;
  struct Case {
    SidebarMenuMode mode;
    bool header_row;  // the toggle row shows (an empty header is supplied)
    float body_border;
  } cases[] = {{SidebarMenuMode::Slideover, true, 1},
               {SidebarMenuMode::Full, true, 1},
               {SidebarMenuMode::Drawer, true, 0}};
  const fw::ElementId menu_body = fw::child_id("main", "menu-body");
  for (const Case& c : cases) {
    tweak = [c](DashboardSidebar& s) { s.mode = c.mode; };
    menu_open = false;
    w.reset();
    open_window();
    menu_open = true;
    w->refresh();
    settle();
    ASSERT_TRUE(w->find(menu_body)) << int(c.mode);
    // The menu's body has its own id, and the inline face's "body" must not exist beside it.
    EXPECT_FALSE(w->find(fw::child_id("main", "body")));
    EXPECT_EQ(w->find(fw::child_id("main", "menu-toggle")).has_value(), c.header_row);
    EXPECT_FLOAT_EQ(w->style_of(menu_body)->layout.border.top, c.body_border) << int(c.mode);
    // 24 px side padding from a 640 px breakpoint.
    EXPECT_FLOAT_EQ(w->style_of(menu_body)->layout.padding.left.value, 24) << int(c.mode);
  }
  // `menu_content` replaces everything, the toggle included.
  tweak = [](DashboardSidebar& s) {
    s.menu_content = [](bool collapsed, bool in_menu, fw::Window&, fw::App&) {
      EXPECT_FALSE(collapsed);
      EXPECT_TRUE(in_menu);
      return fw::AnyElement(fw::div().id("custom").h(fw::px(10)));
    };
  };
  w->refresh();
  EXPECT_TRUE(w->find("custom"));
  EXPECT_FALSE(w->find(menu_body));
  EXPECT_FALSE(w->find(fw::child_id("main", "menu-toggle")));
}

// The sections alone, in a 300 × 400 column: which rows exist, their borders, and the builders'
// order.
TEST(SidebarMenuSections, RowsAndSeparatorsFollowWhatIsGiven) {
  struct Case {
    const char* name;
    bool header, footer, separators, footer_separator;
    std::size_t count;
    float body_border;
    std::optional<float> footer_border;
  } cases[] = {
      {"body alone, separators on", false, false, true, false, 1, 0, std::nullopt},
      {"all three, separators", true, true, true, false, 3, 1, 1},
      {"footer separator only", true, true, false, true, 3, 0, 1},
      {"no separators", true, true, false, false, 3, 0, 0},
      {"footer without header", false, true, true, false, 2, 0, 1},
  };
  for (const Case& c : cases) {
    fw::TestApp t;
    std::vector<std::string> calls;
    std::size_t count = 0;
    // Makes a builder that logs its name when run, so the log shows the order in which the
    // sections call their builders. Name and height are captured by value because the builder
    // outlives this call.
    auto slot = [&calls](std::string name, float height) -> SidebarSlot {
      return [&calls, name, height](bool, bool, fw::Window&, fw::App&) {
        calls.push_back(name);
        return fw::AnyElement(fw::div().id(fw::ElementId(name.c_str())).h(fw::px(height)));
      };
    };
    fw::testing::TestWindow w(t, {300, 400}, [&](fw::Window& window, fw::App& app) {
      // The window may render more than once; clearing first keeps the log to the latest render.
      calls.clear();
      SidebarSectionsInput input{.sidebar_id = "side"};
      if (c.header) input.header_builder = slot("head", 10);
      input.body_builder = slot("first", 10);
      if (c.footer) input.footer_builder = slot("foot", 10);
      // 40 rows of 30 px make 1200 px in a 400 px column, so the body must scroll rather than push
      // the footer out.
      for (int i = 0; i < 40; ++i) input.items.push_back(fw::AnyElement(fw::div().h(fw::px(30))));
      input.separators = c.separators;
      input.footer_separator = c.footer_separator;
      auto sections = sidebar_menu_sections(std::move(input), window, app);
      count = sections.size();
      fw::Div column = fw::div().flex().flex_col().w(fw::px(300)).h(fw::px(400));
      for (auto& e : sections) column.child(std::move(e));
      return fw::AnyElement(std::move(column));
    });
    EXPECT_EQ(count, c.count) << c.name;
    std::vector<std::string> order;
    if (c.header) order.push_back("head");
    order.push_back("first");
    if (c.footer) order.push_back("foot");
    EXPECT_EQ(calls, order) << c.name;
    const fw::ElementId body = fw::child_id("side", "body");
    ASSERT_TRUE(w.find(body)) << c.name;
    EXPECT_FLOAT_EQ(w.style_of(body)->layout.border.top, c.body_border) << c.name;
    // The header row is 64 px; many items scroll in the body, the footer keeps its height.
    const float body_top = c.header ? 64.0f : 0.0f;
    EXPECT_FLOAT_EQ(w.find(body)->origin.y, body_top) << c.name;
    if (c.footer) {
      const fw::Bounds foot = *w.find("foot");
      EXPECT_FLOAT_EQ(foot.origin.y + foot.size.height + 8, 400) << c.name;  // 0.5 rem below
      // The footer row's top border, drawn 0.5 rem above the footer's content.
      float drawn = 0;
      for (const auto& p : w.window().scene().primitives) {
        const auto* q = std::get_if<fw::PaintQuad>(&p.kind);
        // With a 10 px footer ending at 392, its content starts at 382 and the row's 1 px border
        // is painted at 382 - 8 - 1 = 373. If no quad matches, `drawn` stays 0, which stands for
        // no border.
        if (q && q->bounds.origin.y == foot.origin.y - 8 - q->border_widths.top) {
          drawn = std::max(drawn, q->border_widths.top);
        }
      }
      EXPECT_FLOAT_EQ(drawn, *c.footer_border) << c.name;
    }
  }
}

}  // namespace
}  // namespace vorl::components
