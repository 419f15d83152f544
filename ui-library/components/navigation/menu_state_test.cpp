/*
 * Checks the menu's rules in two ways. The functions that compute item values, slot renderers,
 * keyboard order, content entries, toggles, key targets and active marks run over small trees and
 * tables of cases, whose text names the failing row. The hover, press and delay behavior runs
 * through a rig that calls the real handlers on one state entity and moves a virtual clock, so a
 * delay can be tested to the millisecond. The rig's outcomes show in the state's effective open
 * list, in the lists `on_change` received and in the number of state notifications.
 */
#include "ui-library/components/navigation/menu_state.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/window/testing/test_window.h"
#include "ui-library/components/navigation/menu_item_pieces.h"
#include "ui-library/components/navigation/menu_keyboard.h"
#include "ui-library/components/navigation/navigation_menu.h"
#include "ui-library/components/navigation/testing/nav_window.h"

namespace vorl::components {
namespace {

using namespace std::chrono_literals;

// An own value wins over everything. Without one, a top-level item gets "item-" and its index,
// prefixed by its group only when there is more than one group, and a nested item appends its
// index to the parent's value. A child ignores the group arguments because the prefix already sits
// in the parent: index 4 in group 0 of 3 gives "group-0-item-4", and its first child
// "group-0-item-4-0".
TEST(NavItemValue, GeneratedFromThePlaceAndNestedUnderTheParent) {
  struct Case {
    std::string own;
    std::size_t index;
    std::string parent;
    std::size_t depth, group, groups;
    std::string want;
  };
  const Case cases[] = {
      {"", 2, "", 0, 0, 1, "item-2"},
      {"", 2, "", 0, 1, 2, "group-1-item-2"},
      {"", 4, "", 0, 0, 3, "group-0-item-4"},
      {"", 0, "item-1", 1, 0, 1, "item-1-0"},
      {"", 2, "item-1-0", 2, 0, 1, "item-1-0-2"},
      {"", 0, "group-0-item-4", 1, 0, 3, "group-0-item-4-0"},
      {"places", 3, "item-0", 1, 0, 1, "places"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nav_item_value(c.own, c.index, c.parent, c.depth, c.group, c.groups), c.want)
        << c.want;
  }
  // Two parents' first children no longer share a value (they would open and focus together).
  EXPECT_NE(nav_item_value("", 0, "item-0", 1, 0, 1), nav_item_value("", 0, "item-1", 1, 0, 1));
}

// A renderer is found only under the item's own slot name (or none): no fallback either way.
TEST(NavSlotRenderer, OnlyTheExactSlotNameFindsARenderer) {
  // One shared renderer serves both maps, so the expectations compare pointers: a hit must return
  // this very object and a miss a null pointer.
  const auto renderer = std::make_shared<const NavSlotRenderFn>(
      [](const NavItemSlotProps&, fw::Window&, fw::App&) { return fw::AnyElement(fw::div()); });
  NavSlots unnamed{{{std::nullopt, NavSlotPart::Leading}, renderer}};
  NavSlots named{{{std::string("x"), NavSlotPart::Leading}, renderer}};
  NavigationMenuItem plain, slotted;
  slotted.slot = "x";
  EXPECT_EQ(nav_slot_renderer(unnamed, plain, NavSlotPart::Leading), renderer);
  EXPECT_EQ(nav_slot_renderer(unnamed, slotted, NavSlotPart::Leading), nullptr);
  EXPECT_EQ(nav_slot_renderer(named, slotted, NavSlotPart::Leading), renderer);
  EXPECT_EQ(nav_slot_renderer(named, plain, NavSlotPart::Leading), nullptr);
  // The part belongs to the lookup as well: the right slot name with another part finds nothing.
  EXPECT_EQ(nav_slot_renderer(named, slotted, NavSlotPart::Label), nullptr);
}

// The keyboard list: display order, each item before its children; label rows and disabled
// items are left out with their children; children only under open items of an expanded list.
TEST(NavKeyboardList, OpenChildrenOnlyAndNeitherLabelsNorDisabled) {
  NavigationMenuItem open_parent, disabled_parent, heading, leaf;
  open_parent.children.resize(2);
  open_parent.children[0].children.resize(1);  // item-0-0, expanded below
  disabled_parent.disabled = true;
  disabled_parent.children.resize(1);
  heading.kind = NavItemKind::Label;
  heading.children.resize(1);
  // The items are copied here, so the tree must be complete before this line. Skipped items still
  // use up their index, which is why the leaf after the disabled item and the heading is "item-3".
  const std::vector<NavigationMenuItem> items = {open_parent, disabled_parent, heading, leaf};
  struct Case {
    const char* what;
    bool vertical, collapsed;
    NavValues want;
  };
  const Case cases[] = {
      {"vertical", true, false, {"item-0", "item-0-0", "item-0-0-0", "item-0-1", "item-3"}},
      {"collapsed: top level only", true, true, {"item-0", "item-3"}},
      {"horizontal: top level only", false, false, {"item-0", "item-3"}},
  };
  for (const Case& c : cases) {
    NavValues out;
    // The disabled item-1 and its child are listed as open on purpose: being disabled has to win
    // over being open. In the vertical case item-0 is in the open list and item-0-0 in the
    // expanded one, so the walk goes down both levels before it reaches item-0-1.
    collect_nav_tree_items(items, "", 0, 0, 1, c.vertical, c.collapsed, {"item-0", "item-1"},
                           {"item-0-0", "item-1-0"}, out);
    EXPECT_EQ(out, c.want) << c.what;
  }
}

// A bar's content entries: with `unmount_on_hide` only the item of the content value (none
// without one); else every item with children and every childless item with a Content
// renderer, group by group, each with its index in its own group.
TEST(NavContentEntries, FollowUnmountOnHideAndTheContentSlots) {
  const auto renderer = std::make_shared<const NavSlotRenderFn>(
      [](const NavItemSlotProps&, fw::Window&, fw::App&) { return fw::AnyElement(fw::div()); });
  const NavSlots slots{{{std::string("panel"), NavSlotPart::Content}, renderer},
                       {{std::string("side"), NavSlotPart::Leading}, renderer}};
  // `leading_only` has a renderer but no children, and its renderer is for another part, so it
  // must not count as having content. `panel` has no children either and gets in through its
  // Content renderer alone.
  NavigationMenuItem plain, parent, panel, leading_only;
  parent.children.resize(1);
  panel.slot = "panel";
  leading_only.slot = "side";
  const SharedNavGroups groups = std::make_shared<const std::vector<std::vector<NavigationMenuItem>>>(
      std::vector<std::vector<NavigationMenuItem>>{{plain, parent, leading_only}, {panel, parent}});
  using Entries = std::vector<std::pair<std::string, std::size_t>>;
  struct Case {
    const char* what;
    bool unmount;
    std::optional<std::string> content;
    Entries want;
  };
  // The last row names an item with neither children nor a Content renderer. With unmounting on,
  // the content value alone picks the entry; what the item holds is not asked.
  const Case cases[] = {
      {"kept", false, std::nullopt,
       {{"group-0-item-1", 1}, {"group-1-item-0", 0}, {"group-1-item-1", 1}}},
      {"kept, whatever is open", false, "group-0-item-0",
       {{"group-0-item-1", 1}, {"group-1-item-0", 0}, {"group-1-item-1", 1}}},
      {"unmounted, never open", true, std::nullopt, {}},
      {"unmounted, the content value only", true, "group-1-item-1", {{"group-1-item-1", 1}}},
      {"unmounted, a childless item", true, "group-0-item-0", {{"group-0-item-0", 0}}},
  };
  for (const Case& c : cases) {
    Entries got;
    // The cursor carries the position from one call to the next, so each walk needs a fresh one.
    // The empty result ends the loop.
    NavItemCursor cursor;
    while (auto entry = next_nav_item(groups, cursor, c.unmount, c.content, slots)) {
      got.emplace_back(entry->value, entry->index);
    }
    EXPECT_EQ(got, c.want) << c.what;
  }
}

// In single mode only siblings are dropped, so values of other levels survive: pressing "b" in {x,
// a} with siblings {a, b} first leaves {x} and then gives {x, b}. The sibling list includes the
// pressed value itself, which is how a collapsible level ends up with {x}.
TEST(NavToggledValues, MultipleAndSingleMode) {
  struct Case {
    const char* what;
    NavValues list;
    std::string value;
    NavValues siblings;
    bool multiple, collapsible;
    NavValues want;
  };
  const Case cases[] = {
      {"multiple removes", {"a", "b"}, "a", {}, true, true, {"b"}},
      {"multiple appends", {"a", "b"}, "c", {}, true, true, {"a", "b", "c"}},
      {"multiple drops every copy", {"a", "b", "a"}, "a", {}, true, true, {"b"}},
      {"single replaces the level", {"x", "a"}, "b", {"a", "b"}, false, true, {"x", "b"}},
      {"single collapsible closes", {"x", "b"}, "b", {"a", "b"}, false, true, {"x"}},
      {"single not collapsible stays", {"x", "b"}, "b", {"a", "b"}, false, false, {"x", "b"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(toggled_values(c.list, c.value, c.siblings, c.multiple, c.collapsible), c.want)
        << c.what;
  }
}

TEST(NavKeyTargetIndex, NoWrapAndNothingOnAnEmptyList) {
  struct Case {
    std::size_t n;
    std::optional<std::size_t> current;
    const char* command;
    bool handled;
    std::size_t index;
  };
  // With nothing focused, "next" starts at the first entry and "previous" at the last. At either
  // end the index stays put yet the key still counts as handled. An unknown command or an empty
  // list is not handled, and the index in those rows is filler that the loop doesn't compare.
  const Case cases[] = {
      {3, 2, "next", true, 2},
      {3, 0, "previous", true, 0},
      {3, std::nullopt, "previous", true, 2},
      {3, std::nullopt, "next", true, 0},
      {3, 1, "home", true, 0},
      {3, 1, "end", true, 2},
      {3, 1, "next", true, 2},
      {3, 1, "tab", false, 0},
      {0, std::nullopt, "next", false, 0},
      {0, std::nullopt, "home", false, 0},
  };
  for (const Case& c : cases) {
    const NavKeyTarget t = nav_key_target_index(c.n, c.current, c.command);
    EXPECT_EQ(t.handled, c.handled) << c.n << " " << c.command;
    if (c.handled) {
      EXPECT_EQ(t.index, c.index) << c.n << " " << c.command;
    }
  }
}

TEST(NavActiveMarks, TheRouterDecidesUnlessFixedAndTheChainFollowsActiveValue) {
  struct Case {
    const char* what;
    std::string location;
    std::string link;
    bool exact, fixed, caller_active;
    bool with_navigator;
    bool want;
  };
  // The caller's flag is set against the expected result in the last two rows: a fixed item stays
  // inactive although its link matches the location, and without a navigator an item that came in
  // active is switched off.
  const Case cases[] = {
      {"prefix match", "/library/x", "/library", false, false, false, true, true},
      {"not a path prefix", "/libraryx", "/library", false, false, false, true, false},
      {"exact refuses a child", "/library/x", "/library", true, false, false, true, false},
      {"root only on root", "/library", "/", false, false, false, true, false},
      {"root on root", "/", "/", false, false, false, true, true},
      {"fixed keeps the caller's flag", "/library", "/library", false, true, false, true, false},
      {"no navigator", "/library", "/library", false, false, true, false, false},
  };
  for (const Case& c : cases) {
    // Each case gets its own app, so a navigator registered by one row can't reach the row that
    // must run without any.
    fw::TestApp t;
    if (c.with_navigator) {
      // Registration comes before the window is made and uses id 0, so the matching rows rely on
      // the test window having that id.
      router::register_link_navigator(router::WindowId{0},
                                      std::make_shared<testing::PathNavigator>(c.location),
                                      std::vector<router::WindowId>{router::WindowId{0}}, t.app());
    }
    fw::testing::TestWindow win(t, {100, 100},
                                [](fw::Window&, fw::App&) { return fw::AnyElement(fw::div()); });
    std::vector<NavigationMenuItem> items(1);
    items[0].to = testing::nav_to(c.link);
    items[0].exact = c.exact;
    items[0].active_fixed = c.fixed;
    items[0].active = c.caller_active;
    t.update([&](fw::App& a) { mark_active_nav_items(items, win.window(), a); });
    EXPECT_EQ(items[0].active, c.want) << c.what;
  }

  // `active_value` naming a grandchild marks the chain; a child without a value never matches.
  NavigationMenuItem top;
  // Only the grandchild has an own value. The other items are known by the generated value passed
  // as the last argument, while the chain check looks for "deep" below the item.
  top.children.resize(2);
  top.children[1].children.resize(1);
  top.children[1].children[0].value = "deep";
  fw::TestApp t;
  auto state =
      t.app().new_entity<NavMenuState>([](fw::Context<NavMenuState>&) { return NavMenuState{}; });
  NavMenuContext ctx("nav", NavMenuHandle{state, nullptr, nullptr, false});
  ctx.active_value = "deep";
  EXPECT_TRUE(nav_item_is_active(ctx, top, "item-0"));
  EXPECT_TRUE(nav_item_is_active(ctx, top.children[1], "item-0-1"));
  EXPECT_TRUE(nav_item_is_active(ctx, top.children[1].children[0], "deep"));
  EXPECT_FALSE(nav_item_is_active(ctx, top.children[0], "item-0-0"));
  // Now the first child's generated value is the active one. The second child must stay inactive,
  // since neither its value "item-0-1" nor its child's "deep" equals it.
  ctx.active_value = "item-0-0";
  EXPECT_FALSE(nav_item_is_active(ctx, top.children[1], "item-0-1"));
}

// A menu's state on the virtual clock, driven through its handlers as the trigger and viewport
// elements drive it; counts notifications and records what `on_change` was told.
struct NavStateRig {
  // Member order matters: the app is declared first and so destroyed last, after the window, state
  // and subscription made from it. The callbacks below capture `this`, so a rig must stay where it
  // was built.
  fw::TestApp t;
  // Optional so that a test can destroy the window while a delay is still running.
  std::optional<fw::testing::TestWindow> win{
      std::in_place, t, fw::Size{100, 100},
      [](fw::Window&, fw::App&) { return fw::AnyElement(fw::div()); }};
  fw::Entity<NavMenuState> state =
      t.app().new_entity<NavMenuState>([](fw::Context<NavMenuState>&) { return NavMenuState{}; });
  std::vector<NavValues> changes;
  int notifications = 0;
  // Counts only while this subscription lives; assigning an empty one stops it.
  fw::Subscription counting = t.app().observe(
      state, [this](const fw::Entity<NavMenuState>&, fw::App&) { ++notifications; });
  NavMenuHandle handle{
      state, std::make_shared<const NavChangeFn>([this](const NavValues& v, fw::Window&, fw::App&) {
        changes.push_back(v);
      }),
      nullptr, false};
  fw::Duration delay = 300ms;
  bool leave_schedules_close = true;  // false: the menu keeps open on leave

  // The delay and the leave flag are read at each call, so a test may change them between two
  // hovers.
  void hover(const std::string& trigger, bool on) {
    t.update([&](fw::App& a) {
      nav_menu_state_update(handle, trigger, delay, leave_schedules_close, on, win->window(), a);
    });
  }
  void press(const std::string& trigger) {
    t.update([&](fw::App& a) { nav_menu_state_listener(handle, trigger, win->window(), a); });
  }
  // Leaving the viewport schedules the close here whatever `leave_schedules_close` says; that
  // field steers only the triggers.
  void viewport(bool on) {
    t.update([&](fw::App& a) { on_viewport_hover(handle, true, on, win->window(), a); });
  }
  void advance(fw::Duration d) { t.advance_clock(d); }
  fw::App& app() { return t.app(); }
  // The effective list, which a controlled menu changes too, as opposed to the own list in
  // `values`.
  NavValues open() { return state.read(t.app()).open_values; }
};

// "a" is entered at 0 ms and left at 100 ms, when "b" is entered. The clock then stops at 399 ms,
// past the 300 ms at which "a" would have opened and 1 ms short of the full delay for "b".
TEST(NavMenuStateTable, ARestOpensOnlyTheTriggerStillUnderThePointer) {
  NavStateRig r;
  r.hover("a", true);
  r.advance(100ms);
  r.hover("a", false);
  r.hover("b", true);
  r.advance(299ms);
  EXPECT_TRUE(r.changes.empty());
  EXPECT_EQ(r.notifications, 0) << "moving over triggers with nothing opening draws nothing";
  r.advance(1ms);
  EXPECT_EQ(r.changes, std::vector<NavValues>{NavValues{"b"}});
  EXPECT_EQ(r.open(), NavValues{"b"});
}

// Kept open on leave, a left trigger's open delay still runs, but finds the pointer gone.
TEST(NavMenuStateTable, KeptOpenOnLeaveALeftTriggerStillDoesNotOpen) {
  NavStateRig r;
  r.leave_schedules_close = false;
  r.hover("a", true);
  r.advance(100ms);
  r.hover("a", false);
  // The delay of "a" ends 200 ms into this second, so the open task has had its chance to run.
  r.advance(1s);
  EXPECT_TRUE(r.changes.empty());
  EXPECT_EQ(r.open(), NavValues{});
}

TEST(NavMenuStateTable, WithAnItemOpenTheNextTriggerOpensAtOnce) {
  NavStateRig r;
  r.delay = 0ms;
  r.hover("a", true);
  EXPECT_EQ(r.changes.back(), NavValues{"a"}) << "no delay opens at once";
  r.hover("a", false);
  r.hover("b", true);
  EXPECT_EQ(r.changes.back(), NavValues{"b"});
  r.advance(500ms);  // the close that leaving a started was cancelled by entering b
  EXPECT_EQ(r.open(), NavValues{"b"});
  // Exactly two reports, {a} and {b}: a close in between would have added an empty list.
  EXPECT_EQ(r.changes.size(), 2u);
}

TEST(NavMenuStateTable, APressClosesAndTheRestingPointerDoesNotReopen) {
  NavStateRig r;
  r.press("a");
  EXPECT_EQ(r.changes.back(), NavValues{"a"});
  r.hover("a", true);
  r.press("a");
  EXPECT_EQ(r.changes.back(), NavValues{});
  // The press marked "a" as closed by click, so a repeated enter without a leave must not start a
  // new open delay. The second that follows is well past the 300 ms.
  r.hover("a", true);  // still over it
  r.advance(1s);
  EXPECT_EQ(r.open(), NavValues{});
  // Leaving and entering again lifts the mark, and the usual delay applies once more.
  r.hover("a", false);
  r.hover("a", true);
  r.advance(300ms);
  EXPECT_EQ(r.open(), NavValues{"a"});
}

// The close delay is 150 ms. Coming back after 100 ms has to cancel it, so the next 300 ms pass
// with "a" still open. Entering the viewport cancels it the same way, and leaving the viewport
// starts a full new delay that ends exactly at 150 ms.
TEST(NavMenuStateTable, ComingBackOrIntoTheViewportKeepsItOpen) {
  NavStateRig r;
  r.press("a");
  r.hover("a", false);
  r.advance(100ms);
  r.hover("a", true);
  r.advance(300ms);
  EXPECT_EQ(r.open(), NavValues{"a"}) << "back within 150 ms";

  r.hover("a", false);
  r.viewport(true);
  r.advance(300ms);
  EXPECT_EQ(r.open(), NavValues{"a"}) << "the viewport cancelled the close";
  r.viewport(false);
  r.advance(150ms);
  EXPECT_EQ(r.open(), NavValues{});
  EXPECT_EQ(r.changes.back(), NavValues{});

  // Counting the reports is needed here, since the last one is already an empty list and a further
  // one would look the same.
  const std::size_t before = r.changes.size();
  r.hover("b", true);
  r.hover("b", false);
  r.advance(1s);
  EXPECT_EQ(r.changes.size(), before) << "a close with nothing open reports nothing";
}

TEST(NavMenuStateTable, EqualListsAreReportedAndAControlledListStaysTheOwners) {
  NavStateRig r;
  // Unlike the delayed close, a direct close reports even when nothing was open. In a horizontal
  // menu an item's close ends in the same place, so "a" need not be open and the second report is
  // empty too.
  r.t.update([&](fw::App& a) {
    close_nav_menu(r.handle, r.win->window(), a);
    nav_menu_emit_value(r.handle, "a", true, r.win->window(), a);
  });
  EXPECT_EQ(r.changes, (std::vector<NavValues>{NavValues{}, NavValues{}}));

  // For a controlled menu the press updates the effective list and leaves the own list as it was.
  r.handle.controlled = true;
  r.press("a");
  EXPECT_EQ(r.open(), NavValues{"a"});
  EXPECT_TRUE(r.state.read(r.app()).values.empty()) << "the own list never changes";
}

TEST(NavMenuStateTable, DelayTasksHoldTheStateWeaklyAndEndQuietlyWithTheirWindow) {
  {
    NavStateRig r;
    r.hover("a", true);
    // The open delay is already running for the first state. The handle, the observer and the
    // rig's own entity are then released in turn; a leftover strong holder would keep that state
    // alive and defeat the check.
    r.handle.state = r.t.app().new_entity<NavMenuState>(
        [](fw::Context<NavMenuState>&) { return NavMenuState{}; });
    r.counting = {};
    r.state = r.handle.state;  // the first state is gone: the task finds nothing
    r.advance(400ms);
    EXPECT_TRUE(r.changes.empty());
  }
  {
    NavStateRig r;
    r.hover("a", true);
    // The app and the state outlive the window, so the open list can still be read after the 400
    // ms, which cover the 300 ms delay.
    r.win.reset();  // "window not found" is dropped
    r.advance(400ms);
    EXPECT_TRUE(r.changes.empty());
    EXPECT_EQ(r.open(), NavValues{});
  }
}

// Three bounds meet two values, so the third is ignored. Both inserts happen in one update and
// count as one notification, and storing the same bounds again adds none.
TEST(NavMenuStateOps, BoundsNotifyOnlyOnAChange) {
  NavStateRig r;
  const std::vector<NavBounds> three = {{{0, 0}, {10, 10}}, {{10, 0}, {10, 10}}, {{20, 0}, {5, 5}}};
  const std::vector<std::string> two = {"a", "b"};
  auto store = [&](const std::vector<NavBounds>& b) {
    r.t.update([&](fw::App& a) { store_trigger_bounds(r.state, b, two, a); });
  };
  store(three);
  EXPECT_EQ(r.state.read(r.app()).trigger_bounds.size(), 2u);
  const int after_first = r.notifications;
  EXPECT_EQ(after_first, 1);
  store(three);
  EXPECT_EQ(r.notifications, after_first);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // One bound pairs with "a" only and leaves the entry of "b" alone. The first call replaces real
  // numbers; the second stores the same NaN again and still notifies, hence two more.
  store({{{nan, 0}, {1, 1}}});
  store({{{nan, 0}, {1, 1}}});
  EXPECT_EQ(r.notifications, after_first + 2) << "a NaN never compares equal";

  fw::FocusHandle once, again;
  // The second request for a key must find the handle stored by the first, not make another.
  r.t.update([&](fw::App& a) {
    once = focus_handle_for(r.state, "k", a);
    again = focus_handle_for(r.state, "k", a);
  });
  EXPECT_EQ(once, again);
}

}  // namespace
}  // namespace vorl::components
