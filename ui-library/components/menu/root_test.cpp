#include "ui-library/components/menu/root.h"

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui-library/components/action/catalog.h"
#include "ui-library/components/focus.h"
#include "ui-library/components/input/view.h"
#include "ui-library/components/overlay/overlay_testing.h"
#include "ui-library/use/back.h"

namespace vorl::components {
namespace {

using namespace std::chrono_literals;
using overlay_testing::abs_box;
using overlay_testing::full_root;
using overlay_testing::Harness;

const fw::ElementId kContent("content");

fw::ElementId root_row_id(std::size_t i) {
  return fw::ElementId("menu-item", static_cast<std::int64_t>(i));
}

MenuContentOptions fruit_content(std::size_t count = 3) {
  MenuContentOptions c = new_menu_props_with_id(kContent);
  MenuGroup g;
  for (std::size_t i = 0; i < count; ++i) {
    g.push_back(menu_item("item " + std::to_string(i), std::to_string(i)));
  }
  MenuItem sub = menu_item("more", "more");
  sub.children = {{menu_item("deep", "deep")}};
  g.push_back(sub);
  c.groups = {g};
  return c;
}

// A page with one menu root on a trigger box and a page box that counts presses.
struct RootFixture {
  Harness h;
  fw::FocusHandle trigger_focus;
  std::vector<bool> changes;
  std::vector<std::string> selected;
  int page_presses = 0;
  fw::Point at{100, 100};
  fw::Size trigger{80, 24};
  std::size_t count = 3;
  std::function<void(DropdownMenu&)> adjust_dropdown;
  std::function<void(ContextMenu&)> adjust_context;
  bool context = false;
  std::optional<fw::StyleTransform> moved;  // drawn under this transform when set

  explicit RootFixture(fw::Size size = {800, 600}, bool use_context = false,
                       std::function<void(DropdownMenu&)> adjust = {})
      : h(size), adjust_dropdown(std::move(adjust)), context(use_context) {
    trigger_focus.tab_stop(true);
    h.t.update([](fw::App& app) {
      register_library_actions(app);
      register_focus_bindings(app);
      register_text_input_bindings(app);
    });
    h.set([this](fw::Window&, fw::App&) -> fw::AnyElement {
      fw::Div root = full_root();
      root.child(abs_box("page", 0, 450, 800, 150)
                     .on_mouse_down(fw::MouseButton::Left,
                                    [this](const fw::MouseDownEvent&, fw::Window&, fw::App&) {
                                      ++page_presses;
                                    }));
      fw::AnyElement t(
          fw::div().id("t").w(fw::px(trigger.width)).h(fw::px(trigger.height)).track_focus(
              trigger_focus));
      MenuContentOptions content = fruit_content(count);
      content.on_select = [this](const std::string& v, fw::Window&, fw::App&) {
        selected.push_back(v);
      };
      fw::Div place = abs_box("place", at.x, at.y, trigger.width, trigger.height);
      if (moved) place = fw::Div(std::move(place).transform(*moved));
      auto changed = [this](bool v, fw::Window&, fw::App&) { changes.push_back(v); };
      if (context) {
        ContextMenu m("menu", std::move(t), std::move(content));
        m.on_open_change = changed;
        if (adjust_context) adjust_context(m);
        place.child(fw::AnyElement(std::move(m)));
      } else {
        DropdownMenu m = menu_with_trigger("menu", std::move(t), std::move(content));
        m.on_open_change = changed;
        if (adjust_dropdown) adjust_dropdown(m);
        place.child(fw::AnyElement(std::move(m)));
      }
      root.child(std::move(place));
      return root;
    });
  }
  std::optional<fw::Bounds> panel() { return h.win->find(kContent); }
  bool shown() { return panel().has_value(); }
  fw::Point trigger_centre() { return h.win->center_of(fw::child_id("menu", "trigger")); }
  void settle() { h.advance(200ms); }
  fw::Point row_centre(std::size_t i) { return h.win->center_of(root_row_id(i)); }
  bool blocker() { return h.win->find(fw::child_id("menu", "blocker")).has_value(); }
  // Closes the menu when open, then opens it by a click on the trigger.
  void reopen() {
    if (shown()) {
      h.win->keystroke("escape");
      settle();
    }
    h.win->click(trigger_centre());
    settle();
  }
};

TEST(DropdownMenuRoot, APressTogglesAndKeysOpenAClosedMenuHighlighted) {
  RootFixture f;
  f.h.win->click(f.trigger_centre());
  f.settle();
  ASSERT_TRUE(f.shown());
  EXPECT_TRUE(f.blocker());
  // Opened by the pointer: nothing highlighted, so Enter does nothing.
  f.h.win->keystroke("enter");
  EXPECT_TRUE(f.selected.empty());
  f.h.win->click(f.trigger_centre());  // on the blocker: closes
  f.settle();
  EXPECT_FALSE(f.shown());
  EXPECT_EQ(f.changes, (std::vector<bool>{true, false}));

  for (const char* key : {"down", "enter", "space"}) {
    RootFixture k;
    k.trigger_focus.focus(k.h.window());
    k.h.win->draw();
    k.h.win->keystroke(key);
    k.settle();
    ASSERT_TRUE(k.shown()) << key;
    // The first item is highlighted and the panel has the focus: Enter selects it.
    k.h.win->keystroke("enter");
    EXPECT_EQ(k.selected, (std::vector<std::string>{"0"})) << key;
    EXPECT_EQ(k.changes, (std::vector<bool>{true, false})) << key;
  }
}

// Dropdown and context menus alike take the back action while open.
TEST(DropdownMenuRoot, AnOpenMenuHoldsTheTopmostBackClaim) {
  for (const bool context : {false, true}) {
    RootFixture f({800, 600}, context);
    const use::BackClaim below = use::push_back_claim();
    f.h.win->draw();
    f.h.win->click({110, 110}, context ? fw::MouseButton::Right : fw::MouseButton::Left);
    f.settle();
    ASSERT_TRUE(f.shown()) << context;
    EXPECT_FALSE(use::back_claim_is_top(below)) << context;
    f.h.win->keystroke("escape");
    f.settle();
    ASSERT_FALSE(f.shown()) << context;
    EXPECT_TRUE(use::back_claim_is_top(below)) << context;
    use::release_back_claim(below);
  }
}

TEST(DropdownMenuRoot, EscapeClosesAndGivesTheFocusBackWhileOpenKeysBelongToTheMenu) {
  RootFixture f;
  f.adjust_dropdown = [](DropdownMenu& m) { m.modal = false; };
  f.h.refresh();
  f.trigger_focus.focus(f.h.window());
  f.h.win->draw();
  f.h.win->keystroke("down");
  f.settle();
  ASSERT_TRUE(f.shown());
  EXPECT_FALSE(f.trigger_focus.is_focused(f.h.window()));
  // The trigger's keys are the menu's now: Down moves the highlight, nothing reopens.
  f.h.win->keystroke("down");
  f.h.win->keystroke("enter");
  EXPECT_EQ(f.selected, (std::vector<std::string>{"1"}));
  EXPECT_EQ(f.changes, (std::vector<bool>{true, false}));
  f.settle();
  EXPECT_TRUE(f.trigger_focus.is_focused(f.h.window()));
  f.h.win->keystroke("space");
  f.settle();
  ASSERT_TRUE(f.shown());
  f.h.win->keystroke("tab");  // stays in the menu
  EXPECT_TRUE(f.shown());
  f.h.win->keystroke("escape");
  f.settle();
  EXPECT_FALSE(f.shown());
  EXPECT_TRUE(f.trigger_focus.is_focused(f.h.window()));
  EXPECT_EQ(f.changes, (std::vector<bool>{true, false, true, false}));
}

TEST(DropdownMenuRoot, FlipsOnlyWithStrictlyMoreRoomAndLimitsTheHeight) {
  // 31 rows of 32 px: a tall menu near the bottom.
  RootFixture f({800, 600});
  f.count = 30;
  f.at = {100, 500};
  f.h.refresh();
  f.h.win->click(f.trigger_centre());
  f.settle();
  auto p = f.panel();
  ASSERT_TRUE(p);
  EXPECT_LT(p->origin.y + p->size.height, 500.5f);  // above the trigger
  // Room above: 500 − 8 − 8 = 484.
  EXPECT_FLOAT_EQ(p->size.height, 484);

  RootFixture below({800, 600});
  below.count = 30;
  below.at = {100, 200};
  below.h.refresh();
  below.h.win->click(below.trigger_centre());
  below.settle();
  auto q = below.panel();
  ASSERT_TRUE(q);
  EXPECT_FLOAT_EQ(q->origin.y, 224 + 8);
  // Room below: 600 − 224 − 8 − 8 = 360.
  EXPECT_FLOAT_EQ(q->size.height, 360);

  // The same room above and below (38 px), too little for the 64 px floor: the menu stays below,
  // pushed up to 8 px from the window's bottom (a flip would put it 8 px from the top).
  RootFixture even({800, 100});
  even.count = 30;
  even.at = {100, 38};
  even.h.refresh();
  even.h.win->click(even.trigger_centre());
  even.settle();
  auto e = even.panel();
  ASSERT_TRUE(e);
  EXPECT_FLOAT_EQ(e->size.height, 64);
  EXPECT_FLOAT_EQ(e->origin.y, 100 - 8 - 64);

  // A window too short either way still gives 64 px.
  RootFixture tiny({800, 60});
  tiny.count = 30;
  tiny.at = {100, 20};
  tiny.h.refresh();
  tiny.h.win->click(tiny.trigger_centre());
  tiny.settle();
  ASSERT_TRUE(tiny.panel());
  EXPECT_FLOAT_EQ(tiny.panel()->size.height, 64);
}

TEST(DropdownMenuRoot, RightToLeftSwapsStartAndEndForTopAndBottomOnly) {
  for (const bool rtl : {false, true}) {
    RootFixture f;
    if (rtl) f.h.window().set_layout_direction(fw::layout::Direction::Rtl);
    f.adjust_dropdown = [](DropdownMenu& m) { m.align = FloatingAlign::Start; };
    f.h.refresh();
    f.h.win->click(f.trigger_centre());
    f.settle();
    auto p = f.panel();
    ASSERT_TRUE(p);
    if (rtl) {
      EXPECT_FLOAT_EQ(p->origin.x + p->size.width, 180);  // the trigger's right edge
    } else {
      EXPECT_FLOAT_EQ(p->origin.x, 100);
    }
  }
  // Beside the trigger the alignment stays.
  RootFixture s;
  s.h.window().set_layout_direction(fw::layout::Direction::Rtl);
  s.adjust_dropdown = [](DropdownMenu& m) {
    m.side = FloatingSide::Right;
    m.align = FloatingAlign::Start;
  };
  s.h.refresh();
  s.h.win->click(s.trigger_centre());
  s.settle();
  ASSERT_TRUE(s.panel());
  EXPECT_FLOAT_EQ(s.panel()->origin.y, 100);
  EXPECT_FLOAT_EQ(s.panel()->origin.x, 188);
}

TEST(DropdownMenuRoot, HeightsAndWidthsFromTheContentAndTheTrigger) {
  EXPECT_EQ(smaller_menu_height(200.0f, 150.0f), 150.0f);
  EXPECT_EQ(smaller_menu_height(200.0f, 400.0f), 200.0f);
  EXPECT_EQ(smaller_menu_height(std::nullopt, 400.0f), 400.0f);
  EXPECT_EQ(smaller_menu_height(std::nullopt, std::nullopt), std::nullopt);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(*smaller_menu_height(0.0f, -0.0f)),
            std::bit_cast<std::uint32_t>(-0.0f));

  RootFixture f;
  f.trigger = {300, 24};
  f.adjust_dropdown = [](DropdownMenu& m) {
    m.match_trigger_width = true;
    m.content.min_width = 220;
  };
  f.h.refresh();
  f.h.win->click(f.trigger_centre());
  f.settle();
  ASSERT_TRUE(f.panel());
  EXPECT_GE(f.panel()->size.width, 300);

  // Before the trigger is measured the content's minimum holds.
  MenuContentOptions c = fruit_content();
  c.min_width = 220;
  MenuLevelOptions o;
  EXPECT_EQ(build_root_menu_level(std::move(c), std::move(o), std::nullopt).min_width, 220.0f);
}

// A long menu builds every row in full, far out of view too and whether a screen reader listens
// or not; keys reach every row and bring it into view, and the panel keeps the width of its
// widest row, also when that row is far out of view.
TEST(DropdownMenuRoot, ALongMenuReachesEveryRowAndKeepsTheWidthOfItsWidestRow) {
  RootFixture f;
  f.count = 120;
  f.adjust_dropdown = [](DropdownMenu& m) {
    m.content.groups[0][100].label = "a label much longer than that of any other row";
  };
  f.h.refresh();
  const auto reopen = [&] {
    f.reopen();
    ASSERT_TRUE(f.shown());
  };
  const auto in_view = [&](std::size_t i) {
    const auto view = f.h.win->find(fw::child_id(kContent, "viewport"));
    const auto row = f.h.win->find(root_row_id(i));
    if (!view || !row) return false;
    return row->origin.y >= view->origin.y - 0.5f &&
           row->origin.y + row->size.height <= view->origin.y + view->size.height + 0.5f;
  };

  const auto named_rows = [&] {
    std::size_t named = 0;
    for (const auto& n : f.h.window().accessibility_tree().nodes) {
      if (n.role == fw::accessibility::Role::MenuItem && !n.name.empty()) ++named;
    }
    return named;
  };
  float widest = 0;
  for (const bool reader : {false, true, false}) {
    f.h.window().set_accessibility_active(reader);
    reopen();
    EXPECT_TRUE(f.h.win->find(root_row_id(100))) << reader;
    EXPECT_EQ(named_rows(), 121u) << reader;
    if (widest == 0) widest = f.panel()->size.width;
    EXPECT_EQ(f.panel()->size.width, widest) << reader;
  }

  f.h.win->keystroke("end");
  EXPECT_TRUE(in_view(120));
  for (int k = 0; k < 20; ++k) f.h.win->keystroke("up");
  EXPECT_TRUE(in_view(100));
  EXPECT_FALSE(in_view(120));
  EXPECT_EQ(f.panel()->size.width, widest);
  f.h.win->keystroke("home");
  EXPECT_TRUE(in_view(0));
  // The wheel brings far rows in as well.
  f.h.win->scroll(f.h.win->center_of(fw::child_id(kContent, "viewport")),
                  fw::pixel_delta(0, -5000));
  f.settle();
  EXPECT_TRUE(in_view(119));
  EXPECT_EQ(f.panel()->size.width, widest);
  // Type-ahead brings a far row in; the pointer rests outside the rows it scrolls.
  f.h.win->move_to({790, 590});
  f.h.win->keystroke("a");
  EXPECT_TRUE(in_view(100));
  f.h.win->keystroke("enter");
  EXPECT_EQ(f.selected, (std::vector<std::string>{"100"}));
  reopen();
  f.h.win->keystroke("end");
  f.h.win->move_to(f.row_centre(118));
  f.h.win->keystroke("enter");
  EXPECT_EQ(f.selected, (std::vector<std::string>{"100", "118"}));
}

// The first opening lays out every row as it is, far ones with their own descriptions and icons
// too: width and scroll extent are those of all the rows, as a screen reader is given them.
TEST(DropdownMenuRoot, TheFirstOpeningSizesFarRowsByThemselves) {
  RootFixture f;
  f.count = 120;
  f.adjust_dropdown = [](DropdownMenu& m) {
    MenuGroup& rows = m.content.groups[0];
    for (std::size_t i = 80; i < 110; ++i) rows[i].description = "two lines";
    rows[95].description = "a description much longer than any label or other description";
    rows[101].icon = "i-lucide-folder";
  };
  f.h.refresh();
  const auto open_and_measure = [&] {
    f.reopen();
    const auto rows = f.h.win->find(fw::ElementId("menu-group", 0));
    EXPECT_TRUE(f.shown() && rows);
    return std::pair(f.panel() ? f.panel()->size.width : 0.0f, rows ? rows->size.height : 0.0f);
  };
  const auto first = open_and_measure();
  EXPECT_TRUE(f.h.win->find(root_row_id(100)));

  f.h.window().set_accessibility_active(true);
  const auto all = open_and_measure();
  EXPECT_EQ(first.first, all.first);
  EXPECT_EQ(first.second, all.second);
  EXPECT_GT(all.second, 121 * 32.0f);
}

TEST(DropdownMenuRoot, WithoutModalNoBlockerAndTheTriggerKeepsItsPress) {
  RootFixture f;
  f.adjust_dropdown = [](DropdownMenu& m) { m.modal = false; };
  f.h.refresh();
  f.h.win->click(f.trigger_centre());
  f.settle();
  ASSERT_TRUE(f.shown());
  EXPECT_FALSE(f.blocker());
  // The trigger's own press closes; the outside-press rule leaves it alone (one change only).
  f.h.win->click(f.trigger_centre());
  f.settle();
  EXPECT_EQ(f.changes, (std::vector<bool>{true, false}));
  // A press on the page closes an open menu and reaches the page.
  f.h.win->click(f.trigger_centre());
  f.settle();
  f.h.win->click({700, 500});
  EXPECT_EQ(f.changes, (std::vector<bool>{true, false, true, false}));
  EXPECT_EQ(f.page_presses, 1);
}

TEST(DropdownMenuRoot, TheBlockerClosesOnEitherButtonAndTheContentLeavesAfterItsExit) {
  for (const fw::MouseButton button : {fw::MouseButton::Left, fw::MouseButton::Right}) {
    RootFixture f;
    f.h.win->click(f.trigger_centre());
    f.settle();
    f.h.win->click({700, 500}, button);
    EXPECT_EQ(f.changes, (std::vector<bool>{true, false}));
    EXPECT_EQ(f.page_presses, 0);
    f.h.advance(90ms);
    EXPECT_TRUE(f.shown());  // still leaving
    f.h.advance(20ms);
    EXPECT_FALSE(f.shown());
  }
}

// Rows that appear under the resting pointer are entered by it, also when keys opened the menu:
// the row beneath the pointer takes the highlight from the first row.
TEST(DropdownMenuRoot, RowsOpeningUnderTheRestingPointerAreEntered) {
  RootFixture f;
  f.h.refresh();
  f.h.win->click(f.trigger_centre());
  f.settle();
  ASSERT_TRUE(f.shown());
  f.h.win->click(f.row_centre(1));
  f.settle();
  ASSERT_FALSE(f.shown());
  f.trigger_focus.focus(f.h.window());
  f.h.win->draw();
  f.h.win->keystroke("down");
  f.settle();
  ASSERT_TRUE(f.shown());
  f.h.win->keystroke("enter");
  EXPECT_EQ(f.selected, (std::vector<std::string>{"1", "1"}));
}

// A menu that was never opened keeps its state and trigger bounds from its first frame, so the
// first press opens it in the frame that follows, and the first key as well.
TEST(DropdownMenuRoot, TheFirstPressOrKeyOpensAMenuNeverOpenedInTheNextFrame) {
  const auto uncontrolled = [](DropdownMenu& m) { m.on_open_change = nullptr; };
  RootFixture f({800, 600}, false, uncontrolled);
  f.settle();
  ASSERT_FALSE(f.shown());
  f.h.win->press(f.trigger_centre());
  f.h.win->draw();
  EXPECT_TRUE(f.shown());
  f.h.win->release(f.trigger_centre());
  f.settle();
  EXPECT_TRUE(f.blocker());

  RootFixture k({800, 600}, false, uncontrolled);
  k.trigger_focus.focus(k.h.window());
  k.h.win->draw();
  k.h.win->key_down("down");
  k.h.win->draw();
  EXPECT_TRUE(k.shown());
}

TEST(DropdownMenuRoot, DisabledDrawsOnlyTheTrigger) {
  RootFixture f;
  f.adjust_dropdown = [](DropdownMenu& m) {
    m.disabled = true;
    m.open = true;
  };
  f.h.refresh();
  f.settle();
  EXPECT_FALSE(f.shown());
  f.h.win->click(f.trigger_centre());
  EXPECT_TRUE(f.changes.empty());
}

TEST(DropdownMenuRoot, PressesInsideASubLevelCountUntilItCloses) {
  RootFixture f;
  f.adjust_dropdown = [](DropdownMenu& m) { m.modal = false; };
  f.h.refresh();
  f.h.win->click(f.trigger_centre());
  f.settle();
  // Open the sub-level of "more" (row 3) by hovering it.
  f.h.win->move_to(f.row_centre(3));
  f.settle();
  const fw::ElementId sub = format_element_id(kContent, "sub", 3);
  auto sub_bounds = f.h.win->find(sub);
  ASSERT_TRUE(sub_bounds);
  const fw::Point inside{sub_bounds->origin.x + 2, sub_bounds->origin.y + 2};
  f.h.win->press(inside);
  f.h.win->release(inside);
  EXPECT_EQ(f.changes, (std::vector<bool>{true}));
  // Hovering a row without children closes the sub-level; a press where it was closes the menu.
  f.h.win->move_to(f.row_centre(0));
  f.settle();
  ASSERT_FALSE(f.h.win->find(sub));
  f.h.win->press(inside);
  f.h.win->release(inside);
  EXPECT_EQ(f.changes, (std::vector<bool>{true, false}));

  // The half-open edge: a press at left + width of the trigger is outside it.
  MenuRegistry r;
  record_menu_level_bounds(r, 1, fw::Bounds{{10, 10}, {20, 20}});
  record_menu_level_bounds(r, 2, fw::Bounds{{50, 50}, {20, 20}});
  record_menu_level_bounds(r, 1, fw::Bounds{{100, 100}, {20, 20}});  // replaces depth 1, last
  ASSERT_EQ(r.levels.size(), 2u);
  EXPECT_EQ(r.levels[0].depth, 2u);
  EXPECT_EQ(r.levels[1].depth, 1u);
  EXPECT_TRUE(menu_registry_contains(r, {100, 100}));
  EXPECT_FALSE(menu_registry_contains(r, {120, 110}));
  EXPECT_FALSE(menu_registry_contains(r, {15, 15}));
}

// ---- Context menu ----

TEST(ContextMenuRoot, ASecondaryPressAnchorsAtThePointerAndFlipsNearTheEdge) {
  RootFixture f({800, 600}, true);
  f.trigger = {700, 400};
  f.at = {0, 0};
  f.h.refresh();
  f.h.win->click({200, 150}, fw::MouseButton::Right);
  f.settle();
  auto p = f.panel();
  ASSERT_TRUE(p);
  EXPECT_FLOAT_EQ(p->origin.x, 202);  // side offset 2 to the right of the point
  EXPECT_FLOAT_EQ(p->origin.y, 150);
  // Inside the trigger area a second secondary press moves it.
  f.h.win->click({690, 160}, fw::MouseButton::Right);
  f.settle();
  p = f.panel();
  ASSERT_TRUE(p);
  EXPECT_EQ(f.changes, (std::vector<bool>{true}));
  EXPECT_FLOAT_EQ(p->origin.x + p->size.width, 688);  // flipped: its right edge 2 px left
  EXPECT_GE(p->origin.x, 8);
  // Outside the trigger area it closes.
  f.h.win->click({750, 500}, fw::MouseButton::Right);
  EXPECT_EQ(f.changes, (std::vector<bool>{true, false}));
}

// Pointer positions are window points: under a moved and scaled trigger the menu opens at the
// press, the trigger area that keeps it open is the drawn one, and the drawing settles.
TEST(ContextMenuRoot, UnderATransformTheMenuOpensAtThePressAndTheDrawnAreaReanchors) {
  RootFixture f({800, 600}, true);
  f.trigger = {200, 100};
  f.at = {0, 0};
  // Scaled twice about its top-left corner, then moved by (100, 50): drawn at 100..500 x 50..250.
  f.moved = fw::StyleTransform{.scale = {2, 2}, .origin = {0, 0}, .translate = {100, 50}};
  f.h.refresh();
  f.h.win->click({150, 80}, fw::MouseButton::Right);
  f.settle();
  auto p = f.panel();
  ASSERT_TRUE(p);
  EXPECT_FLOAT_EQ(p->origin.x, 152);
  EXPECT_FLOAT_EQ(p->origin.y, 80);
  // The trigger's transform is recorded once: the open menu asks for no further frame.
  f.h.refresh();
  EXPECT_FALSE(f.h.window().needs_draw());
  // Inside the drawn area but outside the laid-out one: the menu moves there.
  f.h.win->click({450, 200}, fw::MouseButton::Right);
  f.settle();
  p = f.panel();
  ASSERT_TRUE(p);
  EXPECT_FLOAT_EQ(p->origin.y, 200);
  EXPECT_EQ(f.changes, (std::vector<bool>{true}));
  // Inside the laid-out area but outside the drawn one: it closes.
  f.h.win->click({60, 20}, fw::MouseButton::Right);
  EXPECT_EQ(f.changes, (std::vector<bool>{true, false}));
}

// A secondary press opens the menu where it went down; with the right-release option the menu
// follows the held button and sits where it came up.
TEST(ContextMenuRoot, TheRightReleaseOptionMovesTheOpenMenuToTheRelease) {
  for (const bool right_release : {false, true}) {
    SCOPED_TRACE(right_release);
    RootFixture f({800, 600}, true);
    f.trigger = {700, 400};
    f.at = {0, 0};
    f.adjust_context = [&](ContextMenu& m) {
      m.modal = false;
      m.right_release = right_release;
    };
    f.h.refresh();
    f.h.win->press({200, 150}, fw::MouseButton::Right);
    f.settle();
    ASSERT_TRUE(f.panel());
    fw::HeldButtons held;
    held.set(fw::MouseButton::Right, true);
    // Beside the open menu, still on the trigger area.
    f.h.win->move_to({100, 350}, held);
    f.h.win->release({100, 350}, fw::MouseButton::Right);
    f.settle();
    const auto p = f.panel();
    ASSERT_TRUE(p);
    EXPECT_EQ(f.changes, (std::vector<bool>{true}));
    EXPECT_FLOAT_EQ(p->origin.x, right_release ? 102 : 202);
    EXPECT_FLOAT_EQ(p->origin.y, right_release ? 350 : 150);
  }
}

TEST(ContextMenuRoot, APositionWinsAndAnOwnerOpeningSitsAtTheTrigger) {
  RootFixture f({800, 600}, true);
  f.trigger = {300, 200};
  f.adjust_context = [](ContextMenu& m) { m.position = fw::Point{400, 300}; };
  f.h.refresh();
  f.h.win->click({150, 150}, fw::MouseButton::Right);
  f.settle();
  ASSERT_TRUE(f.panel());
  EXPECT_FLOAT_EQ(f.panel()->origin.x, 402);
  EXPECT_FLOAT_EQ(f.panel()->origin.y, 300);

  RootFixture o({800, 600}, true);
  o.trigger = {300, 200};
  bool open = false;
  o.adjust_context = [&](ContextMenu& m) { m.open = open; };
  o.h.refresh();
  // An old pointer anchor: opened and closed at (150, 150) by the owner's callbacks.
  o.h.win->click({150, 150}, fw::MouseButton::Right);
  o.settle();
  EXPECT_FALSE(o.shown());  // controlled and still closed
  open = true;
  o.h.refresh();
  o.settle();
  ASSERT_TRUE(o.panel());
  // At the trigger (its right side, start aligned), not at the old point.
  EXPECT_FLOAT_EQ(o.panel()->origin.x, 100 + 300 + 2);
  EXPECT_FLOAT_EQ(o.panel()->origin.y, 100);
}

TEST(ContextMenuRoot, LongPressOnTheVirtualClock) {
  struct Case {
    const char* name;
    std::optional<fw::Duration> delay;
    std::function<void(RootFixture&)> act;
    bool opens;
  };
  const fw::Point p{150, 150};
  const std::vector<Case> cases = {
      {"held still", 500ms, [&](RootFixture& f) { f.h.win->press(p); f.h.advance(500ms); }, true},
      {"moved 4 px", 500ms,
       [&](RootFixture& f) {
         f.h.win->press(p);
         f.h.win->move_to({p.x + 4, p.y}, fw::HeldButtons{1});
         f.h.advance(500ms);
       },
       true},
      {"moved 5 px", 500ms,
       [&](RootFixture& f) {
         f.h.win->press(p);
         f.h.win->move_to({p.x + 3, p.y + 4.01f}, fw::HeldButtons{1});
         f.h.advance(500ms);
       },
       false},
      {"released", 500ms,
       [&](RootFixture& f) {
         f.h.win->press(p);
         f.h.advance(200ms);
         f.h.win->release(p);
         f.h.advance(500ms);
       },
       false},
      {"released outside", 500ms,
       [&](RootFixture& f) {
         f.h.win->press(p);
         f.h.win->release({700, 500});
         f.h.advance(500ms);
       },
       false},
      {"zero delay", 0ms, [&](RootFixture& f) { f.h.win->press(p); }, true},
      {"no delay", std::nullopt, [&](RootFixture& f) { f.h.win->press(p); f.h.advance(2s); },
       false},
  };
  for (const Case& c : cases) {
    RootFixture f({800, 600}, true);
    f.trigger = {300, 200};
    f.adjust_context = [&](ContextMenu& m) { m.long_press_delay = c.delay; };
    f.h.refresh();
    c.act(f);
    f.settle();
    EXPECT_EQ(f.shown(), c.opens) << c.name;
    if (c.opens && f.panel()) {
      EXPECT_FLOAT_EQ(f.panel()->origin.y, p.y) << c.name;
    }
  }

  // A newer press restarts from its own point.
  RootFixture f({800, 600}, true);
  f.trigger = {300, 200};
  f.adjust_context = [](ContextMenu& m) { m.long_press_delay = 500ms; };
  f.h.refresh();
  f.h.win->press(p);
  f.h.advance(300ms);
  f.h.win->release(p);
  f.h.win->press({200, 180});
  f.h.advance(300ms);
  EXPECT_FALSE(f.shown());
  f.h.advance(200ms);
  f.settle();
  ASSERT_TRUE(f.panel());
  EXPECT_FLOAT_EQ(f.panel()->origin.x, 202);
  EXPECT_FLOAT_EQ(f.panel()->origin.y, 180);
}

TEST(ContextMenuRoot, APointerGestureOpensAtItsBeginUnlessAnotherOwnsIt) {
  using Phase = fw::PointerGestureEvent::Phase;
  RootFixture f({800, 600}, true);
  f.trigger = {300, 200};
  f.h.refresh();
  // Taken by another handler: the menu leaves it.
  const fw::EntityId other{999999};
  f.h.win->window().set_gesture_owner(other);
  f.h.win->gesture({Phase::Begin, {150, 150}, std::nullopt, {}});
  f.settle();
  EXPECT_FALSE(f.shown());
  f.h.win->gesture({Phase::End, {150, 150}, std::nullopt, {}});
  EXPECT_EQ(f.h.win->window().gesture_owner(), std::nullopt);

  // Updates never open it; a begin does, at its position, and the menu owns the gesture.
  f.h.win->gesture({Phase::Update, {150, 150}, std::nullopt, {}});
  EXPECT_FALSE(f.shown());
  f.h.win->gesture({Phase::Begin, {160, 170}, std::nullopt, {}});
  f.settle();
  ASSERT_TRUE(f.panel());
  EXPECT_FLOAT_EQ(f.panel()->origin.x, 162);
  EXPECT_FLOAT_EQ(f.panel()->origin.y, 170);
  ASSERT_TRUE(f.h.win->window().gesture_owner());
  EXPECT_NE(*f.h.win->window().gesture_owner(), other);
  EXPECT_EQ(f.changes, (std::vector<bool>{true}));
  f.h.win->gesture({Phase::End, {160, 170}, std::nullopt, {}});
  EXPECT_EQ(f.h.win->window().gesture_owner(), std::nullopt);

  // Outside the trigger area nothing opens.
  RootFixture g({800, 600}, true);
  g.trigger = {300, 200};
  g.h.refresh();
  g.h.win->gesture({Phase::Begin, {600, 400}, std::nullopt, {}});
  g.settle();
  EXPECT_FALSE(g.shown());
}

TEST(ContextMenuRoot, ADisabledMenuIgnoresGesturesAndDropsAPendingPress) {
  RootFixture f({800, 600}, true);
  f.trigger = {300, 200};
  bool disabled = false;
  f.adjust_context = [&](ContextMenu& m) {
    m.long_press_delay = 500ms;
    m.disabled = disabled;
  };
  f.h.refresh();
  f.h.win->press({150, 150});
  disabled = true;
  f.h.refresh();
  f.h.advance(1s);
  f.h.win->release({150, 150});
  f.h.win->click({150, 150}, fw::MouseButton::Right);
  f.h.win->gesture({fw::PointerGestureEvent::Phase::Begin, {150, 150}, std::nullopt, {}});
  disabled = false;
  f.h.refresh();
  f.settle();
  EXPECT_FALSE(f.shown());
  EXPECT_TRUE(f.changes.empty());
}

// ---- Content options ----

TEST(MenuContent, ConstructorsShareTheirDefaults) {
  const MenuContentOptions a = new_menu_props_with_id(fw::ElementId("m"));
  const MenuContentOptions b = new_menu_props_with_string_id(std::string("m"));
  const MenuContentOptions c = new_menu_props_with_static_id("m");
  for (const MenuContentOptions* o : {&a, &b, &c}) {
    EXPECT_EQ(o->id, fw::ElementId("m"));
    ASSERT_EQ(o->groups.size(), 1u);
    EXPECT_TRUE(o->groups[0].empty());
    EXPECT_EQ(o->filter_fields, (std::vector<std::string>{"label"}));
    EXPECT_EQ(o->checked_icon, "i-lucide-check");
    EXPECT_EQ(o->loading_icon, "i-lucide-loader-circle");
    EXPECT_EQ(o->external_icon, "i-lucide-arrow-up-right");
    EXPECT_EQ(o->size, ComponentSize::Md);
    EXPECT_FALSE(o->search || o->min_width || o->max_height || o->search_term);
    EXPECT_FALSE(o->ignore_filter || o->search_disabled);
  }
  // The static text stays where it is: the id keeps it by reference, the other two own theirs.
  static constexpr char kText[] = "menu-content";
  const MenuContentOptions kept = new_menu_props_with_static_id(kText);
  const auto& text = std::get<fw::ElementId::Text>(kept.id.value());
  EXPECT_TRUE(text.borrowed());
  EXPECT_EQ(text.view().data(), kText);
  EXPECT_EQ(kept.id, new_menu_props_with_string_id("menu-content").id);
  EXPECT_FALSE(std::get<fw::ElementId::Text>(b.id.value()).borrowed());
}

// The search field, then the content's top, the rows and its bottom; a sub-level calls the same
// builders with its nested flag.
TEST(MenuContent, TopAndBottomAroundTheRowsBelowTheField) {
  RootFixture f;
  auto edge = [](std::string name) -> MenuEdgeRenderer {
    return [name](bool nested, fw::Window&, fw::App&) {
      return fw::AnyElement(
          fw::div().id(fw::ElementId(name + (nested ? "-nested" : "-root"))).h(fw::px(10)));
    };
  };
  f.adjust_dropdown = [&](DropdownMenu& m) {
    m.modal = false;
    m.content.search = MenuSearchOptions{};
    m.content.content_top = edge("top");
    m.content.content_bottom = edge("bottom");
  };
  f.h.refresh();
  f.h.win->click(f.trigger_centre());
  f.settle();
  const auto field = f.h.win->find(format_element_id(kContent, "filter", 0));
  const auto top = f.h.win->find(fw::ElementId("top-root"));
  const auto row = f.h.win->find(root_row_id(0));
  const auto bottom = f.h.win->find(fw::ElementId("bottom-root"));
  ASSERT_TRUE(field && top && row && bottom);
  EXPECT_LE(field->origin.y + field->size.height, top->origin.y);
  EXPECT_LE(top->origin.y + top->size.height, row->origin.y);
  EXPECT_LE(row->origin.y + row->size.height, bottom->origin.y);
  EXPECT_FALSE(f.h.win->find(fw::ElementId("top-nested")));
  f.h.win->move_to(f.row_centre(3));
  f.settle();
  EXPECT_TRUE(f.h.win->find(fw::ElementId("top-nested")));
  EXPECT_TRUE(f.h.win->find(fw::ElementId("bottom-nested")));
}

TEST(MenuContent, SearchDisabledAndTheCallersTerm) {
  RootFixture f;
  std::optional<std::string> term;
  std::vector<std::string> told;
  bool disabled_search = true;
  f.adjust_dropdown = [&](DropdownMenu& m) {
    m.content.search = MenuSearchOptions{};
    m.content.search_disabled = disabled_search;
    m.content.search_term = term;
    m.content.on_search_term_change = [&](const std::string& t, fw::Window&, fw::App&) {
      told.push_back(t);
    };
  };
  f.h.refresh();
  f.h.win->click(f.trigger_centre());
  f.settle();
  const fw::ElementId field = format_element_id(kContent, "filter", 0);
  EXPECT_FALSE(f.h.win->find(field));

  // Controlled: typing tells the caller but shows every item until the term comes back.
  RootFixture c;
  disabled_search = false;
  term = "";
  c.adjust_dropdown = f.adjust_dropdown;
  c.h.refresh();
  c.h.win->click(c.trigger_centre());
  c.settle();
  ASSERT_TRUE(c.h.win->find(field));
  c.h.win->type_text("1");
  EXPECT_EQ(told, (std::vector<std::string>{"1"}));
  EXPECT_TRUE(c.h.win->find(root_row_id(0)));
  EXPECT_TRUE(c.h.win->find(root_row_id(3)));
  term = "1";
  c.h.refresh();
  EXPECT_TRUE(c.h.win->find(root_row_id(0)));  // "item 1" is now the only row
  EXPECT_FALSE(c.h.win->find(root_row_id(1)));
  // An empty term shows every item in order and no no-match row.
  term = "";
  c.h.refresh();
  EXPECT_TRUE(c.h.win->find(root_row_id(3)));
  EXPECT_TRUE(c.h.win->find(fw::child_id(kContent, "viewport")));
}

}  // namespace
}  // namespace vorl::components
