/*
 * Runs dropdown and context menus in a simulated window whose clock the tests advance by hand, and
 * checks when they become sheets, how the sheet enters and leaves, and how input reaches the level
 * in it. `SheetPage` holds the options and records what the menu reports; a test sets the options,
 * refreshes, opens the menu and lets the animation settle. Sheet or floating is then told apart by
 * which element ids can be found in the window.
 */
#include "ui-library/components/menu/sheet.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/accessibility/accessibility.h"
#include "ui-library/components/action/catalog.h"
#include "ui-library/components/focus.h"
#include "ui-library/components/input/view.h"
#include "ui-library/components/layout/breakpoints.h"
#include "ui-library/components/overlay/overlay_testing.h"

namespace vorl::components {
namespace {

using namespace std::chrono_literals;
using overlay_testing::abs_box;
using overlay_testing::full_root;
using overlay_testing::Harness;

// Must match the id `render_menu_sheet` builds from the menu id "menu", or the lookups below would
// find nothing.
const fw::ElementId kSheet = fw::child_id("menu", "sheet");
const fw::ElementId kSheetPanel = fw::child_id(kSheet, "content");
// The level's own id, given to the menu content below. It is a bare "content", distinct from the
// drawer panel's "content" under `kSheet`.
const fw::ElementId kSheetLevel("content");

fw::ElementId sheet_row(std::size_t i) {
  return fw::ElementId("menu-item", static_cast<std::int64_t>(i));
}

// A dropdown or context menu with two items and "more" (one child "deep"), on a trigger box.
struct SheetPage {
  Harness h;
  // Values passed to `on_open_change`, in order, so a test can also see a close that is reported
  // twice.
  std::vector<bool> changes;
  std::vector<std::string> selected;
  std::optional<bool> sheet;
  bool context = false;
  std::size_t extra_items = 0;
  fw::FocusHandle trigger_focus;

  explicit SheetPage(fw::Size size = {500, 800}) : h(size) {
    h.t.update([](fw::App& app) {
      register_library_actions(app);
      register_focus_bindings(app);
      register_text_input_bindings(app);
    });
    // The closure captures `this` and reads the fields when it renders, so the page must stay
    // where it was constructed, and options set afterwards need a `refresh()` to show.
    h.set([this](fw::Window&, fw::App&) -> fw::AnyElement {
      MenuContentOptions content = new_menu_props_with_id(kSheetLevel);
      MenuGroup g = {menu_item("item 0", "0"), menu_item("item 1", "1")};
      MenuItem more = menu_item("more", "more");
      more.children = {{menu_item("deep", "deep")}};
      g.push_back(more);
      // Extra rows come after "more", so rows 0 to 2 keep their indexes whatever the count.
      for (std::size_t i = 0; i < extra_items; ++i) {
        g.push_back(menu_item("extra " + std::to_string(i), "x" + std::to_string(i)));
      }
      content.groups = {g};
      // Records the item's value, not its label: choosing "item 1" adds "1".
      content.on_select = [this](const std::string& v, fw::Window&, fw::App&) {
        selected.push_back(v);
      };
      fw::AnyElement trigger(
          fw::div().id("t").w(fw::px(80)).h(fw::px(24)).track_focus(trigger_focus));
      auto changed = [this](bool v, fw::Window&, fw::App&) { changes.push_back(v); };
      fw::Div place = abs_box("place", 20, 20, 80, 24);
      if (context) {
        ContextMenu m("menu", std::move(trigger), std::move(content));
        m.on_open_change = changed;
        m.sheet = sheet;
        place.child(fw::AnyElement(std::move(m)));
      } else {
        DropdownMenu m = menu_with_trigger("menu", std::move(trigger), std::move(content));
        m.on_open_change = changed;
        m.sheet = sheet;
        place.child(fw::AnyElement(std::move(m)));
      }
      return full_root().child(std::move(place));
    });
  }
  // Clicks with the button that opens the kind of menu under test: right for a context menu, left
  // for a dropdown.
  void open() {
    h.win->click(h.win->center_of(fw::child_id("menu", "trigger")),
                 context ? fw::MouseButton::Right : fw::MouseButton::Left);
  }
  bool sheet_shown() { return h.win->find(kSheetPanel).has_value(); }
  // The level exists in a sheet too, so finding it is not enough; the drawer panel must also be
  // absent.
  bool floating() { return h.win->find(kSheetLevel).has_value() && !sheet_shown(); }
  // Longer than the drawer's slide, which the last test still sees running 300 ms after a close.
  void settle() { h.advance(600ms); }
};

TEST(MenuSheet, WhenAMenuBecomesASheet) {
  // The two 768 rows pin the edge: 767 is below, 768 is not. In the 700 row 767 is not below 700,
  // yet a sheet is expected, because breakpoints are compared and not raw pixels.
  struct Case {
    const char* name;
    std::optional<float> global;
    float window_width;
    std::optional<bool> option;
    bool sheet;
  } cases[] = {
      {"no global, narrow", std::nullopt, 300, std::nullopt, false},
      {"768 at 767 px", 768, 767, std::nullopt, true},
      {"768 at 768 px", 768, 768, std::nullopt, false},
      {"700 at 767 px compares breakpoints", 700, 767, std::nullopt, true},
      {"0 never", 0, 300, std::nullopt, false},
      {"asked for, wide", std::nullopt, 1200, true, true},
      {"refused, narrow", 768, 500, false, false},
  };
  for (const Case& c : cases) {
    for (bool context : {false, true}) {
      // A fresh page per combination keeps the global and the open state of one case out of the
      // next.
      SheetPage p({c.window_width, 800});
      if (c.global) p.h.t.app().set_global(MenuSheetWidth{*c.global});
      p.sheet = c.option;
      p.context = context;
      p.h.refresh();
      p.open();
      p.settle();
      EXPECT_EQ(p.sheet_shown(), c.sheet) << c.name << " context " << context;
      EXPECT_EQ(p.floating(), !c.sheet) << c.name << " context " << context;
    }
  }
}

TEST(MenuSheet, TheFirstFrameMountsTheDrawerClosedAndTheNextSlidesItUp) {
  SheetPage p;
  p.sheet = true;
  p.h.refresh();
  p.h.win->move_to(p.h.win->center_of(fw::child_id("menu", "trigger")));
  // Pressing without releasing is enough to open a dropdown, and lets the test look at the very
  // first sheet frame, where the drawer is still closed.
  p.h.win->press(p.h.win->center_of(fw::child_id("menu", "trigger")));
  EXPECT_FALSE(p.sheet_shown());
  // Mounted closed, the drawer slides in (mounted open it would stand at its place at once).
  p.h.advance(50ms);
  ASSERT_TRUE(p.sheet_shown());
  const float entering = p.h.win->find(kSheetPanel)->origin.y;
  p.settle();
  const fw::Bounds panel = *p.h.win->find(kSheetPanel);
  // y grows downwards, so a panel still sliding in has a larger y than at rest.
  EXPECT_GT(entering, panel.origin.y + 50);
  EXPECT_FLOAT_EQ(panel.origin.y + panel.size.height, 800);
  EXPECT_FLOAT_EQ(panel.size.width, 500);

  // The handle and the menu, full width, but no close button.
  EXPECT_TRUE(p.h.win->find(fw::child_id(kSheet, "handle")).has_value());
  EXPECT_FALSE(p.h.win->find(fw::child_id(kSheet, "close")).has_value());
  const fw::Bounds level = *p.h.win->find(kSheetLevel);
  // The 16 agrees with the content's padding of 0.5 rem on both sides, at 16 px per rem.
  EXPECT_FLOAT_EQ(level.size.width, 500 - 2 - 16);
  // Looks by role and name as well, which would catch a close button drawn under another id.
  for (const auto& n : p.h.window().accessibility_tree().nodes) {
    EXPECT_FALSE(n.role == fw::accessibility::Role::Button && n.name == "Close");
  }
}

TEST(MenuSheet, AfterFloatingAWhileTheSheetEntersAnew) {
  for (bool context : {false, true}) {
    SheetPage p;
    p.h.t.app().set_global(MenuSheetWidth{768});
    p.context = context;
    p.h.refresh();
    p.open();
    p.settle();
    ASSERT_TRUE(p.sheet_shown()) << context;
    // The menu stays open while it turns into a floating one; that render clears `sheet_shown`,
    // which the second resize depends on.
    p.h.win->resize({1000, 800});
    p.settle();
    ASSERT_TRUE(p.floating()) << context;
    // Narrow again: the drawer mounts closed and slides up, as on a first opening.
    p.h.win->resize({500, 800});
    EXPECT_FALSE(p.sheet_shown()) << context;
    p.h.advance(50ms);
    ASSERT_TRUE(p.sheet_shown()) << context;
    const float entering = p.h.win->find(kSheetPanel)->origin.y;
    p.settle();
    EXPECT_GT(entering, p.h.win->find(kSheetPanel)->origin.y + 50) << context;
  }
}

TEST(MenuSheet, ALongMenuStopsAt85PercentOfTheWindowHeight) {
  for (bool context : {false, true}) {
    SheetPage p({500, 400});
    p.sheet = true;
    p.context = context;
    p.extra_items = 40;
    p.h.refresh();
    p.open();
    p.settle();
    ASSERT_TRUE(p.sheet_shown()) << context;
    // 0.85 * 400 = 340 px, far less than 43 rows need.
    EXPECT_FLOAT_EQ(p.h.win->find(kSheetLevel)->size.height, 0.85f * 400) << context;
  }
}

TEST(MenuSheet, KeysReachTheLevelInsideTheSheetAndEscapeGivesTheFocusBack) {
  SheetPage p;
  p.sheet = true;
  p.h.refresh();
  p.trigger_focus.focus(p.h.window());
  p.h.win->draw();
  p.h.win->keystroke("down");
  p.settle();
  ASSERT_TRUE(p.sheet_shown());
  // Opened from the keyboard: the first item is highlighted and the level has the focus.
  p.h.win->keystroke("down");
  p.h.win->keystroke("enter");
  EXPECT_EQ(p.selected, std::vector<std::string>{"1"});
  p.settle();
  EXPECT_FALSE(p.sheet_shown());
  EXPECT_TRUE(p.trigger_focus.is_focused(p.h.window()));

  p.h.win->keystroke("space");
  p.settle();
  ASSERT_TRUE(p.sheet_shown());
  p.h.win->keystroke("escape");
  p.settle();
  EXPECT_FALSE(p.sheet_shown());
  EXPECT_TRUE(p.trigger_focus.is_focused(p.h.window()));
  // Two rounds: Down opens and selecting closes, then Space opens and Escape closes.
  EXPECT_EQ(p.changes, (std::vector<bool>{true, false, true, false}));
}

TEST(MenuSheet, SubLevelsReplaceTheListUnderABackRow) {
  SheetPage p;
  p.sheet = true;
  p.h.refresh();
  p.open();
  p.settle();
  // Reads the accessibility tree anew at each call. The Back row does not have the MenuItem role,
  // so it is missing from the names even while it is shown.
  auto items = [&] {
    std::vector<std::string> names;
    for (const auto& n : p.h.window().accessibility_tree().nodes) {
      if (n.role == fw::accessibility::Role::MenuItem) names.push_back(n.name);
    }
    return names;
  };
  EXPECT_EQ(items(), (std::vector<std::string>{"item 0", "item 1", "more"}));
  // Row 2 is "more", after "item 0" and "item 1".
  p.h.win->click(p.h.win->center_of(sheet_row(2)));
  p.h.win->draw();
  const fw::ElementId back = format_element_id(kSheetLevel, "sheet-back", 2);
  ASSERT_TRUE(p.h.win->find(back).has_value());
  EXPECT_EQ(items(), std::vector<std::string>{"deep"});
  p.h.win->click(p.h.win->center_of(back));
  p.h.win->draw();
  EXPECT_EQ(items(), (std::vector<std::string>{"item 0", "item 1", "more"}));
  EXPECT_TRUE(p.sheet_shown());
  // Going into a sub-level and back is not an open change: only the first opening is recorded.
  EXPECT_TRUE(p.changes == std::vector<bool>{true});
}

TEST(MenuSheet, BackdropEscapeAndDraggingDownCloseTheMenu) {
  enum class How { Backdrop, Escape, Drag, Select };
  for (How how : {How::Backdrop, How::Escape, How::Drag, How::Select}) {
    SheetPage p;
    p.sheet = true;
    p.h.refresh();
    p.open();
    p.settle();
    ASSERT_TRUE(p.sheet_shown());
    switch (how) {
      case How::Backdrop:
        // Near the top of the 800 px window, above the short sheet, so the click lands on the
        // backdrop.
        p.h.win->click({250, 10});
        break;
      case How::Escape:
        p.h.win->keystroke("escape");
        break;
      case How::Drag: {
        const fw::Point handle = p.h.win->center_of(fw::child_id(kSheet, "handle-strip"));
        p.h.win->move_to(handle);
        p.h.win->press(handle);
        p.h.advance(50ms);
        fw::HeldButtons held;
        held.set(fw::MouseButton::Left, true);
        // The move has to say that the left button is still held, or it would be a plain hover and
        // not a drag.
        p.h.win->move_to({handle.x, handle.y + 200}, held);
        p.h.win->release({handle.x, handle.y + 200});
        break;
      }
      case How::Select:
        p.h.win->click(p.h.win->center_of(sheet_row(1)));
        break;
    }
    const int n = static_cast<int>(how);
    // Checked before time advances: the menu reports the close once and at once, while the drawer
    // is still on screen.
    EXPECT_EQ(p.changes, (std::vector<bool>{true, false})) << n;
    p.h.advance(300ms);
    EXPECT_TRUE(p.sheet_shown()) << n;  // still sliding out
    p.settle();
    EXPECT_FALSE(p.sheet_shown()) << n;
    // After the slide the level is gone too, so the menu has not fallen back to a floating panel.
    EXPECT_FALSE(p.h.win->find(kSheetLevel).has_value()) << n;
  }
}

}  // namespace
}  // namespace vorl::components
