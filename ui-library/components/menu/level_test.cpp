/*
 * Drives a menu level in a test window with key presses, pointer moves, clicks and typed text,
 * then checks what was drawn, highlighted, called or let through. LevelFixture builds a new
 * MenuShared and MenuLevel on each render from its own fields and the test's `adjust` hook, while
 * the level's interaction state carries over between renders. A test that changes those fields
 * calls refresh before it relies on them. Highlights are observed from the render itself, through
 * a slot that writes into the fixture.
 */
#include "ui-library/components/menu/level.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui-library/components/action/catalog.h"
#include "ui-library/components/focus.h"
#include "ui-library/components/input/view.h"
#include "ui-library/components/overlay/overlay_testing.h"
#include "ui-library/router/links.h"

namespace vorl::components {
namespace {

using namespace std::chrono_literals;
using overlay_testing::abs_box;
using overlay_testing::full_root;
using overlay_testing::Harness;
using fw::accessibility::Role;

const fw::ElementId kMenu("menu");

// The index is the owner row's flat position, so bob's sub-level is `sub_of(5)`.
fw::ElementId sub_of(std::size_t index) { return format_element_id(kMenu, "sub", index); }

// Positions count the rows as drawn, labels and separators included, and run on from one group to
// the next. They start again at 0 in each level, so an item id alone does not tell which level a
// row belongs to.
fw::ElementId item_id(std::size_t i) { return fw::ElementId("menu-item", static_cast<std::int64_t>(i)); }

// 0 label, 1 apple, 2 banana (disabled), 3 separator, 4 blueberry, 5 bob (children),
// 6 cherry (checkbox, ctrl k) | 7 berry, 8 bobcat.
std::vector<MenuGroup> fruit_groups() {
  MenuItem banana = menu_item("banana", "banana");
  banana.disabled = true;
  MenuItem bob = menu_item("bob", "bob");
  bob.children = {{menu_item("child one", "c1"), menu_item("child two", "c2")}};
  MenuItem cherry = menu_checkbox_item("cherry", false, "cherry");
  cherry.kbds = {"ctrl", "k"};
  cherry.description = "red";
  // With banana disabled, the selectable items on b are 4, 5, 7 and 8, and "bob" is also the
  // beginning of "bobcat"; the type-ahead expectations rest on both.
  return {{menu_label("Fruits"), menu_item("apple", "apple"), banana, menu_separator(),
           menu_item("blueberry", "blueberry"), bob, cherry},
          {menu_item("berry", "berry"), menu_item("bobcat", "bobcat")}};
}

// One menu level in a test window, its highlight seen through a leading slot that records each
// row's highlighted flag by value.
struct LevelFixture {
  Harness h;
  fw::FocusHandle focus;
  std::vector<MenuGroup> groups = fruit_groups();
  // Keyed by item value, so a walk over it goes in the order of the values' text and items with
  // equal values would share one entry. The items here have distinct values.
  std::map<std::string, bool> lit;
  std::vector<std::string> log;
  int closes = 0;
  // Counts key events that bubbled up to the root element because nothing below consumed them.
  int keys_at_root = 0;
  int enters_at_root = 0;
  fw::Point at{20, 20};
  bool show = true;  // off: the level is not drawn, so that turning it on draws it afresh
  // Called on every render, after the defaults are set, so it can override any of them.
  std::function<void(MenuLevel&, MenuShared&)> adjust = [](MenuLevel&, MenuShared&) {};

  explicit LevelFixture(fw::Size size = {1280, 800}) : h(size) {
    h.t.update([](fw::App& app) {
      register_library_actions(app);
      register_focus_bindings(app);
      register_text_input_bindings(app);
    });
    h.window().set_recording_styles(true);
    // The closure captures `this`, so the fixture must not be moved or copied after construction.
    h.set([this](fw::Window&, fw::App&) -> fw::AnyElement {
      // Without this, rows that are no longer drawn would keep their last flag: "c1" would still
      // count as lit after its sub-level had closed.
      lit.clear();
      auto shared = std::make_shared<MenuShared>();
      // Closing is only counted; the level stays drawn, so a test can go on using it after an item
      // or Escape has closed the menu.
      shared->close_menu = [this](fw::Window&, fw::App&) { ++closes; };
      shared->on_select = [this](const std::string& v, fw::Window&, fw::App&) {
        log.push_back("menu:" + v);
      };
      // Slots belong to the shared part of the menu, so the rows of sub-levels report here as
      // well.
      shared->slots.push_back(MenuSlot{
          std::nullopt, MenuItemPart::Leading,
          [this](const MenuItem& item, const MenuItemContext& c, fw::Window&, fw::App&) {
            lit[item.value] = c.highlighted;
            return fw::AnyElement(fw::div());
          }});
      MenuLevel level(kMenu);
      level.groups = groups;
      level.focus_handle = focus;
      level.label = "Actions";
      // The hook gets this render's level, whose groups are a copy: edits to them leave the
      // fixture's `groups` as they were and are made anew on each render.
      adjust(level, *shared);
      level.shared = shared;
      fw::Div root =
          full_root()
              .on_key_down(
                  [this](const fw::KeyDownEvent&, fw::Window&, fw::App&) { ++keys_at_root; })
              // Where an enclosing form would take a field's Enter.
              .on_action("vorl_text_input::Enter",
                         [this](const fw::Action&, fw::Window&, fw::App&) { ++enters_at_root; });
      fw::Div place = abs_box("place", at.x, at.y, 240, 700);
      // While this is off the level's state is dropped with it, so the next drawing starts with no
      // highlight, open sub-level or term.
      if (show) place.child(fw::AnyElement(std::move(level)));
      root.child(std::move(place));
      return root;
    });
  }

  // The highlighted values, in row order as last drawn.
  std::vector<std::string> highlighted() {
    std::vector<std::string> out;
    for (const auto& [value, on] : lit) {
      if (on) out.push_back(value);
    }
    return out;
  }
  // Only the first lit value; where a sub-level may be lit along with its owner, the tests compare
  // the whole list from `highlighted`.
  std::string highlight() {
    auto h = highlighted();
    return h.empty() ? "" : h.front();
  }
  void focus_menu() {
    focus.focus(h.window());
    h.win->draw();
  }
  // Whether a key went past the menu.
  bool passes(std::string_view key) {
    // The key is really sent, so a call both performs its action and reports whether it got
    // through.
    const int before = keys_at_root;
    h.win->keystroke(key);
    return keys_at_root > before;
  }
  // The row `id` drawn by the level `level` (not by a level inside it).
  std::optional<fw::Bounds> row(const fw::ElementId& level, const fw::ElementId& id) {
    for (const auto& [gid, b] : h.window().drawn_elements()) {
      if (gid.path.empty() || !(gid.path.back() == id)) continue;
      std::optional<fw::ElementId> owner;
      // The last match along the path wins, which is the innermost level around the row. For a row
      // of bob's sub-level the path passes the menu first and then the element whose last part
      // begins with "sub-", and that one becomes the owner.
      for (const fw::ElementId& e : gid.path) {
        const std::string text = fw::to_string(e);
        const std::size_t slash = text.rfind('/');
        if (e == kMenu || (slash != std::string::npos && text.compare(slash + 1, 4, "sub-") == 0)) {
          owner = e;
        }
      }
      if (owner && *owner == level) return b;
    }
    return std::nullopt;
  }
  fw::Point row_centre(const fw::ElementId& level, std::size_t i) {
    auto b = row(level, item_id(i));
    // A missing row fails the test but does not stop it; the caller then gets the point (0, 0).
    EXPECT_TRUE(b) << i;
    return b ? fw::Point{b->origin.x + b->size.width / 2, b->origin.y + b->size.height / 2}
             : fw::Point{};
  }
  bool sub_open(std::size_t i) { return h.win->find(sub_of(i)).has_value(); }
};

TEST(MenuLevelKeys, TheKeyTableInBothDirections) {
  // The table is the same in both directions except that the arrows which open and close a
  // sub-level trade places.
  for (const bool rtl : {false, true}) {
    SCOPED_TRACE(rtl ? "rtl" : "ltr");
    LevelFixture f;
    if (rtl) f.h.window().set_layout_direction(fw::layout::Direction::Rtl);
    const char* open_key = rtl ? "left" : "right";
    const char* close_key = rtl ? "right" : "left";
    f.focus_menu();
    EXPECT_FALSE(f.passes("up"));
    EXPECT_EQ(f.highlight(), "bobcat");  // nothing highlighted: Up takes the last
    f.h.win->keystroke("home");
    EXPECT_EQ(f.highlight(), "apple");
    f.h.win->keystroke("down");  // banana is disabled, the separator skipped
    EXPECT_EQ(f.highlight(), "blueberry");
    f.h.win->keystroke("pagedown");
    EXPECT_EQ(f.highlight(), "bobcat");
    f.h.win->keystroke("down");  // no wrap
    EXPECT_EQ(f.highlight(), "bobcat");
    f.h.win->keystroke("pageup");
    EXPECT_EQ(f.highlight(), "apple");
    f.h.win->keystroke("up");
    EXPECT_EQ(f.highlight(), "apple");
    f.h.win->keystroke("end");
    EXPECT_EQ(f.highlight(), "bobcat");

    // Into the sub-level and back.
    f.h.win->keystroke("up");
    f.h.win->keystroke("up");
    f.h.win->keystroke("up");
    // From bobcat at 8 the three Ups went to 7, 6 and 5.
    ASSERT_EQ(f.highlight(), "bob");
    EXPECT_FALSE(f.passes(open_key));
    ASSERT_TRUE(f.sub_open(5));
    // Opened by key, the sub-level starts on its first item while bob stays lit in the parent.
    EXPECT_EQ(f.highlighted(), (std::vector<std::string>{"bob", "c1"}));
    f.h.win->keystroke("down");  // the focus is in the sub-level
    EXPECT_EQ(f.highlighted(), (std::vector<std::string>{"bob", "c2"}));
    EXPECT_FALSE(f.passes(close_key));
    EXPECT_FALSE(f.sub_open(5));
    EXPECT_EQ(f.highlighted(), (std::vector<std::string>{"bob"}));
    // Closing the sub-level hands the focus back to the root level, so the next key is handled
    // there.
    EXPECT_TRUE(f.focus.is_focused(f.h.window()));
    // The root level without `on_navigate_out` lets the close key go on.
    EXPECT_TRUE(f.passes(close_key));

    // Tab stays, Escape closes.
    EXPECT_FALSE(f.passes("tab"));
    EXPECT_TRUE(f.focus.is_focused(f.h.window()));
    EXPECT_EQ(f.closes, 0);
    EXPECT_FALSE(f.passes("escape"));
    EXPECT_EQ(f.closes, 1);
  }
}

TEST(MenuLevelKeys, EnterAndSpaceActivateAndAreConsumedWithoutAHighlight) {
  LevelFixture f;
  f.focus_menu();
  EXPECT_FALSE(f.passes("enter"));
  EXPECT_FALSE(f.passes("space"));
  // With nothing highlighted both keys are swallowed, but no callback runs.
  EXPECT_TRUE(f.log.empty());
  f.h.win->keystroke("down");
  f.h.win->keystroke("enter");
  f.h.win->keystroke("space");
  // The fixture leaves the menu drawn after the first close, so Space finds apple still
  // highlighted and activates it again.
  EXPECT_EQ(f.log, (std::vector<std::string>{"menu:apple", "menu:apple"}));
  EXPECT_EQ(f.closes, 2);
}

TEST(MenuLevelKeys, ALevelWithoutSelectableItemsMovesNothing) {
  LevelFixture f;
  MenuItem off = menu_item("off", "off");
  off.disabled = true;
  f.groups = {{menu_label("L"), off}};
  f.h.refresh();
  f.focus_menu();
  // Down and Up find no row to stop at, Home and End clear a highlight that is already empty,
  // Enter has nothing to activate, and "o" would match "off" but skips it as disabled. All six are
  // consumed all the same.
  for (const char* key : {"down", "up", "home", "end", "enter", "o"}) {
    EXPECT_FALSE(f.passes(key)) << key;
    EXPECT_EQ(f.highlight(), "") << key;
  }
}

TEST(MenuLevelKeys, NavigateOutTakesTheArrowsTheLevelLeavesAlone) {
  LevelFixture f;
  std::vector<int> steps;
  f.adjust = [&](MenuLevel&, MenuShared& shared) {
    shared.on_navigate_out = [&](int step, fw::Window&, fw::App&) { steps.push_back(step); };
  };
  f.h.refresh();
  f.focus_menu();
  f.h.win->keystroke("down");  // apple: no children
  EXPECT_FALSE(f.passes("right"));
  EXPECT_FALSE(f.passes("left"));
  // Apple has no children and the root has no parent level to close, so Right reports +1 and Left
  // −1.
  EXPECT_EQ(steps, (std::vector<int>{1, -1}));
  // Two Downs lead from apple at 1 over banana and the separator to 4, then to 5.
  for (int i = 0; i < 2; ++i) f.h.win->keystroke("down");
  ASSERT_EQ(f.highlight(), "bob");
  f.h.win->keystroke("right");  // an item with children opens its level instead
  EXPECT_TRUE(f.sub_open(5));
  f.h.win->keystroke("left");  // the sub-level closes itself
  EXPECT_FALSE(f.sub_open(5));
  // Neither opening nor closing the sub-level added a step.
  EXPECT_EQ(steps, (std::vector<int>{1, -1}));
}

TEST(MenuLevelSearch, AChangeOfAControlledTermClearsTheHighlightToo) {
  LevelFixture f;
  std::string term;
  // The fixture has already drawn the level without a search field. Hiding it for one refresh
  // drops that state, so the level's first render is one with the field, which then takes the
  // focus.
  f.show = false;
  f.h.refresh();
  f.show = true;
  f.adjust = [&](MenuLevel& level, MenuShared& shared) {
    level.search = MenuSearchOptions{};
    // The caller's string is fed back on each render, which makes the term controlled: the level
    // itself stores nothing, and the callback below has to write the change.
    shared.search_term = term;
    shared.on_search_change = [&](const std::string& t, fw::Window&, fw::App&) { term = t; };
  };
  f.h.refresh();
  f.h.win->draw();
  f.h.win->type_text("b");
  f.h.win->draw();
  f.h.win->keystroke("down");
  // Banana contains "b" too and stays in the list, but Down passes over it because it is disabled.
  ASSERT_EQ(f.highlight(), "blueberry");
  f.h.win->type_text("e");
  f.h.win->draw();
  EXPECT_EQ(term, "be");
  // Blueberry also contains "be", so its row is still there; the highlight is gone because the
  // term changed, not because the row was filtered out.
  EXPECT_EQ(f.highlight(), "");
}

TEST(MenuLevelTypeahead, LettersWordsAndTheOneSecondGap) {
  LevelFixture f;
  f.focus_menu();
  f.h.win->keystroke("b");
  // The scan starts at 0, passes over the disabled banana at 2 and stops at 4.
  EXPECT_EQ(f.highlight(), "blueberry");
  f.h.advance(500ms);
  f.h.win->keystroke("b");  // the same letter again: the next item with b
  EXPECT_EQ(f.highlight(), "bob");
  f.h.advance(1s);  // exactly a second: still one word
  f.h.win->keystroke("b");
  // The buffer is now "bbb", which is searched as "b" from index 6 on: cherry does not match,
  // berry at 7 does.
  EXPECT_EQ(f.highlight(), "berry");
  f.h.advance(1001ms);  // a new word, "bo": the first from the current one on
  f.h.win->keystroke("b");
  // The gap has emptied the buffer, so this is a single "b" searched from 8, where bobcat stands.
  EXPECT_EQ(f.highlight(), "bobcat");
  f.h.win->keystroke("o");
  EXPECT_EQ(f.highlight(), "bobcat");  // still matches "bo"
  f.h.advance(2s);
  // From bobcat at 8 this "b" wraps around to blueberry at 4. The "o" makes "bo", searched from 4
  // on, which finds bob at 5; the last "b" makes "bob", searched from 5, and stays there.
  f.h.win->keystroke("b");
  f.h.win->keystroke("o");
  f.h.win->keystroke("b");  // "bob": the current item "bob" keeps it
  EXPECT_EQ(f.highlight(), "bob");
  f.h.win->keystroke("c");
  // "bobc" no longer fits bob, so the scan goes on from 5 to bobcat at 8.
  EXPECT_EQ(f.highlight(), "bobcat");
  // Ctrl held: not type-ahead, and the key goes on.
  f.h.advance(2s);
  EXPECT_TRUE(f.passes("ctrl-a"));
  EXPECT_EQ(f.highlight(), "bobcat");
}

TEST(MenuLevelTypeahead, ALevelWithNoItemsConsumesTheLetter) {
  LevelFixture f;
  // One group without items, so the scan length is 0 and the key is still reported as taken.
  f.groups = {{}};
  f.h.refresh();
  f.focus_menu();
  EXPECT_FALSE(f.passes("x"));
  EXPECT_EQ(f.highlight(), "");
}

TEST(MenuLevelActivation, CheckedChangeThenSelectsThenLinkThenClose) {
  LevelFixture f;
  f.h.t.update([&](fw::App& app) {
    // Replaces the opener, so a followed link ends up in the log as one more step of the order
    // under test.
    router::set_url_opener(
        [&](std::string_view url) {
          f.log.push_back("open:" + std::string(url));
          return true;
        },
        app);
  });
  f.adjust = [&](MenuLevel& level, MenuShared& shared) {
    // Second index 6 in the first group, which is also cherry's flat position.
    MenuItem& cherry = level.groups[0][6];
    cherry.on_checked_change = [&](bool v, fw::Window&, fw::App&) {
      f.log.push_back(v ? "checked:true" : "checked:false");
    };
    cherry.on_select = [&](const std::string& v, fw::Window&, fw::App&) {
      f.log.push_back("item:" + v);
    };
    cherry.to = router::link_target_from_text("https://example.org/c");
    // Copied before the member is overwritten and captured by value, so the fixture's close
    // counter still runs after the log entry.
    auto close = shared.close_menu;
    shared.close_menu = [&, close](fw::Window& w, fw::App& a) {
      f.log.push_back("close");
      close(w, a);
    };
    // Berry, the first item of the second group, drawn at flat index 7.
    level.groups[1][0].keep_open = true;
  };
  f.h.refresh();
  f.h.win->click(f.row_centre(kMenu, 6));
  // Cherry is unchecked, so the change callback gets true. The item's own select comes before the
  // menu's, and the link is opened before the menu closes.
  EXPECT_EQ(f.log, (std::vector<std::string>{"checked:true", "item:cherry", "menu:cherry",
                                             "open:https://example.org/c", "close"}));
  f.log.clear();
  f.h.win->click(f.row_centre(kMenu, 7));  // keeps the menu open
  // The missing "close" entry is the point: the select still runs, only the closing is left out.
  EXPECT_EQ(f.log, (std::vector<std::string>{"menu:berry"}));
  // A disabled row has no click.
  f.log.clear();
  f.h.win->click(f.row_centre(kMenu, 2));
  EXPECT_TRUE(f.log.empty());
}

TEST(MenuLevelActivation, AnItemWithChildrenOpensItsLevelHighlightedOnlyFromTheKeyboard) {
  LevelFixture f;
  f.h.win->click(f.row_centre(kMenu, 5));
  ASSERT_TRUE(f.sub_open(5));
  // A click opens the sub-level without a highlight of its own, so only the owner is lit.
  EXPECT_EQ(f.highlighted(), (std::vector<std::string>{"bob"}));
  // Opening a sub-level is not a selection: no select callback runs and the menu is not asked to
  // close.
  EXPECT_TRUE(f.log.empty());
  EXPECT_EQ(f.closes, 0);

  LevelFixture k;
  k.focus_menu();
  for (int i = 0; i < 3; ++i) k.h.win->keystroke("down");
  ASSERT_EQ(k.highlight(), "bob");
  k.h.win->keystroke("enter");
  ASSERT_TRUE(k.sub_open(5));
  // Enter counts as a keyboard opening, so c1 is highlighted and the focus moves in; the next
  // Enter therefore reaches the child.
  EXPECT_EQ(k.highlighted(), (std::vector<std::string>{"bob", "c1"}));
  k.h.win->keystroke("enter");  // activates the child in the sub-level
  // The child's select goes through the same shared callback as the items of the root level.
  EXPECT_EQ(k.log, (std::vector<std::string>{"menu:c1"}));
}

TEST(MenuLevelHover, EnteringLeavingAndSubLevels) {
  LevelFixture f;
  f.h.win->move_to(f.row_centre(kMenu, 1));
  EXPECT_EQ(f.highlight(), "apple");
  f.h.win->move_to(f.row_centre(kMenu, 2));  // disabled: clears
  EXPECT_EQ(f.highlight(), "");
  f.h.win->move_to(f.row_centre(kMenu, 5));
  ASSERT_TRUE(f.sub_open(5));
  EXPECT_EQ(f.highlight(), "bob");
  // Into the sub-level: the owner keeps its highlight.
  f.h.win->move_to(f.row_centre(sub_of(5), 1));
  // Leaving bob's row does not clear it, because its sub-level is the open one.
  EXPECT_EQ(f.highlighted(), (std::vector<std::string>{"bob", "c2"}));
  EXPECT_TRUE(f.sub_open(5));
  // Another row closes the sub-level.
  f.h.win->move_to(f.row_centre(kMenu, 4));
  // Blueberry has no children, so entering it leaves no sub-level open.
  EXPECT_FALSE(f.sub_open(5));
  EXPECT_EQ(f.highlight(), "blueberry");
  // Far outside the 240 px wide box at x = 20. No sub-level is open any more, so leaving the row
  // clears the highlight.
  f.h.win->move_to({900, 700});
  EXPECT_EQ(f.highlight(), "");
}

TEST(MenuLevelSearch, FilterNoMatchAndTheFieldTakesItsKeys) {
  LevelFixture f;
  std::vector<std::string> terms;
  f.show = false;
  f.h.refresh();
  f.show = true;
  f.adjust = [&](MenuLevel& level, MenuShared& shared) {
    level.search = MenuSearchOptions{};
    shared.on_search_change = [&](const std::string& t, fw::Window&, fw::App&) {
      terms.push_back(t);
    };
  };
  f.h.refresh();
  f.h.win->draw();  // the first render's focus move into the field
  // The id the level gives its search field, derived from its own id.
  const fw::ElementId field = format_element_id(kMenu, "filter", 0);
  ASSERT_TRUE(f.h.win->find(field));
  f.h.win->type_text("be");
  // blueberry, berry remain (the label "Fruits" too): Down and Enter from the field.
  f.h.win->keystroke("down");
  EXPECT_EQ(f.highlight(), "blueberry");
  f.h.win->keystroke("down");
  // The filter looks inside the label: "be" is found in the middle of blueberry as well as at the
  // start of berry.
  EXPECT_EQ(f.highlight(), "berry");
  EXPECT_FALSE(f.passes("enter"));
  EXPECT_EQ(f.log, (std::vector<std::string>{"menu:berry"}));
  // A change of the term clears the highlight.
  f.h.win->keystroke("down");
  f.h.win->type_text("r");
  EXPECT_EQ(f.highlight(), "");
  // Enter with nothing highlighted activates nothing and goes no further than the level.
  EXPECT_FALSE(f.passes("enter"));
  // The field's own Enter action is stopped as well as the key event, so an enclosing form would
  // not be submitted.
  EXPECT_EQ(f.enters_at_root, 0);
  EXPECT_EQ(f.log, (std::vector<std::string>{"menu:berry"}));
  // Each typed character is reported once, with the whole term so far; keys that move or activate
  // report nothing.
  ASSERT_EQ(terms, (std::vector<std::string>{"b", "be", "ber"}));
  // Home and Space reach the field.
  f.h.win->keystroke("home");
  f.h.win->keystroke("space");
  // Home put the caret before "ber", so the space lands in front of it. Had the level taken Space
  // as an activation, the term would be unchanged.
  EXPECT_EQ(terms.back(), " ber");
  // No match: the row, the field stays, no viewport.
  f.h.win->type_text("zz");
  // With no row left the scrolling viewport is not drawn at all, while the field stays so that the
  // term can be edited.
  EXPECT_FALSE(f.h.win->find(fw::child_id(kMenu, "viewport")));
  EXPECT_TRUE(f.h.win->find(field));
  bool no_match = false;
  for (const auto& t : f.h.window().accessibility_tree().texts) {
    no_match = no_match || t == "No matching data";
  }
  EXPECT_TRUE(no_match);
}

TEST(MenuLevelSearch, IgnoreFilterAndTheCallersEmptyRenderer) {
  LevelFixture f;
  f.show = false;
  f.h.refresh();
  f.show = true;
  f.adjust = [&](MenuLevel& level, MenuShared& shared) {
    level.search = MenuSearchOptions{};
    level.ignore_filter = true;
    shared.empty = [](const std::string& t, fw::Window&, fw::App&) {
      return fw::AnyElement(fw::div().id("mine").child(fw::AnyElement("none for " + t)));
    };
  };
  f.h.refresh();
  f.h.win->draw();
  f.h.win->type_text("zz");
  // Row 8 is the last item, so its presence shows that "zz" removed nothing.
  EXPECT_TRUE(f.row(kMenu, item_id(8)));
  f.adjust = [&](MenuLevel& level, MenuShared& shared) {
    level.search = MenuSearchOptions{};
    shared.empty = [](const std::string& t, fw::Window&, fw::App&) {
      return fw::AnyElement(fw::div().id("mine").child(fw::AnyElement("none for " + t)));
    };
  };
  // The term is kept in the level's state, so "zz" still applies when the filter is switched on
  // again without any typing.
  f.h.refresh();
  // The caller's element takes the place of the built-in no-match row.
  EXPECT_TRUE(f.h.win->find("mine"));
  EXPECT_FALSE(f.row(kMenu, item_id(8)));
}

TEST(MenuLevelRender, DisabledRowsKeyHintsAndTheAccessibleShortcut) {
  // The two widths lie on either side of 1024, from which the key hints are drawn; the shortcut
  // announced to assistive technology is expected at both.
  for (const float width : {1280.0f, 1023.0f}) {
    LevelFixture f({width, 800});
    auto style = f.h.win->style_of(item_id(2));
    ASSERT_TRUE(style);
    EXPECT_FLOAT_EQ(style->opacity, 0.75f);
    EXPECT_EQ(style->cursor, fw::Cursor::NotAllowed);
    const auto& tree = f.h.window().accessibility_tree();
    const fw::accessibility::Node* cherry = nullptr;
    for (const auto& n : tree.nodes) {
      if (n.name == "cherry") cherry = &n;
    }
    ASSERT_NE(cherry, nullptr);
    EXPECT_EQ(cherry->properties.key_shortcuts, "Ctrl+K");
    bool hint = false;
    // A node's texts are the half-open range from `text_begin` to `text_end` in the tree's common
    // list, so a "Ctrl" elsewhere would not count.
    for (auto i = cherry->text_begin; i < cherry->text_end; ++i) hint = hint || tree.texts[i] == "Ctrl";
    EXPECT_EQ(hint, width >= 1024) << width;
  }
}

TEST(MenuLevelRender, SubLevelsFlipNearTheEdgeAndKeepSixtyFourPixels) {
  LevelFixture f({600, 800});
  // 340 + 240 = 580 leaves 20 px in a window 600 px wide.
  f.at = {340, 20};  // the panel's right edge near 580: no room for the sub-level on the right
  f.h.refresh();
  f.h.win->move_to(f.row_centre(kMenu, 5));
  f.h.win->draw();
  auto owner = f.row(kMenu, item_id(5));
  auto sub = f.h.win->find(sub_of(5));
  ASSERT_TRUE(owner && sub);
  // The sub-level's right edge may pass the row's left edge by less than one pixel.
  EXPECT_LT(sub->origin.x + sub->size.width, owner->origin.x + 1);

  LevelFixture left({1280, 800});
  left.h.win->move_to(left.row_centre(kMenu, 5));
  left.h.win->draw();
  auto o2 = left.row(kMenu, item_id(5));
  auto s2 = left.h.win->find(sub_of(5));
  ASSERT_TRUE(o2 && s2);
  // At x = 20 in a window of 1280 px there is room on the right, so the sub-level lies wholly
  // beyond the row.
  EXPECT_GT(s2->origin.x, o2->origin.x + o2->size.width);

  LevelFixture shortw({1280, 40});
  MenuItem tall = menu_item("tall", "tall");
  tall.children = {{menu_item("a", "a"), menu_item("b", "b"), menu_item("c", "c"),
                    menu_item("d", "d"), menu_item("e", "e")}};
  shortw.groups = {{tall}};
  shortw.at = {20, 0};
  shortw.h.refresh();
  shortw.h.win->click(shortw.row_centre(kMenu, 0));
  shortw.h.win->draw();
  auto s3 = shortw.h.win->find(sub_of(0));
  ASSERT_TRUE(s3);
  // The window is only 40 px high, and the five rows would need more than 64. The panel keeps 64
  // px even though that exceeds the window.
  EXPECT_FLOAT_EQ(s3->size.height, 64);
}

TEST(MenuLevelAccessibility, MenuRowsLabelsAndGroups) {
  LevelFixture f;
  f.h.win->move_to(f.row_centre(kMenu, 5));
  const auto& tree = f.h.window().accessibility_tree();
  std::map<std::string, const fw::accessibility::Node*> by_name;
  int groups = 0;
  std::vector<std::string> menus;
  for (const auto& n : tree.nodes) {
    // Menus are left out because bob's sub-level carries the same name as bob's row and could
    // replace it in the map.
    if (!n.name.empty() && n.role != Role::Menu) by_name[n.name] = &n;
    if (n.role == Role::Menu) menus.push_back(n.name);
    if (n.role == Role::Group) ++groups;
  }
  // A sub-level is named after the item that opened it.
  EXPECT_EQ(menus, (std::vector<std::string>{"Actions", "bob"}));
  EXPECT_EQ(by_name["Fruits"]->role, Role::Label);
  EXPECT_EQ(by_name["apple"]->role, Role::MenuItem);
  EXPECT_TRUE(by_name["banana"]->properties.disabled);
  EXPECT_EQ(by_name["cherry"]->role, Role::MenuItemCheckbox);
  EXPECT_EQ(by_name["cherry"]->properties.checked, fw::accessibility::Toggle::False);
  EXPECT_EQ(by_name["cherry"]->properties.description, "red");
  EXPECT_EQ(by_name["bob"]->properties.expanded, true);
  // An item without children has no expanded state at all, which is different from a collapsed
  // one.
  EXPECT_EQ(by_name["blueberry"]->properties.expanded, std::nullopt);
  EXPECT_EQ(by_name["child one"]->role, Role::MenuItem);
  EXPECT_GE(groups, 3);  // two groups and the sub-level's
}

TEST(MenuLevelSearch, TypingInASubLevelsFieldStaysInTheSubLevel) {
  LevelFixture f;
  // Changed in the fixture's groups rather than through `adjust`, so it holds for each later
  // render.
  f.groups[0][5].child_search = MenuSearchOptions{};
  f.h.refresh();
  f.focus_menu();
  for (int i = 0; i < 3; ++i) f.h.win->keystroke("down");
  ASSERT_EQ(f.highlight(), "bob");
  f.h.win->keystroke("right");
  ASSERT_TRUE(f.sub_open(5));
  // The sub-level's field has the focus: letters filter it and never reach the parent's
  // type-ahead, its Down moves its own highlight.
  f.h.win->type_text("c");  // the parent's type-ahead would take "cherry"
  // The new term cleared the sub-level's own highlight, and bob stays lit as the owner.
  EXPECT_EQ(f.highlighted(), (std::vector<std::string>{"bob"}));
  f.h.win->type_text("hild t");
  f.h.win->keystroke("down");
  EXPECT_EQ(f.highlighted(), (std::vector<std::string>{"bob", "c2"}));
  // "child t" leaves only "child two", which is now drawn as row 0 of the sub-level; Down still
  // found it as c2.
  EXPECT_FALSE(f.row(sub_of(5), item_id(1)));  // "child one" filtered out
}

TEST(MenuLevelRender, TheChevronFollowsTheDirection) {
  for (const bool rtl : {false, true}) {
    LevelFixture f;
    if (rtl) {
      f.h.window().set_layout_direction(fw::layout::Direction::Rtl);
      f.h.refresh();
    }
    // Bob is the only item with children, so exactly one of the two chevrons is drawn.
    EXPECT_EQ(f.h.win->find("i-lucide-chevron-left").has_value(), rtl);
    EXPECT_EQ(f.h.win->find("i-lucide-chevron-right").has_value(), !rtl);
  }
}

TEST(MenuLevelSheet, AnItemWithChildrenShowsTheBackHeaderAndBackReturns) {
  LevelFixture f;
  f.adjust = [](MenuLevel& level, MenuShared&) { level.sheet = true; };
  f.h.refresh();
  const float row_height = f.row(kMenu, item_id(1))->size.height;
  // 44 px in all: a row of 6 + 20 + 6, and the 12 px that a sheet adds.
  EXPECT_FLOAT_EQ(row_height, 6 + 20 + 6 + 12);  // 6 px more at top and bottom
  f.h.win->move_to(f.row_centre(kMenu, 5));
  EXPECT_FALSE(f.sub_open(5));  // hovering opens nothing in a sheet
  // Activation still opens the sub-level in a sheet, where hovering only highlights the row.
  f.h.win->click(f.row_centre(kMenu, 5));
  ASSERT_TRUE(f.sub_open(5));
  const fw::ElementId back = format_element_id(kMenu, "sheet-back", 5);
  ASSERT_TRUE(f.h.win->find(back));
  // The sub-level replaces the rows of its parent instead of floating beside them.
  EXPECT_FALSE(f.row(kMenu, item_id(1)));  // the level's own rows are gone
  bool labelled = false;
  for (const auto& n : f.h.window().accessibility_tree().nodes) {
    labelled = labelled || (n.role == Role::Button && n.name == "Back");
  }
  EXPECT_TRUE(labelled);
  EXPECT_TRUE(f.h.win->find("i-lucide-arrow-left"));
  f.h.win->click(f.h.win->center_of(back));
  EXPECT_FALSE(f.sub_open(5));
  EXPECT_TRUE(f.row(kMenu, item_id(1)));
  // Going back leaves nothing highlighted, not even the item whose sub-level was shown.
  EXPECT_EQ(f.highlight(), "");
}

// A right-to-left window opens sub-levels on the left of their row, and the sheet's Back button
// points right.
TEST(MenuLevelRender, RightToLeftOpensSubLevelsLeftAndTurnsTheBackArrow) {
  LevelFixture f;
  // The panel spans 600 to 840 in a window of 1280 px, so the side is decided by the direction and
  // not by a lack of space.
  f.at = {600, 20};  // room on both sides
  f.h.window().set_layout_direction(fw::layout::Direction::Rtl);
  f.h.refresh();
  f.h.win->move_to(f.row_centre(kMenu, 5));
  f.h.win->draw();
  auto owner = f.row(kMenu, item_id(5));
  auto sub = f.h.win->find(sub_of(5));
  ASSERT_TRUE(owner && sub);
  EXPECT_LT(sub->origin.x + sub->size.width, owner->origin.x + 1);

  LevelFixture sheet;
  sheet.adjust = [](MenuLevel& level, MenuShared&) { level.sheet = true; };
  sheet.h.window().set_layout_direction(fw::layout::Direction::Rtl);
  sheet.h.refresh();
  // A click is needed here, since hovering opens no sub-level in a sheet.
  sheet.h.win->click(sheet.row_centre(kMenu, 5));
  ASSERT_TRUE(sheet.sub_open(5));
  EXPECT_TRUE(sheet.h.win->find("i-lucide-arrow-right"));
  EXPECT_FALSE(sheet.h.win->find("i-lucide-arrow-left"));
}

// A single empty group still draws its container (only its padding), and without a term there is
// no no-match row.
TEST(MenuLevelRender, AnEmptyGroupKeepsItsContainer) {
  LevelFixture f;
  f.groups = {{}};
  f.h.refresh();
  const auto group = f.h.win->find(fw::ElementId("menu-group", 0));
  ASSERT_TRUE(group);
  EXPECT_FLOAT_EQ(group->size.height, 8);
  // Having no items is not the same as having no match: the message needs a term that filtered
  // everything out.
  for (const std::string& t : f.h.window().accessibility_tree().texts) {
    EXPECT_EQ(t.find("No matching data"), std::string::npos) << t;
  }
}

}  // namespace
}  // namespace vorl::components
