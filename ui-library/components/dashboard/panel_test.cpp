/*
 * Draws a dashboard panel in a test window and checks what comes out: bounds, borders,
 * accessibility values, cursor, painted quads and the records written to storage. The fixture
 * keeps its settings as fields that the render callback reads, so a test sets them before
 * `open()`, and a later change shows after a `refresh()`. Input goes through the window as moves,
 * presses, keys and clock steps, so the handle, the resize state and the storage are tested
 * together. The tests outside the fixture cover sectioned bodies, and one drives
 * `dashboard_resize_state` directly through a small probe element.
 */
#include "ui-library/components/dashboard/panel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/window/testing/test_window.h"
#include "ui-library/components/dashboard/group.h"
#include "ui-library/components/dashboard/resize.h"
#include "ui-library/components/dashboard/testing_probe.h"

namespace vorl::components {
namespace {

using dashboard_testing::CountingStorage;

// Gives the first node in tree order with this role and name, or null when there is none. The
// result points into `tree.nodes`, so it must not be kept past a change to that tree.
const fw::accessibility::Node* panel_node_named(const fw::accessibility::Tree& tree,
                                                fw::accessibility::Role role,
                                                std::string_view name) {
  for (const auto& node : tree.nodes) {
    if (node.role == role && node.name == name) return &node;
  }
  return nullptr;
}

// A 1200 px group in a window, holding the "pages" panel and a filler beside it.
class DashboardPanelWindow : public ::testing::Test {
 protected:
  // Builds the window and draws it. Tests that open more than once call `w.reset()` first; `t` and
  // `storage` outlive the window, so stored records carry over to the next one.
  void open(fw::Size size = {1280, 800}) {
    w.emplace(t, size, [this](fw::Window&, fw::App&) {
      DashboardGroup group;
      group.unit = DashboardSizeUnit::Percent;
      group.storage = storage;
      // When empty, the window's own width decides the breakpoints; a value moves them without
      // changing the 1200 px the group is laid out in.
      group.viewport_width = viewport_override;
      DashboardPanel panel("pages");
      panel.resizable = resizable;
      // In percent of the group: the fixture's 25 gives 300 of 1200 px.
      panel.default_size = default_size;
      panel.controlled_size = controlled;
      if (show_line) {
        panel.customize_handle = [](DashboardResizeHandle handle) {
          handle.show_line = true;
          return handle;
        };
      }
      panel.body.push_back(fw::AnyElement(fw::div().id("first").h(fw::px(10))));
      panel.body.push_back(fw::AnyElement(fw::div().id("second").h(fw::px(10))));
      if (custom_children) {
        panel.header.push_back(fw::AnyElement(fw::div().id("header").h(fw::px(10))));
        panel.children.push_back(fw::AnyElement(fw::div().id("custom").h(fw::px(10))));
      }
      group.child(fw::AnyElement(std::move(panel)));
      // The filler takes the width a resizable panel leaves and gives the handle a neighbour to
      // reach over. A fixed panel stands alone, so it can be checked for filling the group.
      if (resizable) group.child(fw::AnyElement(fw::div().id("rest").flex_1().h_full()));
      // Fixed whatever the window's width, which keeps 1 % at 12 px for the drag and step tests.
      fw::Div holder = fw::div().w(fw::px(1200)).h_full();
      holder.child(fw::AnyElement(std::move(group)));
      return fw::AnyElement(std::move(holder));
    });
    w->draw();
  }
  const fw::accessibility::Node* separator() {
    return panel_node_named(w->window().accessibility_tree(),
                            fw::accessibility::Role::Separator, "Resize panel");
  }
  // Reads the optional without a check, so the panel must have been drawn.
  float panel_width() { return w->find("pages")->size.width; }
  // The panel's id behind a prefix: the stored-size test seeds a record under this key, and the
  // drag test expects it in the write.
  const std::string key = "dashboard-panel-pages";
  const fw::ElementId hit_area = fw::child_id(fw::child_id("pages", "handle"), "hit-area");

  // Declared before `w`: members are destroyed in reverse order, so the window goes before the app
  // it was built on.
  fw::TestApp t;
  std::shared_ptr<CountingStorage> storage = std::make_shared<CountingStorage>();
  std::optional<float> viewport_override;
  std::optional<float> controlled;
  float default_size = 25;
  bool resizable = true;
  bool custom_children = false;
  bool show_line = false;
  std::optional<fw::testing::TestWindow> w;
};

// The two windows lie on either side of the 1024 px breakpoint: at 1280 the panel gets 25 % of
// 1200, 300 px, and at 1000 it takes the full 1200 with neither border nor handle.
TEST_F(DashboardPanelWindow, WideWindowsSizeThePanelAndShowBorderAndHandle) {
  struct Case {
    float window;
    float width;
    float border;
    bool handle;
  } cases[] = {{1280, 300, 1, true}, {1000, 1200, 0, false}};
  for (const Case& c : cases) {
    w.reset();
    open({c.window, 800});
    EXPECT_FLOAT_EQ(panel_width(), c.width) << c.window;
    EXPECT_FLOAT_EQ(w->style_of("pages")->layout.border.right, c.border) << c.window;
    EXPECT_EQ(w->find(hit_area).has_value(), c.handle) << c.window;
  }
  // The hit area straddles the panel's end by 6 px on each side, as a separator with its value.
  w.reset();
  open();
  const fw::Bounds area = *w->find(hit_area);
  const fw::Bounds panel = *w->find("pages");
  EXPECT_FLOAT_EQ(area.size.width, 12);
  EXPECT_FLOAT_EQ(area.origin.x, panel.origin.x + panel.size.width - 6);
  const auto* node = separator();
  ASSERT_NE(node, nullptr);
  // The separator reports the group's unit, here percent and not pixels; 15 and 100 are the
  // panel's default limits.
  EXPECT_EQ(node->properties.value_now, 25);
  EXPECT_EQ(node->properties.min, 15);
  EXPECT_EQ(node->properties.max, 100);
}

// The 1280 px window is past the breakpoint, so it is the panel's own settings, not a narrow
// window, that make it fill the width.
TEST_F(DashboardPanelWindow, DefaultPanelFillsTheWidthWithoutHandleOrBorder) {
  resizable = false;
  default_size = 0;
  open();
  EXPECT_FLOAT_EQ(panel_width(), 1200);
  EXPECT_FLOAT_EQ(w->style_of("pages")->layout.border.right, 0);
  EXPECT_FALSE(w->find(hit_area));
  EXPECT_EQ(separator(), nullptr);
  EXPECT_TRUE(storage->writes.empty());
}

// 639 is the last whole width below the breakpoint and 640 the first one in it. One value is
// expected in three places: left of the first block, above it and between the two blocks.
TEST_F(DashboardPanelWindow, BodyPaddingAndGapFollowThe640Breakpoint) {
  resizable = false;
  default_size = 0;
  for (float viewport : {639.0f, 640.0f}) {
    viewport_override = viewport;
    w.reset();
    open();
    const float expected = viewport < 640 ? 16 : 24;
    const fw::Bounds body = *w->find(fw::child_id("pages", "body"));
    const fw::Bounds first = *w->find("first");
    const fw::Bounds second = *w->find("second");
    EXPECT_FLOAT_EQ(first.origin.x - body.origin.x, expected) << viewport;
    EXPECT_FLOAT_EQ(first.origin.y - body.origin.y, expected) << viewport;
    EXPECT_FLOAT_EQ(second.origin.y - (first.origin.y + first.size.height), expected) << viewport;
  }
}

// The panel is given a header and body blocks as well as children, so their absence shows that the
// children took over. The custom block starting at the panel's top shows that no header space is
// left.
TEST_F(DashboardPanelWindow, ChildrenReplaceHeaderBodyAndFooter) {
  custom_children = true;
  open();
  EXPECT_TRUE(w->find("custom"));
  EXPECT_FALSE(w->find("header"));
  EXPECT_FALSE(w->find("first"));
  EXPECT_FALSE(w->find(fw::child_id("pages", "body")));
  EXPECT_FLOAT_EQ(w->find("custom")->origin.y, w->find("pages")->origin.y);
}

TEST_F(DashboardPanelWindow, RightToLeftPutsTheEndBorderOnTheLeft) {
  open();
  w->window().set_layout_direction(fw::layout::Direction::Rtl);
  // The side of the border is chosen at render from the window's direction, so the panel has to be
  // rendered again.
  w->refresh();
  EXPECT_FLOAT_EQ(w->style_of("pages")->layout.border.left, 1);
  EXPECT_FLOAT_EQ(w->style_of("pages")->layout.border.right, 0);
}

TEST_F(DashboardPanelWindow, DragResizesWithTheResizeCursorAndSavesOnceAfterRelease) {
  open();
  // 4 px past the panel's end, over the neighbour: the hit area's layer is above it.
  const fw::Bounds panel = *w->find("pages");
  const fw::Point start{panel.origin.x + panel.size.width + 4, w->center_of(hit_area).y};
  w->move_to(start);
  w->press(start);
  EXPECT_EQ(w->window().window_cursor(), fw::Cursor::ResizeLeftRight);
  fw::HeldButtons left;
  left.set(fw::MouseButton::Left, true);
  w->move_to(start, left);  // a move that goes nowhere keeps the width (its border included)
  EXPECT_NEAR(panel_width(), 300, 0.01);
  w->move_to({start.x + 20, start.y}, left);
  // The width follows the whole distance from the press, not from the last move: 300 + 40 = 340
  // px.
  w->move_to({start.x + 40, 700}, left);  // far off the handle: the drag and its cursor go on
  EXPECT_EQ(w->window().window_cursor(), fw::Cursor::ResizeLeftRight);
  EXPECT_NEAR(panel_width(), 340, 0.01);
  EXPECT_TRUE(storage->writes.empty());  // nothing is saved during a drag
  w->release({start.x + 40, 700});
  // The release clears the drag, and the save belongs to a render after that, so a frame must be
  // drawn before the writes are counted.
  w->draw();
  EXPECT_NE(w->window().window_cursor(), fw::Cursor::ResizeLeftRight);
  ASSERT_EQ(storage->writes.size(), 1u);
  EXPECT_EQ(storage->writes[0].first, key);
  // Storage holds the group's unit: 340 of 1200 px is about 28.33 %.
  EXPECT_NEAR(storage->writes[0].second.size, 340.0f / 1200 * 100, 1e-4);
  // Moving on after the release changes nothing.
  w->move_to({start.x + 100, start.y}, left);
  // The left button was held in that move, so it is the cleared drag, not a missing button, that
  // kept the width.
  EXPECT_NEAR(panel_width(), 340, 0.01);
  EXPECT_EQ(storage->writes.size(), 1u);
}

TEST_F(DashboardPanelWindow, ReleaseOutsideTheWindowEndsTheDragAtTheNextMove) {
  open();
  const fw::Point start = w->center_of(hit_area);
  w->move_to(start);
  w->press(start);
  fw::HeldButtons left;
  left.set(fw::MouseButton::Left, true);
  w->move_to({start.x - 60, start.y}, left);
  w->leave();  // released out there: the window hears no release
  // A move without the button ends the drag before its position is used: the width stays at 300 -
  // 60 = 240 px, which is 20 %, and does not jump to 500.
  w->move_to({start.x + 200, start.y});  // no button held
  w->draw();
  EXPECT_NEAR(panel_width(), 240, 0.01);
  ASSERT_EQ(storage->writes.size(), 1u);
  EXPECT_NEAR(storage->writes[0].second.size, 20, 1e-4);
}

TEST_F(DashboardPanelWindow, DoublePressAndKeysStepAndReset) {
  open();
  // Taken while the panel is 300 px wide. The drag below can use it again because Home has brought
  // that width back.
  const fw::Point at = w->center_of(hit_area);
  // Tab reaches the hit area; Right and Left step by 1 % of the group, Home resets.
  w->keystroke("tab");
  ASSERT_TRUE(w->window().focused_handle());
  EXPECT_TRUE(w->keystroke("right"));
  // One step is 12 px: 300 to 312, then 324 and back to 312.
  EXPECT_NEAR(panel_width(), 312, 0.01);
  EXPECT_TRUE(w->keystroke("right"));
  EXPECT_TRUE(w->keystroke("left"));
  EXPECT_NEAR(panel_width(), 312, 0.01);
  EXPECT_TRUE(w->keystroke("home"));
  EXPECT_NEAR(panel_width(), 300, 0.01);
  EXPECT_FALSE(w->keystroke("up"));  // other keys pass on

  // A drag, then a double press goes back to the default size.
  w->move_to(at);
  w->press(at);
  fw::HeldButtons left;
  left.set(fw::MouseButton::Left, true);
  w->move_to({at.x + 60, at.y}, left);
  w->release({at.x + 60, at.y});
  EXPECT_NEAR(panel_width(), 360, 0.01);
  // The drag moved the handle by 60 px, so the double press needs its new centre.
  const fw::Point moved = w->center_of(hit_area);
  w->move_to(moved);
  // Two presses at one spot with no clock step between them make the double press; a single one
  // would just begin a drag.
  w->press(moved);
  w->release(moved);
  w->press(moved);
  w->release(moved);
  EXPECT_NEAR(panel_width(), 300, 0.01);
}

TEST_F(DashboardPanelWindow, TheIndicatorLineIsDrawnOnlyWhenTheHandleAsksForIt) {
  const fw::ElementId line = fw::child_id(fw::child_id("pages", "handle"), "line");
  open();
  EXPECT_FALSE(w->find(line));
  show_line = true;
  w->refresh();
  ASSERT_TRUE(w->find(line));
  // The hit area starts 6 px before the panel's end, so an offset of 5 puts the 1 px line on the
  // panel's last pixel, where its end border is.
  EXPECT_FLOAT_EQ(w->find(line)->origin.x, w->find(hit_area)->origin.x + 5);
  EXPECT_FLOAT_EQ(w->find(line)->size.width, 1);

  // Lit while hovered (or dragged), not while it only has the keyboard focus.
  const auto drawn_alpha = [&] {
    const fw::Bounds at = *w->find(line);
    // Stays 0 when no solid quad has exactly the line's bounds, so a line that is laid out but not
    // painted counts as unlit. The colour's alpha is multiplied by the primitive's opacity, so a
    // fade shows through either.
    float alpha = 0;
    for (const auto& p : w->window().scene().primitives) {
      const auto* q = std::get_if<fw::PaintQuad>(&p.kind);
      if (!q || !q->background || q->bounds != at) continue;
      const auto* colour = std::get_if<fw::Hsla>(&*q->background);
      if (colour) alpha = std::max(alpha, colour->a * p.opacity);
    }
    return alpha;
  };
  const auto lit = [&] { return drawn_alpha() > 0.5f; };
  EXPECT_FALSE(lit());
  w->keystroke("tab");
  ASSERT_TRUE(w->window().focused_handle());
  // A second is far longer than the fade, so the settled state is read here.
  w->advance_clock(std::chrono::seconds(1));
  EXPECT_FALSE(lit());
  w->move_to(w->center_of(hit_area));
  w->advance_clock(std::chrono::seconds(1));
  EXPECT_TRUE(lit());

  // It fades over the theme's 83 ms: part way after 40 ms, gone after 90.
  w->move_to({5, 5});
  w->advance_clock(std::chrono::milliseconds(40));
  EXPECT_GT(drawn_alpha(), 0.0f);
  EXPECT_LT(drawn_alpha(), 1.0f);
  w->advance_clock(std::chrono::milliseconds(50));
  EXPECT_EQ(drawn_alpha(), 0.0f);
}

TEST_F(DashboardPanelWindow, StoredSizeLoadsWithoutWritingAndControlledSizeIsWritten) {
  // Set on `inner`, so the record exists without counting in `writes`.
  storage->inner.set(key, 30, false);
  open();
  EXPECT_NEAR(panel_width(), 360, 0.01);
  EXPECT_TRUE(storage->writes.empty());
  EXPECT_EQ(separator()->properties.value_now, 30);

  w.reset();
  t.app().global<DashboardContextStack>().entries.clear();
  controlled = 40;
  open();
  // The first render just loads and takes 30 as the last saved size; a later one finds 40 in force
  // and writes it once.
  w->refresh();
  ASSERT_EQ(storage->writes.size(), 1u);
  EXPECT_FLOAT_EQ(storage->writes[0].second.size, 40);
  EXPECT_NEAR(panel_width(), 480, 0.01);
}

// A collapsible element that records the collapse requests it gets.
struct CollapsibleProbe {
  std::shared_ptr<CountingStorage> storage;
  std::vector<bool>* told;
  bool* collapsed;
  std::optional<bool>* told_at_first_render;
  fw::AnyElement render(fw::Window& window, fw::App& app) && {
    ResizeRequest request;
    request.config.collapsible = true;
    request.config.collapsed_size = 4;
    request.config.default_size = 20;
    request.on_collapse = std::make_shared<const CollapseCallback>(
        [told = told, collapsed = collapsed](bool v, fw::Window& w, fw::App&) {
          told->push_back(v);
          *collapsed = v;
          w.refresh();
        });
    // Reads the flag that the callback sets, so the next render agrees with the stored collapsed
    // record and has nothing to write.
    request.collapsed = *collapsed;
    request.container_width = 1000;
    request.binding = ResizeStorageBinding{"dashboard-sidebar-main", storage};
    (void)dashboard_resize_state("main", request, window, app);
    // Filled in by the first render, right after the state has loaded: false proves that the
    // request was put off until after the frame.
    if (!*told_at_first_render) *told_at_first_render = !told->empty();
    return fw::AnyElement(fw::div());
  }
};

// A section of a page: one block `height` px tall.
struct TallSection {
  // Five times the 600 px window height, so the sections have to scroll.
  float height = 3000;
  fw::AnyElement render(fw::Window&, fw::Context<TallSection>&) {
    return fw::AnyElement(fw::div().id("tall").w_full().h(fw::px(height)));
  }
};

// A page body of sections shows the default body's scrollbar, bound to the sections' scroll: the
// panel's own handle when the page gives none, else the page's.
TEST(DashboardPanelSections, TheSectionedBodyHasTheBodyScrollbarOnItsPosition) {
  for (const bool page_handle : {false, true}) {
    fw::TestApp t;
    auto section = t.app().new_entity<TallSection>(TallSection{});
    ScrollAreaHandle given;
    fw::testing::TestWindow w(t, {800, 600}, [&](fw::Window&, fw::App&) {
      SectionedScroll scroll("pages-sections");
      scroll.sections = std::vector<fw::AnyView>{fw::AnyView(section)};
      // The scroll gets a copy of `given`; the offset check at the end needs both to share one
      // position.
      if (page_handle) scroll.handle = given;
      DashboardPanel panel("pages");
      panel.body_scroll = std::move(scroll);
      DashboardGroup group;
      group.child(fw::AnyElement(std::move(panel)));
      return fw::AnyElement(fw::div().size_full().child(fw::AnyElement(std::move(group))));
    });
    for (int i = 0; i < 4; ++i) w.draw();
    const auto bar = w.find(fw::child_id("pages", "body-scrollbar"));
    ASSERT_TRUE(bar) << page_handle;
    const fw::Bounds area = *w.find("pages-sections");
    // A press on the track below the thumb pages the sections down, as on the default body.
    const float before = w.find("tall")->origin.y;
    // 6 px in from the right and 10 px up from the bottom is on the track and clear of the thumb,
    // which is at the top while nothing is scrolled.
    w.click({area.origin.x + area.size.width - 6, area.origin.y + area.size.height - 10});
    w.draw();
    // The content moves up as the view scrolls down, so its y falls.
    EXPECT_LT(w.find("tall")->origin.y, before) << page_handle;
    if (page_handle) {
      EXPECT_LT(given.scroll_handle().offset().y, 0) << "the page's handle moved";
    }
  }
}

// A press on the page's header, which takes no focus, gives the body's scroll area the keys, as a
// press in its sections does: End reaches the end, Space pages back from there.
TEST(DashboardPanelSections, APressOnTheHeaderGivesTheSectionedBodyItsKeys) {
  fw::TestApp t;
  auto section = t.app().new_entity<TallSection>(TallSection{});
  ScrollAreaHandle given;
  fw::testing::TestWindow w(t, {800, 600}, [&](fw::Window&, fw::App&) {
    SectionedScroll scroll("pages-sections");
    scroll.sections = std::vector<fw::AnyView>{fw::AnyView(section)};
    scroll.handle = given;
    DashboardPanel panel("pages");
    panel.header.push_back(fw::AnyElement(fw::div().id("header").h(fw::px(40))));
    panel.body_scroll = std::move(scroll);
    DashboardGroup group;
    group.child(fw::AnyElement(std::move(panel)));
    return fw::AnyElement(fw::div().size_full().child(fw::AnyElement(std::move(group))));
  });
  for (int i = 0; i < 4; ++i) w.draw();
  const auto offset = [&] {
    // 200 steps of 16 ms are 3.2 s, enough for a scroll animation to end before the offset is
    // read. Offsets are negative downwards, so the end is `-max`.
    for (int i = 0; i < 200; ++i) w.advance_clock(std::chrono::milliseconds(16));
    return given.scroll_handle().offset().y;
  };
  const float max = given.scroll_handle().max_offset().height;
  // Leaves ample room for the 100 px that the paging check below asks for.
  ASSERT_GT(max, 1000);
  w.click(w.center_of("header"));
  w.keystroke("end");
  EXPECT_NEAR(offset(), -max, 0.5f) << "End after a press on the header";
  w.keystroke("shift-space");
  EXPECT_GT(offset(), -max + 100) << "Space needs the area's own focus";
}

// The record is (18, collapsed) and the owner starts expanded. The first render takes size 18 and
// defers the request; the callback sets `collapsed` and refreshes; the next render finds (18,
// true) equal to what was loaded, so nothing is written.
TEST(DashboardResizeLoading, StoredCollapsedRecordCollapsesAfterTheFrame) {
  fw::TestApp t;
  auto storage = std::make_shared<CountingStorage>();
  storage->inner.set("dashboard-sidebar-main", 18, true);
  std::vector<bool> told;
  std::optional<bool> during;
  bool collapsed = false;
  fw::testing::TestWindow w{t, {800, 600}, [&](fw::Window&, fw::App&) {
                              return fw::AnyElement(CollapsibleProbe{storage, &told, &collapsed, &during});
                            }};
  w.draw();
  EXPECT_EQ(during, false);
  EXPECT_EQ(told, std::vector<bool>{true});
  w.refresh();
  EXPECT_EQ(told, std::vector<bool>{true});  // once, at loading
  EXPECT_TRUE(storage->writes.empty());
}

}  // namespace
}  // namespace vorl::components
