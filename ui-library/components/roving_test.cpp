/*
 * Tests the key table on its own first, then the whole group in a drawn window. `Toolbar` renders
 * the items with `roving_item_handle` and wires the bar to the key and pointer handlers, so its
 * tests drive real keystrokes and pointer moves and then check which handle has focus and what
 * `active` holds. The constructor already draws once, which is what creates the item handles the
 * tests look up.
 */
#include "ui-library/components/roving.h"

#include <gtest/gtest.h>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/window/testing/test_window.h"
#include "framework/window/window.h"
#include "ui-library/use/effect.h"

namespace vorl::components {
namespace {

TEST(RovingFocus, KeysMoveByTheTable) {
  struct Case {
    const char* what;
    RovingMove move;
    const char* key;
    std::size_t current, count;
    // Empty when the key does not move, which is also the case in which the handler lets the key
    // go on.
    std::optional<std::size_t> to;
  };
  const RovingMove line{};
  const RovingMove looping{.looping = true};
  const RovingMove rtl{.right_to_left = true};
  const RovingMove grid{.columns = 4};
  const RovingMove vertical{.vertical = true};
  // The grid rows use 10 items in 4 columns: 0 to 3, 4 to 7, and a short last row of 8 and 9. In
  // the rows that start past the end, 7 of 3 items, the index before it is 6 and still no item, so
  // a plain line stays put and a looping one lands on 2.
  const Case cases[] = {
      {"right at the end, looping", looping, "right", 4, 5, 0},
      {"right at the end stays", line, "right", 4, 5, std::nullopt},
      {"left at the start, looping", looping, "left", 0, 5, 4},
      {"right in right-to-left", rtl, "right", 2, 5, 1},
      {"left in right-to-left", rtl, "left", 2, 5, 3},
      {"up in a horizontal line", line, "up", 2, 5, std::nullopt},
      {"grid down to the short last row", grid, "down", 5, 10, 9},
      {"grid down from the last row", grid, "down", 9, 10, std::nullopt},
      {"grid up from the first row", grid, "up", 2, 10, std::nullopt},
      {"grid up", grid, "up", 6, 10, 2},
      {"grid left across the row end", grid, "left", 4, 10, 3},
      {"grid right across the row end", grid, "right", 3, 10, 4},
      {"vertical down", vertical, "down", 1, 3, 2},
      {"vertical left", vertical, "left", 1, 3, std::nullopt},
      {"home", grid, "home", 6, 10, 0},
      {"end", line, "end", 1, 5, 4},
      {"end on the last", line, "end", 4, 5, std::nullopt},
      {"another key", line, "a", 1, 5, std::nullopt},
      {"no items", looping, "right", 0, 0, std::nullopt},
      {"left from past the end", line, "left", 7, 3, std::nullopt},
      {"left from past the end, looping", looping, "left", 7, 3, 2},
      {"zero columns is a line", RovingMove{.columns = 0}, "right", 1, 5, 2},
      {"zero columns, down", RovingMove{.columns = 0}, "down", 1, 5, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(roving_key_to_move(c.move, c.key, c.current, c.count), c.to) << c.what;
}

// A toolbar of `count` items (five unless told) between two other tab stops.
struct Toolbar {
  fw::TestApp t;
  fw::FocusHandle before, after;
  std::optional<RovingFocus> group;
  // Declared after the app, the handles and the group, so it is destroyed before them; its draw
  // callback uses them through `this`. For the same reason a `Toolbar` must not be copied or
  // moved.
  std::optional<fw::testing::TestWindow> win;
  std::size_t count;

  explicit Toolbar(std::size_t active, std::size_t items = 5) : count(items) {
    before.tab_stop(true);
    after.tab_stop(true);
    // A signal is created with the app at hand, so the group can only be built inside an update,
    // and before the window whose first drawing reads it.
    t.update([&](fw::App& app) {
      group.emplace(RovingFocus{.active = use::Signal<std::size_t>(active, app), .count = count});
    });
    win.emplace(t, fw::Size{400, 100}, [this](fw::Window&, fw::App& app) -> fw::AnyElement {
      fw::Div bar;
      bar.id("bar");
      bar.style().flex_direction = fw::layout::FlexDirection::Row;
      bar.style().height = fw::layout::px(20);
      for (std::size_t i = 0; i < count; ++i) {
        fw::Div cell;
        cell.id(fw::ElementId("item", std::int64_t(i)));
        cell.style().width = fw::layout::px(20);
        // Passes the same `count` that the group was given: the handle's clamp uses this argument,
        // while the key handler uses `group.count`.
        bar.child(std::move(cell).track_focus(roving_item_handle(*group, i, count, app)));
      }
      fw::Div root;
      root.id("root");
      root.style().width = fw::layout::percent(100);
      root.style().height = fw::layout::percent(100);
      fw::Div first;
      first.id("before");
      first.style().height = fw::layout::px(20);
      fw::Div last;
      last.id("after");
      last.style().height = fw::layout::px(20);
      return std::move(root)
          .child(std::move(first).track_focus(before))
          .child(std::move(bar)
                     .on_key_down([this](const fw::KeyDownEvent& e, fw::Window& w, fw::App& a) {
                       handle_roving_key(*group, e, w, a);
                     })
                     .capture_pointer([this](const fw::PlatformInput&, fw::DispatchPhase,
                                             fw::Window& w,
                                             fw::App& a) { handle_roving_pointer(*group, w, a); }))
          .child(std::move(last).track_focus(after));
    });
  }
  fw::Window& window() { return win->window(); }
  // Valid only for an item that has been drawn, since the index is not checked and handles are
  // made while rendering.
  fw::FocusHandle item(std::size_t i) { return (*group->handles)[i]; }
  std::size_t active() {
    return t.update([&](fw::App& app) { return group->active.get_untracked(app); });
  }
};

TEST(RovingFocus, TabEntersAtTheActiveItemAndLeavesOnTheNextTab) {
  Toolbar bar(2);
  bar.win->keystroke("tab");
  EXPECT_TRUE(bar.before.is_focused(bar.window()));
  bar.win->keystroke("tab");
  // Items 0 and 1 are skipped because only the active item is a tab stop.
  EXPECT_TRUE(bar.item(2).is_focused(bar.window()));
  bar.win->keystroke("right");
  EXPECT_TRUE(bar.item(3).is_focused(bar.window()));
  EXPECT_EQ(bar.active(), 3u);
  bar.win->keystroke("tab");
  // Tab leaves from item 3 without stopping at item 4.
  EXPECT_TRUE(bar.after.is_focused(bar.window()));
  bar.win->keystroke("shift-tab");
  // Coming back lands on 3 and not on the initial 2, because the arrow key moved `active` along
  // with the focus.
  EXPECT_TRUE(bar.item(3).is_focused(bar.window()));
}

TEST(RovingFocus, AnActiveIndexPastTheEndMakesTheLastItemTheTabStop) {
  Toolbar bar(7);
  // The index 7 is clamped to 4 for the tab stop only.
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(bar.item(i).is_tab_stop(), i == 4) << i;
}

TEST(RovingFocus, OneItemOfAGroupIsTheTabStopFromItsFirstDrawing) {
  // Handles are made one by one as the items render. Clamping to the handles made so far would
  // mark items 0, 1 and 2 in turn, so the first drawing would end with three tab stops; clamping
  // to the passed count marks item 2 alone.
  Toolbar three(7, 3);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(three.item(i).is_tab_stop(), i == 2) << i;
  Toolbar fresh(0);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(fresh.item(i).is_tab_stop(), i == 0) << i;
  fresh.win->keystroke("tab");
  fresh.win->keystroke("tab");
  EXPECT_TRUE(fresh.item(0).is_focused(fresh.window()));
}

TEST(RovingFocus, ModifiedArrowsGoOn) {
  Toolbar bar(0);
  bar.win->keystroke("tab");
  bar.win->keystroke("tab");
  ASSERT_TRUE(bar.item(0).is_focused(bar.window()));
  // Without the modifier this key would move to item 1.
  bar.win->keystroke("alt-right");
  EXPECT_TRUE(bar.item(0).is_focused(bar.window()));
  EXPECT_EQ(bar.active(), 0u);
}

// Focus that reached an item some other way is taken up as the active item by the next pointer
// event over the group, and only written when it differs.
TEST(RovingFocus, APointerOverTheGroupMakesTheFocusedItemActive) {
  Toolbar bar(0);
  std::size_t writes = 0;
  auto watching = bar.t.update([&](fw::App& app) {
    return use::watch(
        bar.group->active, [&](const std::size_t&, fw::App&) { ++writes; }, app);
  });
  bar.win->move_to(bar.win->center_of("bar"));
  EXPECT_EQ(writes, 0u) << "no item holds focus";
  // Focuses the handle directly, past `focus_roving_item`, so the focus is on item 3 while
  // `active` still says 0.
  bar.t.update([&](fw::App&) { bar.item(3).focus(bar.window()); });
  bar.win->move_to(bar.win->center_of("after"));
  EXPECT_EQ(bar.active(), 0u) << "outside the group";
  bar.win->move_to(bar.win->center_of("bar"));
  EXPECT_EQ(bar.active(), 3u);
  bar.win->move_to(bar.win->center_of(fw::ElementId("item", std::int64_t(4))));
  // The pointer is over item 4, but the item with the focus decides, so `active` stays at 3.
  EXPECT_EQ(bar.active(), 3u);
  // Of the two moves over the group with an item focused, only the first found a difference to
  // write.
  EXPECT_EQ(writes, 1u);
}

}  // namespace
}  // namespace vorl::components
