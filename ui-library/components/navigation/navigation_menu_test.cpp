/*
 * Drives a NavigationMenu in a simulated window and checks what a user would see and hear: painted
 * primitives, element bounds, accessibility nodes and the order of callbacks. Each test hands
 * NavWindow a function that builds the menu afresh for every render, while opened sections live on
 * between renders in the window. Elements are found through nav_part with a part name and a key,
 * which is mostly the item's value derived from its position. Input, clock steps and draws
 * alternate, because timers and animations move only when the test advances the clock.
 */
#include "ui-library/components/navigation/navigation_menu.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "ui-library/components/navigation/menu_item_pieces.h"
#include "ui-library/components/navigation/menu_state.h"
#include "ui-library/components/navigation/testing/nav_window.h"
#include "ui-library/components/providers.h"
#include "ui-library/router/preload_intent.h"
#include "ui-library/testing/frames.h"

namespace vorl::components {
namespace {

using namespace std::chrono_literals;
using testing::nav_part;
using testing::nav_to;
using testing::NavWindow;
using Log = std::shared_ptr<std::vector<std::string>>;

// Leaves the item's value unset, so the menu derives it from the position: item-0 with a single
// list, group-0-item-0 with several groups, item-0-1 for a child. Tests address rows by these
// derived values, so inserting or reordering items in a test changes its keys. The icon gives
// every such row a leading part, which the collapsed and label-position tests count on.
NavigationMenuItem nav_link(std::string label, std::string path) {
  NavigationMenuItem item;
  item.label = std::move(label);
  item.icon = "i-lucide-book";
  item.to = nav_to(std::move(path));
  return item;
}

// Captures the shared pointer by value, so the log outlives the test's own handle for as long as
// some menu holds the callback. An entry is the tag, a blank and the item's value, as in "menu
// item-1".
NavSelectCallback logging_select(const Log& log, std::string what) {
  return std::make_shared<const NavSelectFn>(
      [log, what](const std::string& v, fw::Window&, fw::App&) { log->push_back(what + " " + v); });
}

// The sidebar's shape: the pages, then the settings link, tooltips on.
NavigationMenu sidebar(const Log& log, bool collapsed = false) {
  // Two groups make the derived values carry a group prefix: Browse is group-0-item-1 and Settings
  // is group-1-item-0. The order here fixes the keys used by every test built on this menu.
  std::vector<NavigationMenuItem> pages = {nav_link("Library", "/library"),
                                           nav_link("Browse", "/browse"),
                                           nav_link("Downloads", "/downloads")};
  // Only Library has a callback of its own. Pressing it logs an "item" entry and a "menu" entry,
  // while pressing any other row logs the "menu" entry alone; the expected logs below differ for
  // that reason.
  pages[0].on_select = logging_select(log, "item");
  // The badge gives Downloads a trailing part, found under its index and label as 2-Downloads. The
  // collapsed tests use it to show that trailing parts disappear.
  pages[2].badge = "3";
  std::vector<NavigationMenuItem> settings = {nav_link("Settings", "/settings")};
  NavigationMenu menu =
      set_navigation_tooltips(NavigationMenu("nav", {})
                                  .with_groups({std::move(pages), std::move(settings)})
                                  .with_orientation(NavMenuOrientation::Vertical)
                                  .with_collapsed(collapsed),
                              true);
  menu.on_select = logging_select(log, "menu");
  return menu;
}

// Matches the whole string, not a part of it; a label cut with an ellipsis is still found by its
// full text, since the cut is recorded in the style. The pointers lead into the window's scene, so
// read them before anything draws again.
std::vector<const fw::PaintText*> painted_texts(const fw::Window& w, const std::string& text) {
  std::vector<const fw::PaintText*> out;
  for (const auto& p : w.scene().primitives) {
    if (const auto* t = std::get_if<fw::PaintText>(&p.kind); t && t->text == text) {
      out.push_back(t);
    }
  }
  return out;
}

TEST(NavigationMenuVertical, SidebarShapeSeparatesGroupsOnceAndMarksTheCurrentPage) {
  Log log = std::make_shared<std::vector<std::string>>();
  // The current path lies below the link's target, not on it: /library/series-7 must still mark
  // the /library row as current, and /browse must stay unmarked.
  NavWindow f([&] { return sidebar(log); }, "/library/series-7");
  // A separator is keyed by the group it follows. Two groups therefore give separator 0 between
  // them and none after the last one.
  EXPECT_TRUE(f.win->find(nav_part("separator", "0")));
  EXPECT_FALSE(f.win->find(nav_part("separator", "1")));

  const auto* library = f.node(nav_part("link", "group-0-item-0"));
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(library->role, fw::accessibility::Role::Link);
  EXPECT_EQ(library->properties.value, "/library");
  EXPECT_TRUE(library->properties.current);
  EXPECT_FALSE(f.node(nav_part("link", "group-0-item-1"))->properties.current);
  const auto& theme = theme::current_resolved_theme(f.app());
  EXPECT_EQ(f.win->style_of(nav_part("link", "group-0-item-0"))->text.color, theme.primary);
  EXPECT_EQ(f.win->style_of(nav_part("link", "group-0-item-1"))->text.color, theme.text_muted);
  const auto* root = f.node("nav");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->role, fw::accessibility::Role::Navigation);
  const auto frames = vorl::testing::frames_until_quiescent(*f.win);
  ASSERT_TRUE(frames.has_value());
  EXPECT_LE(*frames, 2) << "measurements settle";
}

// Fields the caller left unset come from the innermost configuration record as a whole; a
// caller's own setting is never replaced.
TEST(NavMenuDefaultsTable, TheInnermostRecordWinsAndCallerSettingsStay) {
  // One row of the table: the records of two nested provider scopes, the orientation the caller
  // sets, if any, and what the menu must end up with. An empty optional means that the scope or
  // the setting is absent, which differs from a record whose fields are unset.
  struct Case {
    const char* what;
    std::optional<NavMenuDefaults> outer, inner;
    std::optional<NavMenuOrientation> caller_orientation;
    bool want_vertical;
    theme::ColorRole want_color;
  };
  const NavMenuDefaults vertical_success{.color = theme::ColorRole::Success,
                                         .orientation = NavMenuOrientation::Vertical};
  // Leaves the orientation unset on purpose. Inside the vertical, success-coloured outer record
  // the menu must come out Warning and horizontal: the missing orientation falls back to the
  // built-in default and is not looked up in the outer record.
  const NavMenuDefaults warning_only{.color = theme::ColorRole::Warning};
  const Case cases[] = {
      {"no configuration", std::nullopt, std::nullopt, std::nullopt, false,
       theme::ColorRole::Primary},
      {"unset fields follow it", vertical_success, std::nullopt, std::nullopt, true,
       theme::ColorRole::Success},
      {"the caller's orientation stays", vertical_success, std::nullopt,
       NavMenuOrientation::Horizontal, false, theme::ColorRole::Success},
      {"an inner record hides the outer one", vertical_success, warning_only, std::nullopt, false,
       theme::ColorRole::Warning},
  };
  // Without a record the child is returned bare, so that a missing configuration adds no scope at
  // all. The calls nest as scoped(outer, scoped(inner, menu)), which puts the inner record nearest
  // to the menu.
  auto scoped = [](const std::optional<NavMenuDefaults>& d, fw::AnyElement child) {
    if (!d) return child;
    auto entry = std::make_shared<ProviderEntry>();
    entry->defaults.set(*d);
    return with_provider_scope(std::move(entry), nullptr, std::move(child));
  };
  for (const Case& c : cases) {
    NavWindow f(
        [&] {
          // Two groups are needed because the orientation is read off the separator: it is drawn
          // between groups in the vertical form only.
          NavigationMenu menu = NavigationMenu("nav", {}).with_groups(
              {{nav_link("Library", "/library")}, {nav_link("Browse", "/browse")}});
          // The result is dropped and the menu returned afterwards, so this counts on the setter
          // changing the object in place. The rvalue cast only satisfies the way the setters are
          // called.
          if (c.caller_orientation) (void)std::move(menu).with_orientation(*c.caller_orientation);
          return menu;
        },
        "/library", {480, 480},
        [&](fw::AnyElement menu) { return scoped(c.outer, scoped(c.inner, std::move(menu))); });
    EXPECT_EQ(f.win->find(nav_part("separator", "0")).has_value(), c.want_vertical) << c.what;
    const auto& theme = theme::current_resolved_theme(f.app());
    EXPECT_EQ(f.win->style_of(nav_part("link", "group-0-item-0"))->text.color,
              nav_active_color(theme, c.want_color))
        << c.what;
  }
}

// Which items the first frame opens: a vertical menu its start-open items (only the first with
// `multiple` off), a horizontal one nothing; a bar given several open values opens the first.
TEST(NavigationMenuOpening, TheFirstFrameOpensByForm) {
  struct Case {
    const char* what;
    NavMenuOrientation orientation;
    bool multiple;
    std::optional<NavValues> value;
    std::vector<bool> want_open;
  };
  // Item 0 is not marked to start open, items 1 and 2 are. With multiple on, a vertical menu opens
  // both; with it off, only item 1, the first in item order. The last row gives the values as
  // item-2, item-0, item-1 and expects item-2, so there the order of the value list decides, not
  // the order of the items.
  const Case cases[] = {
      {"vertical", NavMenuOrientation::Vertical, true, std::nullopt, {false, true, true}},
      {"vertical single", NavMenuOrientation::Vertical, false, std::nullopt, {false, true, false}},
      {"horizontal", NavMenuOrientation::Horizontal, true, std::nullopt, {false, false, false}},
      {"horizontal with three values",
       NavMenuOrientation::Horizontal,
       true,
       NavValues{"item-2", "item-0", "item-1"},
       {false, false, true}},
  };
  for (const Case& c : cases) {
    NavWindow f(
        [&] {
          std::vector<NavigationMenuItem> items;
          for (int i = 0; i < 3; ++i) {
            NavigationMenuItem item;
            item.label = "Section " + std::to_string(i);
            item.default_open = i > 0;
            item.children = {nav_link("Page", "/p" + std::to_string(i))};
            items.push_back(std::move(item));
          }
          NavigationMenu menu = NavigationMenu("nav", std::move(items))
                                    .with_orientation(c.orientation)
                                    .with_multiple(c.multiple);
          if (c.value) (void)std::move(menu).with_value(*c.value);
          return menu;
        },
        "/", {900, 480});
    for (std::size_t i = 0; i < c.want_open.size(); ++i) {
      const auto* node = f.node(nav_part("link", "item-" + std::to_string(i)));
      ASSERT_NE(node, nullptr) << c.what;
      // Closed sections must report false rather than leave the state out, since an item with
      // children is something that can expand.
      EXPECT_EQ(node->properties.expanded, c.want_open[i]) << c.what << " " << i;
    }
  }
}

TEST(NavigationMenuVertical, AMenuWithoutItemsDrawsItsRootAndAnEmptyList) {
  NavWindow f(
      [] { return NavigationMenu("nav", {}).with_orientation(NavMenuOrientation::Vertical); });
  EXPECT_TRUE(f.node("nav"));
  // The list is looked up under group 0 although no group was given, so an empty menu must still
  // produce that one list.
  ASSERT_TRUE(f.win->find(nav_part("list", "0")));
  EXPECT_FALSE(f.win->find(nav_part("item", "item-0")));
}

// A label row is only an empty list item on a bar; an action item selects and follows its
// target on press but is no link: no accessible target and no preload; a bar item with a target
// and children is a button that opens its content instead, yet still preloads its target.
TEST(NavigationMenuHorizontal, LabelActionAndTriggerItemsOnABar) {
  Log log = std::make_shared<std::vector<std::string>>();
  NavWindow f([&] {
    // The label row takes position 0 although it cannot be pressed. The action is therefore item-1
    // and the section item-2; label rows count when values are derived.
    NavigationMenuItem heading;
    heading.label = "Places";
    heading.kind = NavItemKind::Label;
    NavigationMenuItem action = nav_link("Open", "/open");
    action.kind = NavItemKind::Action;
    NavigationMenuItem sources = nav_link("Sources", "/sources");
    sources.children = {nav_link("Online", "/sources/online")};
    NavigationMenu menu = NavigationMenu("nav", {heading, action, sources});
    menu.on_select = logging_select(log, "menu");
    return menu;
  });
  // The navigator writes into the same log as the select callback, which puts selections and
  // navigations in one sequence and makes their order checkable. The refresh below renders the
  // menu again after preloading was switched on, as the first frame was built without it.
  f.navigator->log = log;
  f.navigator->preloads = true;
  f.win->refresh();
  EXPECT_TRUE(f.win->find(nav_part("item", "item-0")));
  EXPECT_FALSE(f.win->find(nav_part("link", "item-0"))) << "a label row has no link";

  const auto* action = f.node(nav_part("link", "item-1"));
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->role, fw::accessibility::Role::Link);
  EXPECT_EQ(action->properties.value, std::nullopt);
  f.win->move_to(f.win->center_of(nav_part("link", "item-1")));
  // Waits twice the intent delay, so an empty log means that no preload was scheduled, not that it
  // was still pending.
  f.win->advance_clock(router::kIntentDelay * 2);
  EXPECT_TRUE(log->empty()) << "no preload for an action";
  f.win->click(f.win->center_of(nav_part("link", "item-1")));
  EXPECT_EQ(*log, (std::vector<std::string>{"menu item-1", "follow /open"}));

  // Starts the section's check from an empty log, so the single preload entry at the end can only
  // come from hovering the section. No click follows: resting the pointer must neither select nor
  // navigate.
  log->clear();
  const auto* trigger = f.node(nav_part("link", "item-2"));
  ASSERT_NE(trigger, nullptr);
  EXPECT_EQ(trigger->role, fw::accessibility::Role::Button);
  EXPECT_EQ(trigger->properties.value, std::nullopt);
  f.win->move_to(f.win->center_of(nav_part("link", "item-2")));
  f.win->advance_clock(router::kIntentDelay * 2);
  EXPECT_EQ(*log, std::vector<std::string>{"preload /sources"});
}

// The active link's mark by variant and highlight: a full background (pill without highlight),
// nothing (link), or only a 1 px bar in the highlight colour under a bar item; other items carry
// the bar transparent, and the vertical form's top-level items never have one.
TEST(NavigationMenuHorizontal, TheActiveLinkIsMarkedByBackgroundOrBarByVariantAndHighlight) {
  struct Case {
    NavMenuOrientation orientation;
    NavMenuVariant variant;
    bool highlight;
    bool background, bar;
  };
  // Highlight replaces the pill's background with the bar, and gives the link variant, otherwise
  // unmarked, the same bar. The vertical row has highlight on and still expects neither mark,
  // because its items are at the top level.
  const Case cases[] = {
      {NavMenuOrientation::Horizontal, NavMenuVariant::Pill, false, true, false},
      {NavMenuOrientation::Horizontal, NavMenuVariant::Link, false, false, false},
      {NavMenuOrientation::Horizontal, NavMenuVariant::Pill, true, false, true},
      {NavMenuOrientation::Horizontal, NavMenuVariant::Link, true, false, true},
      {NavMenuOrientation::Vertical, NavMenuVariant::Pill, true, false, false},
  };
  for (const Case& c : cases) {
    NavWindow f(
        [&c] {
          return NavigationMenu("nav",
                                {nav_link("Library", "/library"), nav_link("Browse", "/browse")})
              .with_orientation(c.orientation)
              .with_variant(c.variant)
              .with_highlight(c.highlight)
              .with_highlight_color(theme::ColorRole::Success);
        },
        "/library");
    const auto& theme = theme::current_resolved_theme(f.app());
    const fw::Bounds link = *f.win->find(nav_part("link", "item-0"));
    const fw::Bounds other = *f.win->find(nav_part("link", "item-1"));
    bool background = false, bar = false, other_marked = false;
    for (const auto& p : f.window().scene().primitives) {
      const auto* q = std::get_if<fw::PaintQuad>(&p.kind);
      // Quads without a fill, with a fill that is not a solid colour or with zero alpha are passed
      // over. That is how the transparent bar under an idle item stays out of the count, although
      // it is part of the scene.
      if (!q || !q->background) continue;
      const auto* solid = std::get_if<fw::Hsla>(&*q->background);
      if (!solid || solid->a == 0) continue;
      const fw::Bounds& b = q->bounds;
      const bool in_link = b.origin.x >= link.origin.x && b.right() <= link.right();
      // The height test tells a full background from a thin line: in a 32 px link a quad must be
      // at least 30 px high to count, so a 1 px bar never does.
      if (in_link && *solid == theme.surface_raised && b.size.height >= link.size.height - 2) {
        background = true;
      }
      // The highlight colour is set to Success, unlike the primary colour of the active text, so a
      // bar is recognised by colour alone, wherever it is drawn. Its place is checked only on a
      // horizontal menu.
      if (*solid == theme.success) {
        bar = true;
        if (c.orientation == NavMenuOrientation::Horizontal) {
          // The bar is inset by 10 px on both sides and ends 8 px below the link. Under a link 100
          // px wide starting at x = 50 it runs from 60 to 140.
          EXPECT_FLOAT_EQ(b.origin.x, link.origin.x + 10);
          EXPECT_FLOAT_EQ(b.size.width, link.size.width - 20);
          EXPECT_FLOAT_EQ(b.size.height, 1);
          EXPECT_FLOAT_EQ(b.bottom(), link.bottom() + 8);
        }
      }
      // Extends the idle link's area by the same 8 px below it, so a visible bar there would be
      // caught as well as a background.
      other_marked |= b.origin.x >= other.origin.x && b.right() <= other.right() &&
                      b.origin.y >= other.origin.y && b.bottom() <= other.bottom() + 8;
    }
    const std::string name = std::to_string(static_cast<int>(c.orientation)) +
                             std::to_string(static_cast<int>(c.variant)) + (c.highlight ? "h" : "");
    EXPECT_EQ(background, c.background) << name;
    EXPECT_EQ(bar, c.bar) << name;
    EXPECT_FALSE(other_marked) << name << ": an idle item shows no mark";
  }
}

TEST(NavigationMenuVertical, HoverLookFollowsThePointerAndEachChangeRendersOnce) {
  Log log = std::make_shared<std::vector<std::string>>();
  int renders = 0;
  NavWindow f(
      [&] {
        // Counts calls of the build function, which stand for renders of the menu. The counter and
        // the log are declared before the window because the function refers to them and must not
        // outlive them.
        ++renders;
        return sidebar(log);
      },
      "/library");
  // Draws once more before taking the baseline, so that a render left over from start-up is not
  // charged to the first pointer move.
  f.win->draw();
  const int first = renders;
  const auto& theme = theme::current_resolved_theme(f.app());
  const fw::ElementId browse = nav_part("link", "group-0-item-1");
  const fw::Bounds link = *f.win->find(browse);
  // The hover fill is the raised surface at half its own alpha, which also sets it apart from the
  // active link's background in the full colour.
  const fw::Hsla raised = fw::with_alpha(theme.surface_raised, theme.surface_raised.a * 0.5f);
  auto lit = [&] {
    for (const auto& p : f.window().scene().primitives) {
      const auto* q = std::get_if<fw::PaintQuad>(&p.kind);
      if (q && q->background == fw::Fill(raised) && link.contains(q->bounds.center())) return true;
    }
    return false;
  };
  // Reads the colour from the scene, so it reflects the last frame drawn; each move below is
  // followed by a draw for that reason. If the label were not painted, at(0) would throw instead
  // of reading past the end.
  auto text_color = [&] { return painted_texts(f.window(), "Browse").at(0)->style.color; };
  EXPECT_FALSE(lit());
  EXPECT_EQ(text_color(), theme.text_muted);

  f.win->move_to(f.win->center_of(browse));
  f.win->draw();
  EXPECT_EQ(renders, first + 1) << "the hovered link changed";
  EXPECT_TRUE(lit());
  EXPECT_EQ(text_color(), theme.text_strong);
  f.win->move_to(f.win->center_of(browse) + fw::Point{2, 0});
  f.win->draw();
  EXPECT_EQ(renders, first + 1) << "still the same link";

  f.win->move_to({470, 470});
  f.win->draw();
  EXPECT_EQ(renders, first + 2);
  EXPECT_FALSE(lit());
  EXPECT_EQ(text_color(), theme.text_muted);
}

TEST(NavigationMenuVertical, AClickSelectsTheItemThenTheMenuThenNavigates) {
  Log log = std::make_shared<std::vector<std::string>>();
  NavWindow f([&] { return sidebar(log); }, "/browse");
  f.navigator->log = log;
  // Library's own callback comes first, then the menu's, then the navigation. Both logs are the
  // same object here, so the comparison covers the order across all three and not just within
  // each.
  f.win->click(f.win->center_of(nav_part("link", "group-0-item-0")));
  EXPECT_EQ(*log, (std::vector<std::string>{"item group-0-item-0", "menu group-0-item-0",
                                            "follow /library"}));
}

// A row with a target preloads it once the pointer has rested on it, as any link does; a pointer
// that leaves sooner drops the preload.
TEST(NavigationMenuVertical, ARowPreloadsItsTargetWhenThePointerRestsOnIt) {
  Log log = std::make_shared<std::vector<std::string>>();
  NavWindow f([&] { return sidebar(log); }, "/library");
  f.navigator->preloads = true;
  f.win->refresh();
  const auto browse = nav_part("link", "group-0-item-1");
  f.win->move_to(f.win->center_of(browse));
  // Half the delay on the row, then a whole delay elsewhere. One and a half delays have passed
  // since the pointer entered, so the empty log shows that leaving cancelled the timer rather than
  // that too little time went by.
  f.win->advance_clock(router::kIntentDelay / 2);
  f.win->move_to({470, 470});
  f.win->advance_clock(router::kIntentDelay);
  EXPECT_TRUE(f.navigator->log->empty());

  f.win->move_to(f.win->center_of(browse));
  f.win->advance_clock(router::kIntentDelay + 10ms);
  EXPECT_EQ(*f.navigator->log, std::vector<std::string>{"preload /browse"});
}

TEST(NavigationMenuVertical, EnterOnAFocusedRowRunsItOnceAndStopsThere) {
  Log log = std::make_shared<std::vector<std::string>>();
  NavWindow f([&] { return sidebar(log); }, "/browse");
  f.win->keystroke("tab");
  // The baseline is taken after Tab, so whatever Tab itself adds to the count does not matter.
  // Only Enter is measured against it.
  const int after_tab = f.keys_reaching_page;
  f.win->keystroke("enter");
  EXPECT_EQ(*log, (std::vector<std::string>{"item group-0-item-0", "menu group-0-item-0"}));
  EXPECT_EQ(*f.navigator->log, std::vector<std::string>{"follow /library"});
  EXPECT_EQ(f.keys_reaching_page, after_tab) << "the row took Enter: no second click";
  f.win->keystroke("space");
  // Four entries are two for Enter and two for Space, since Library logs both its own callback and
  // the menu's. A fifth would mean that one key press ran the row more than once.
  EXPECT_EQ(log->size(), 4u);
}

TEST(NavigationMenuVertical, ArrowsMoveWithoutWrappingAndKeepTheKey) {
  Log log = std::make_shared<std::vector<std::string>>();
  NavWindow f([&] { return sidebar(log); }, "/browse");
  f.win->keystroke("tab");  // the library link
  const int after_tab = f.keys_reaching_page;
  // End jumps to Settings, which sits in the second group, so movement by key spans the groups.
  // The two Down presses that follow have nowhere to go and must leave focus there instead of
  // wrapping to Library.
  f.win->keystroke("end");
  f.win->keystroke("down");
  f.win->keystroke("down");
  EXPECT_EQ(f.keys_reaching_page, after_tab) << "arrows, Home and End stop at the menu";
  f.win->keystroke("enter");
  EXPECT_EQ(*log, std::vector<std::string>{"menu group-1-item-0"}) << "the last item kept focus";
  EXPECT_EQ(f.navigator->log->back(), "follow /settings");
  // The same at the other end: Up on the first row stays on it, so Enter follows /library and not
  // /settings.
  f.win->keystroke("home");
  f.win->keystroke("up");
  f.win->keystroke("enter");
  EXPECT_EQ(f.navigator->log->back(), "follow /library");
}

// A menu whose second item expands its children in place.
NavigationMenu accordion_menu(NavMenuLayout layout = {}, bool unmount = true) {
  // The parent has neither a target nor a value. It is item-1, and pressing its row toggles the
  // children instead of navigating; a test that wants a link with children adds the target itself.
  NavigationMenuItem parent;
  parent.label = "Sources";
  parent.children = {nav_link("Local", "/sources/local"), nav_link("Online", "/sources/online")};
  return std::move(NavigationMenu("nav", {nav_link("Library", "/library"), std::move(parent)}))
      .with_orientation(NavMenuOrientation::Vertical)
      .with_layout(layout)
      .with_unmount_on_hide(unmount);
}

// The row's pieces follow the item: an avatar text stands in for the icon, an open parent turns
// its own trailing icon where the chevron would be, and a trailing icon without children stays
// still.
TEST(NavigationMenuVertical, RowPiecesFollowTheItemsAvatarAndTrailingIcon) {
  NavWindow f([] {
    NavigationMenuItem avatar = nav_link("Avatar", "/avatar");
    avatar.avatar_text = "AB";
    NavigationMenuItem open;
    open.label = "Open";
    open.trailing_icon = "i-lucide-plus";
    open.children = {nav_link("Child", "/child")};
    NavigationMenuItem closed;
    closed.label = "Closed";
    closed.children = {nav_link("Other", "/other")};
    NavigationMenuItem plain = nav_link("Plain", "/plain");
    plain.trailing_icon = "i-lucide-plus";
    return std::move(NavigationMenu("nav", {std::move(avatar), std::move(open), std::move(closed),
                                            std::move(plain)}))
        .with_orientation(NavMenuOrientation::Vertical)
        .with_default_value({"item-1"});
  });
  ASSERT_TRUE(f.win->find(nav_part("child-list", "item-1"))) << "open from the first frame";
  f.win->advance_clock(300ms);  // past the chevron's turn
  f.win->draw();
  // Takes the icons whose centre lies inside the element's box and copies them, so the result
  // stays valid after later draws. An element that is not drawn gives an empty list.
  auto glyphs_in = [&](const fw::ElementId& id) {
    std::vector<fw::PaintSvg> out;
    const auto box = f.win->find(id);
    if (!box) return out;
    for (const auto& p : f.window().scene().primitives) {
      const auto* svg = std::get_if<fw::PaintSvg>(&p.kind);
      if (svg && box->contains(svg->bounds.center())) out.push_back(*svg);
    }
    return out;
  };
  EXPECT_TRUE(glyphs_in(nav_part("link", "item-0")).empty()) << "the avatar replaces the icon";
  EXPECT_EQ(painted_texts(f.window(), "AB").size(), 1u);

  const auto open = glyphs_in(nav_part("trailing", "1-Open"));
  const auto closed = glyphs_in(nav_part("trailing", "2-Closed"));
  const auto plain = glyphs_in(nav_part("trailing", "3-Plain"));
  ASSERT_EQ(open.size(), 1u);
  ASSERT_EQ(closed.size(), 1u);
  ASSERT_EQ(plain.size(), 1u);
  // Icons are compared by their document. The open parent and the plain item name the same icon
  // and must match; the closed parent names none and must show a different one.
  EXPECT_EQ(open[0].document, plain[0].document) << "the own trailing icon, not the chevron";
  EXPECT_NE(closed[0].document, plain[0].document) << "the menu's chevron";
  // The chevron turns through its keyed layer; the plain trailing icon has none and stays still.
  auto turn_of = [&](const fw::ElementId& id) -> std::optional<float> {
    // Finds the element by the last step of its path, as the menu's place in the tree is of no
    // interest here. With no such element or layer the result is empty, and the callers turn that
    // into -1, which is neither half a turn nor zero and so fails both checks.
    for (const auto& [gid, bounds] : f.window().drawn_elements()) {
      if (!gid.path.empty() && gid.path.back() == id) {
        if (auto layer = f.window().layer_values(gid, f.t.app())) return layer->rotate;
      }
    }
    return std::nullopt;
  };
  EXPECT_NEAR(turn_of(nav_part("chevron", "1-Open")).value_or(-1), std::numbers::pi_v<float>, 1e-4);
  EXPECT_NEAR(turn_of(nav_part("chevron", "2-Closed")).value_or(-1), 0, 1e-4);
  EXPECT_FLOAT_EQ(plain[0].rotation, 0);
}

TEST(NavigationMenuVertical, ExpandingClipsAtZeroThenFollowsProgressThenLetsGo) {
  NavWindow f([] { return accordion_menu(); });
  // The closed row's height is the base for all later sums: during the animation the item is this
  // height plus the visible part of the child list.
  const float row = f.win->find(nav_part("item", "item-1"))->size.height;
  f.win->click(f.win->center_of(nav_part("link", "item-1")));
  EXPECT_EQ(f.win->find(nav_part("item", "item-1"))->size.height, row) << "frame 1 clips at 0";
  f.win->advance_clock(16ms);
  f.win->draw();
  const auto list = f.win->find(nav_part("child-list", "item-1"));
  ASSERT_TRUE(list.has_value());
  // The list reports its full height even while the item around it shows less, because only the
  // item clips. That gives the test the end value at the start of the animation.
  const float full = list->size.height;
  ASSERT_GT(full, 0);
  // 16 ms and 84 ms make 100 ms since the first step, where the height must lie strictly between
  // closed and full. Another 100 ms bring the animation to its end, and the item is exactly the
  // row plus the list.
  f.win->advance_clock(84ms);
  const float mid = f.win->find(nav_part("item", "item-1"))->size.height - row;
  EXPECT_GT(mid, 0);
  EXPECT_LT(mid, full);
  f.win->advance_clock(100ms);
  EXPECT_FLOAT_EQ(f.win->find(nav_part("item", "item-1"))->size.height, row + full);
  EXPECT_TRUE(vorl::testing::frames_until_quiescent(*f.win).has_value());
  const auto* node = f.node(nav_part("link", "item-1"));
  EXPECT_EQ(node->role, fw::accessibility::Role::Button);
  EXPECT_EQ(node->properties.expanded, true);

  f.win->click(f.win->center_of(nav_part("link", "item-1")));
  f.win->advance_clock(250ms);
  f.win->draw();
  EXPECT_FALSE(f.win->find(nav_part("child-list", "item-1"))) << "unmounted once closed";
  EXPECT_FLOAT_EQ(f.win->find(nav_part("item", "item-1"))->size.height, row);
}

TEST(NavigationMenuVertical, ControlledOwnerThatIgnoresChangesKeepsItsList) {
  std::vector<NavValues> told;
  NavWindow f([&] {
    // The owner passes the same empty list at every render and only records what it is told. The
    // click must propose item-1 exactly once, and the section must stay closed, since the menu may
    // not open it on its own while the value is controlled.
    return std::move(accordion_menu())
        .with_value({})
        .with_on_change([&](const NavValues& v, fw::Window&, fw::App&) { told.push_back(v); });
  });
  f.win->click(f.win->center_of(nav_part("link", "item-1")));
  f.win->advance_clock(300ms);
  EXPECT_EQ(told, std::vector<NavValues>{NavValues{"item-1"}});
  EXPECT_FALSE(f.win->find(nav_part("child-list", "item-1")));
}

// A click on a section, then frames until the window asks for none, the clock past the animation
// after the first; timers run between frames as in the program.
int frames_after_click(NavWindow& f, const fw::ElementId& target) {
  // Resolves the position before the events, as handling them may change the layout. The press is
  // dispatched directly to the window so that the frames it causes are drawn and counted by the
  // loop below.
  const fw::Point at = f.win->center_of(target);
  f.t.update([&](fw::App& a) {
    f.window().dispatch_event(fw::MouseMoveEvent{at, {}, {}}, a);
    f.window().dispatch_event(fw::MouseDownEvent{fw::MouseButton::Left, at, {}, 1}, a);
    f.window().dispatch_event(fw::MouseUpEvent{fw::MouseButton::Left, at, {}, 1}, a);
  });
  int frames = 0;
  // The limit of ten ends the loop if the window keeps asking for frames; the count then misses
  // the expected number and the test fails instead of hanging.
  while (f.window().needs_draw() && frames < 10) {
    f.t.update([&](fw::App& a) { f.window().draw(a); });
    // The clock jumps only after the first frame, which starts the animation at time zero. The
    // next frame finds it finished, so the count leaves out the in-between frames and does not
    // depend on a frame rate.
    if (++frames == 1) f.t.advance_clock(250ms);
    f.t.run_until_parked();
  }
  return frames;
}

// Closing a section drops what its inner lists kept; opening it again measures them anew, and the
// menu grows. Nothing drawn depends on the height of a list shown whole, so the only frame after
// the animation's last is the one that follows the menu's new measured bounds.
TEST(NavigationMenuVertical, ASectionOpenedAgainSettlesWithItsAnimation) {
  NavWindow f(
      [] {
        NavigationMenuItem inner;
        inner.label = "Folders";
        inner.default_open = true;
        inner.children = {nav_link("A", "/a"), nav_link("B", "/b")};
        NavigationMenuItem outer;
        outer.label = "Places";
        outer.default_open = true;
        outer.children = {std::move(inner), nav_link("C", "/c")};
        return std::move(NavigationMenu("nav", {std::move(outer), nav_link("D", "/d")}))
            .with_orientation(NavMenuOrientation::Vertical);
      },
      "/", {480, 600});
  // The key is a path of positions: item 0 is Places, its child 0 is Folders, and child 1 of that
  // is B. B is visible only if both levels are open.
  ASSERT_TRUE(f.win->find(nav_part("link", "item-0-0-1")));
  // Three frames are the one that starts the animation, the one that finishes it and the one after
  // the menu's bounds have changed. A fourth would mean that something drawn still waits for a
  // measurement.
  EXPECT_EQ(frames_after_click(f, nav_part("link", "item-0")), 3) << "closing";
  EXPECT_FALSE(f.win->find(nav_part("link", "item-0-0-1")));
  EXPECT_EQ(frames_after_click(f, nav_part("link", "item-0")), 3) << "opening again";
  // Folders was never pressed, so B showing again means that its expansion survived the closing of
  // the section around it.
  EXPECT_TRUE(f.win->find(nav_part("link", "item-0-0-1")));
}

TEST(NavigationMenuVertical, NestedTogglesStayInsideTheMenu) {
  std::vector<NavValues> told;
  NavWindow f([&] {
    NavigationMenuItem inner;
    inner.label = "Folders";
    inner.children = {nav_link("A", "/a"), nav_link("B", "/b")};
    NavigationMenuItem outer;
    outer.label = "Places";
    outer.default_open = true;
    outer.children = {std::move(inner)};
    NavigationMenuItem other;
    other.label = "Other";
    other.children = {nav_link("C", "/c")};
    return std::move(NavigationMenu("nav", {std::move(outer), std::move(other)}))
        .with_orientation(NavMenuOrientation::Vertical)
        .with_on_change([&](const NavValues& v, fw::Window&, fw::App&) { told.push_back(v); });
  });
  ASSERT_TRUE(f.win->find(nav_part("link", "item-0-0"))) << "a start-open item shows its child";
  EXPECT_FALSE(f.win->find(nav_part("link", "item-1-0"))) << "D1: its own value, not item-1-0";
  f.win->click(f.win->center_of(nav_part("link", "item-0-0")));
  f.win->advance_clock(300ms);
  // The change callback speaks for the top-level values only. Folders still opens, as the next
  // check shows, but its state is held inside the menu and the owner hears nothing.
  EXPECT_TRUE(told.empty()) << "a nested toggle reports nothing";
  EXPECT_TRUE(f.win->find(nav_part("link", "item-0-0-1")));
}

TEST(NavigationMenuVertical, DisabledActiveItemKeepsItsLookWithoutPressOrFocus) {
  Log log = std::make_shared<std::vector<std::string>>();
  NavWindow f(
      [&] {
        NavigationMenu menu = sidebar(log);
        menu.item_groups[0][0].disabled = true;
        return menu;
      },
      "/library");
  const auto id = nav_part("link", "group-0-item-0");
  const auto style = f.win->style_of(id);
  EXPECT_EQ(style->text.color, theme::current_resolved_theme(f.app()).primary);
  EXPECT_FLOAT_EQ(style->opacity, 0.75f);
  EXPECT_EQ(style->cursor, fw::Cursor::NotAllowed);
  EXPECT_TRUE(f.node(id)->properties.disabled);
  f.win->click(f.win->center_of(id));
  EXPECT_TRUE(log->empty());
  EXPECT_TRUE(f.navigator->log->empty());
  // With Library disabled, the first Tab lands on Browse. Browse has no callback of its own, hence
  // the single "menu" entry after Enter.
  f.win->keystroke("tab");
  f.win->keystroke("enter");
  EXPECT_EQ(*log, std::vector<std::string>{"menu group-0-item-1"})
      << "Tab skipped the disabled item";
}

TEST(NavigationMenuVertical, DisableTriggersTouchesOnlyItemsThatExpand) {
  NavWindow f([] { return std::move(accordion_menu()).with_disable_triggers(true); });
  EXPECT_FALSE(f.node(nav_part("link", "item-0"))->properties.disabled);
  EXPECT_TRUE(f.node(nav_part("link", "item-1"))->properties.disabled);
}

TEST(NavigationMenuVertical, ALinkWithChildrenNavigatesAndItsTrailingPartToggles) {
  NavWindow f([] {
    NavigationMenu menu = accordion_menu();
    // A target turns the parent's row into a link, so one row now has two press areas: the row
    // follows the target and leaves the list closed, and the trailing part opens it.
    menu.item_groups[0][1].to = nav_to("/sources");
    return menu;
  });
  f.win->click(f.win->center_of(nav_part("link", "item-1")));
  f.win->advance_clock(300ms);
  EXPECT_EQ(*f.navigator->log, std::vector<std::string>{"follow /sources"});
  EXPECT_FALSE(f.win->find(nav_part("child-list", "item-1")));
  f.win->click(f.win->center_of(nav_part("trailing", "1-Sources")));
  f.win->advance_clock(300ms);
  EXPECT_TRUE(f.win->find(nav_part("child-list", "item-1")));
  // Still only the entry from the first click: a press on the trailing part must not also reach
  // the link that surrounds it.
  EXPECT_EQ(f.navigator->log->size(), 1u);
}

TEST(NavigationMenuVertical, RightToLeftPutsTheChildBorderOnTheRight) {
  for (bool rtl : {false, true}) {
    NavWindow f([] { return std::move(accordion_menu()).with_default_value({"item-1"}); });
    if (rtl) {
      // The direction is set after the window has drawn its first frame, so a refresh is needed
      // before the style is read. Each pass uses a window of its own and starts left to right.
      f.window().set_layout_direction(fw::layout::Direction::Rtl);
      f.win->refresh();
    }
    const auto style = f.win->style_of(nav_part("child-list", "item-1"));
    ASSERT_TRUE(style.has_value());
    EXPECT_EQ(style->layout.border.right, rtl ? 1 : 0);
    EXPECT_EQ(style->layout.border.left, rtl ? 0 : 1);
  }
}

// A label too long for the row is cut on one line after the leading icon and ends inside the row,
// before the trailing badge; an external link's mark follows the cut label, inside the row too.
TEST(NavigationMenuVertical, ALongLabelIsCutInsideTheRowBeforeWhatFollowsIt) {
  // The label also becomes part of the trailing element's key, which is the index and the label
  // joined by a dash.
  const std::string label = "A label far too long to fit on one line of the sidebar";
  for (bool external : {false, true}) {
    NavWindow f([&] {
      NavigationMenuItem item = nav_link(label, "/long");
      item.external = external;
      item.badge = "12";
      return NavigationMenu("nav", {std::move(item)})
          .with_orientation(NavMenuOrientation::Vertical);
    });
    const auto link = f.win->find(nav_part("link", "item-0"));
    const auto trailing = f.win->find(nav_part("trailing", "0-" + label));
    const auto texts = painted_texts(f.window(), label);
    ASSERT_TRUE(link && trailing) << external;
    ASSERT_EQ(texts.size(), 1u) << external;
    const fw::Bounds text = texts[0]->bounds;
    EXPECT_EQ(texts[0]->style.truncation, std::optional<std::string>("\u2026")) << external;
    // 10 px of padding, 20 px of icon and a 6 px gap put the text 36 px from the link's left edge,
    // whatever the label's length.
    EXPECT_FLOAT_EQ(text.origin.x, link->origin.x + 10 + 20 + 6) << "after the icon and the gap";
    EXPECT_FLOAT_EQ(text.size.height, 20) << "one line";
    // Half of the 20 px line added to its top gives the text's centre, which must meet the centre
    // of the link.
    EXPECT_FLOAT_EQ(text.origin.y + 10, link->origin.y + link->size.height / 2) << "centred";
    const float mark = external ? 12 : 0;
    // The external mark needs 12 px after the text, and 6 px must remain before the badge. With
    // the badge at x = 200 the text may end at 194, or at 182 for an external link.
    EXPECT_LE(text.right() + mark, trailing->origin.x - 6) << external;
    // Sets a lower bound as well, because a label squeezed to almost nothing would satisfy every
    // limit above.
    EXPECT_GT(text.size.width, 60) << "the label takes the room the row leaves it";
  }
}

TEST(NavigationMenuVertical, LinkTextAndLineFollowTheRemSize) {
  Log log = std::make_shared<std::vector<std::string>>();
  NavWindow f([&] { return sidebar(log); });
  f.window().set_rem_size(20);
  f.window().refresh();
  f.win->draw();
  const auto labels = painted_texts(f.window(), "Library");
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_FLOAT_EQ(labels[0]->font_size, 17.5f);  // 0.875 rem
  EXPECT_FLOAT_EQ(labels[0]->line_height, 25);   // 1.25 rem
}

TEST(NavigationMenuCollapsed, OnlyTheLeadingPartAndOneTooltipAtATime) {
  Log log = std::make_shared<std::vector<std::string>>();
  NavWindow f([&] { return sidebar(log, true); }, "/browse");
  EXPECT_TRUE(painted_texts(f.window(), "Library").empty());
  EXPECT_FALSE(f.win->find(nav_part("trailing", "2-Downloads"))) << "no badge when collapsed";

  // The tooltip's content is a child of the tooltip element and exists only while the tip is
  // shown, so finding it amounts to seeing the tip.
  const auto tip_a = fw::child_id(nav_part("tooltip", "group-0-item-0"), "content");
  const auto tip_b = fw::child_id(nav_part("tooltip", "group-0-item-1"), "content");
  f.win->move_to(f.win->center_of(nav_part("link", "group-0-item-0")));
  f.win->advance_clock(1ms);
  ASSERT_TRUE(f.win->find(tip_a)) << "no delay in a vertical menu";
  // The row itself paints no label when collapsed, so the text found now must come from the tip.
  EXPECT_FALSE(painted_texts(f.window(), "Library").empty());
  EXPECT_GT(f.win->find(tip_a)->origin.x, f.win->find(nav_part("link", "group-0-item-0"))->right());
  // Moving straight to the next row must swap the tips; the 500 ms leave the first one time to go,
  // and both being present afterwards would be a failure.
  f.win->move_to(f.win->center_of(nav_part("link", "group-0-item-1")));
  f.win->advance_clock(500ms);
  EXPECT_TRUE(f.win->find(tip_b));
  EXPECT_FALSE(f.win->find(tip_a));
}

// The menu-wide tooltips serve only a collapsed vertical menu; switched off, none are left.
TEST(NavigationMenuCollapsed, MenuWideTooltipsShowOnlyWhileCollapsedAndSwitchOff) {
  Log log = std::make_shared<std::vector<std::string>>();
  const auto hover_shows_tip = [](NavWindow& f, const std::string& key) {
    f.win->move_to(f.win->center_of(nav_part("link", key)));
    // A full second outlasts the tip's delay, so a missing tip means that there is none for this
    // item rather than that it is late.
    f.win->advance_clock(1000ms);
    return f.win->find(fw::child_id(nav_part("tooltip", key), "content")).has_value();
  };
  NavWindow expanded([&] { return sidebar(log, false); }, "/browse");
  EXPECT_FALSE(hover_shows_tip(expanded, "group-0-item-0"));
  NavWindow bar([&] {
    return set_navigation_tooltips(NavigationMenu("nav", {nav_link("Library", "/library")}), true);
  });
  EXPECT_FALSE(hover_shows_tip(bar, "item-0"));

  NavWindow on([&] { return sidebar(log, true); }, "/browse");
  EXPECT_TRUE(hover_shows_tip(on, "group-0-item-0"));

  // Starts from a menu that already has tooltips on, so switching off must clear the setting and
  // not merely skip adding it. The window below then checks that nothing appears on hover either.
  NavigationMenu off = set_navigation_tooltips(sidebar(log, true), false);
  EXPECT_FALSE(off.tooltip.has_value());
  NavWindow collapsed([&] { return set_navigation_tooltips(sidebar(log, true), false); },
                      "/browse");
  EXPECT_FALSE(hover_shows_tip(collapsed, "group-0-item-0"));
}

TEST(NavigationMenuCollapsed, CompactLabelsStayCentredAndSmallWithoutTrailing) {
  Log log = std::make_shared<std::vector<std::string>>();
  NavWindow f([&] {
    NavigationMenu menu = sidebar(log, true);
    NavMenuLayout layout;
    layout.compact_labels = true;
    return std::move(menu).with_layout(layout);
  });
  const auto labels = painted_texts(f.window(), "Downloads");
  // Downloads is chosen because it has a badge: its label must return in the compact form, at a
  // fixed 10 px on a 12 px line, while the badge stays hidden.
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_FLOAT_EQ(labels[0]->font_size, 10);
  EXPECT_FLOAT_EQ(labels[0]->line_height, 12);
  EXPECT_FALSE(f.win->find(nav_part("trailing", "2-Downloads")));
}

// Under a collapsed menu's icons a compact label stays on one line centred on its link, also one
// wider than the link, instead of wrapping onto further lines.
TEST(NavigationMenuCollapsed, CompactLabelsStayOnOneLineCentredOnTheirLink) {
  const std::string long_label = "Downloads and everything after them";
  NavWindow f(
      [&] {
        NavMenuLayout layout;
        layout.compact_labels = true;
        return NavigationMenu("nav", {nav_link("Library", "/library"),
                                      nav_link(long_label, "/downloads")})
            .with_orientation(NavMenuOrientation::Vertical)
            .with_collapsed(true)
            .with_layout(layout);
      },
      "/", {480, 480}, [](fw::AnyElement menu) {
        // The 72 px column makes the long label much wider than its link, and the 200 px margin
        // leaves room on the left for the part that sticks out when it is centred.
        return fw::AnyElement(fw::div().ml(fw::px(200)).w(fw::px(72)).child(std::move(menu)));
      });
  for (const auto& [key, label] : {std::pair<std::string, std::string>{"item-0", "Library"},
                                   std::pair<std::string, std::string>{"item-1", long_label}}) {
    const auto link = f.win->find(nav_part("link", key));
    const auto texts = painted_texts(f.window(), label);
    ASSERT_TRUE(link) << key;
    ASSERT_EQ(texts.size(), 1u) << key;
    const fw::Bounds text = texts[0]->bounds;
    EXPECT_FLOAT_EQ(text.size.height, 12) << key << ": one line";
    // Compares centres, not edges, since the text may be narrower or wider than the link. Half a
    // pixel is allowed for rounding.
    EXPECT_NEAR(text.origin.x + text.size.width / 2, link->origin.x + link->size.width / 2, 0.5f)
        << key;
  }
}

TEST(NavigationMenuCollapsed, APopoverListsTheDirectChildrenByPosition) {
  NavWindow f([] {
    NavigationMenu menu = std::move(accordion_menu()).with_collapsed(true);
    // Gives the second child a value of its own, so a popover keyed by value would not have the
    // element item-1/1. The first child receives a child in turn, which must not appear, as the
    // popover shows one level only.
    menu.item_groups[0][1].children[1].value = "online";
    menu.item_groups[0][1].children[0].children = {nav_link("Deep", "/deep")};
    return std::move(menu).with_popover(NavPopoverSettings{});
  });
  f.win->click(f.win->center_of(nav_part("link", "item-1")));
  f.win->advance_clock(300ms);
  EXPECT_TRUE(f.win->find(nav_part("popover-link", "item-1/0")));
  EXPECT_TRUE(f.win->find(nav_part("popover-link", "item-1/1"))) << "keyed by place, not value";
  EXPECT_TRUE(painted_texts(f.window(), "Deep").empty()) << "grandchildren are not shown";
  // Choosing an entry does two things, both checked: it follows the child's target and closes the
  // popover, whose links are gone once the clock has moved on.
  f.win->click(f.win->center_of(nav_part("popover-link", "item-1/1")));
  f.win->advance_clock(300ms);
  EXPECT_EQ(f.navigator->log->back(), "follow /sources/online");
  EXPECT_FALSE(f.win->find(nav_part("popover-link", "item-1/1"))) << "the popover closed";
}

}  // namespace
}  // namespace vorl::components
