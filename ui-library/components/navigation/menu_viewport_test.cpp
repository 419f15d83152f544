/*
 * Checks the panel's offset arithmetic with a table of numbers, then drives whole menus in a
 * simulated window with pointer moves, keys and a clock advanced by hand. Bar builds the menu for
 * each render and records value changes and selections, while the window's navigator logs the
 * links that were followed. Most interaction tests share one rhythm: hover or focus a trigger,
 * advance the clock past the 100 ms presence, then look elements up by the ids the menu gives its
 * parts. Time moves on only through advance_clock, so the order of moves, advances and lookups is
 * part of what is tested.
 */
#include "ui-library/components/navigation/menu_viewport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/window/window_host.h"
#include "ui-library/components/navigation/navigation_menu.h"
#include "ui-library/components/navigation/testing/nav_window.h"
#include "ui-library/testing/frames.h"
#include "ui-library/use/back.h"

namespace vorl::components {
namespace {

using namespace std::chrono_literals;
using testing::nav_part;
using testing::nav_to;
using testing::NavWindow;

// In the left edge case the centred offset is 0 + 20 - 120 = -100, which the margin raises to 10.
// In the last case the root starts at 100, so a trigger at 300 yields 200: the result counts from
// the root, not from the window.
TEST(NavViewportOffset, FollowsTheTriggerAndStaysInsideTheWindow) {
  struct Case {
    const char* what;
    float tx, tw, root_x, window_width;
    NavViewportAlign align;
    float want;
  };
  const Case cases[] = {
      {"centred under the trigger", 400, 100, 0, 1200, NavViewportAlign::Center, 330},
      {"kept 10 px from the left edge", 0, 40, 0, 1200, NavViewportAlign::Center, 10},
      {"pulled in from the right edge", 1150, 40, 0, 1200, NavViewportAlign::End, 950},
      {"a narrow window keeps the left edge", 50, 40, 0, 200, NavViewportAlign::Start, 10},
      {"start aligns with the trigger", 300, 80, 100, 1200, NavViewportAlign::Start, 200},
  };
  for (const Case& c : cases) {
    // root_x is passed twice, as the root's position and as its window coordinate, which stands
    // for a menu whose element offset is zero.
    EXPECT_FLOAT_EQ(nav_viewport_offset(c.tx, c.tw, c.root_x, c.root_x, c.window_width, c.align),
                    c.want)
        << c.what;
  }
}

// Options for the test menu plus a record of what it reported. The callbacks made here capture
// this, and the render closures capture the Bar by reference, so a Bar has to be declared before
// the NavWindow that uses it and must not move while the window lives.
struct Bar {
  std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
  std::vector<NavValues> changes;
  bool unmount = true;
  bool first_disabled = false;
  bool content_renderer = false;
  bool arrow = false;
  int children = 3;

  NavigationMenu make() {
    // Children get numbered labels and targets, such as docs0 leading to /docs0. No value is set
    // on them, so the menu names them by position, and the expected strings in the tests depend on
    // that.
    auto item = [&](std::string label, std::string base) {
      NavigationMenuItem it;
      it.label = std::move(label);
      for (int i = 0; i < children; ++i) {
        NavigationMenuItem child;
        child.label = base + std::to_string(i);
        child.to = nav_to("/" + base + std::to_string(i));
        it.children.push_back(std::move(child));
      }
      return it;
    };
    std::vector<NavigationMenuItem> items = {item("Docs", "docs"), item("Blog", "blog")};
    // Indexes the first child whether or not it is to be disabled, so children must be at least 1.
    items[0].children[0].disabled = first_disabled;
    NavigationMenuItem plain;
    plain.label = "Home";
    plain.to = nav_to("/");
    items.push_back(std::move(plain));
    NavigationMenu menu = NavigationMenu("nav", std::move(items))
                              .with_unmount_on_hide(unmount)
                              .with_arrow(arrow)
                              .with_on_change([this](const NavValues& v, fw::Window&, fw::App&) {
                                changes.push_back(v);
                              });
    // The log holds the selected value rather than the label, which lets a test tell which entry
    // was chosen even when the press came from the keyboard.
    menu.on_select = std::make_shared<const NavSelectFn>(
        [this](const std::string& v, fw::Window&, fw::App&) { log->push_back("select " + v); });
    if (content_renderer) {
      // A plain box with no link in it, so there is nothing inside the content that could take the
      // focus.
      menu.slots[{std::nullopt, NavSlotPart::Content}] = std::make_shared<const NavSlotRenderFn>(
          [](const NavItemSlotProps&, fw::Window&, fw::App&) {
            return fw::AnyElement(fw::div().id("custom").w(fw::px(50)).h(fw::px(20)));
          });
    }
    return menu;
  }
};

// The animation values of the drawn element whose own id is `id`.
std::optional<fw::LayerValues> nav_layer_of(NavWindow& f, const fw::ElementId& id) {
  // Compares just the last segment of each path, whatever the parents are, and takes the first
  // match. An empty result means the element was not drawn, so asserting on it before reading a
  // value separates a missing element from a wrong number.
  for (const auto& [gid, b] : f.window().drawn_elements()) {
    if (!gid.path.empty() && gid.path.back() == id) return f.window().layer_values(gid, f.app());
  }
  return std::nullopt;
}

TEST(NavigationMenuHorizontal, HoverOpensThePanelAndLeavingClosesItAfterThePresence) {
  Bar bar;
  NavWindow f([&] { return bar.make(); }, "/", {900, 500});
  // The wrapper is there even while the menu is closed; only the content inside it comes and goes.
  ASSERT_TRUE(f.win->find(nav_part("viewport", "wrapper")));
  EXPECT_FALSE(f.win->find(nav_part("content-list", "item-0")));
  f.win->move_to(f.win->center_of(nav_part("link", "item-0")));
  // Checked before the clock moves: hovering reports the change at once, and the 100 ms that
  // follow belong to the entrance.
  EXPECT_EQ(bar.changes, std::vector<NavValues>{NavValues{"item-0"}});
  f.win->advance_clock(100ms);
  ASSERT_TRUE(f.win->find(nav_part("content-list", "item-0")));
  EXPECT_TRUE(f.win->find(nav_part("content-link", "item-0/2")));
  EXPECT_EQ(f.node(nav_part("link", "item-0"))->role, fw::accessibility::Role::Button);

  f.win->move_to({880, 480});
  // Leaving closes the menu after a short delay, so at 150 ms the value is already empty but the
  // 100 ms exit has not run out. The second 150 ms step covers the rest of it.
  f.win->advance_clock(150ms);
  EXPECT_EQ(bar.changes.back(), NavValues{});
  EXPECT_TRUE(f.win->find(nav_part("content-list", "item-0")))
      << "the last item shows while fading";
  f.win->advance_clock(150ms);
  EXPECT_FALSE(f.win->find(nav_part("content-list", "item-0")));
  // Once closed, the window must come to rest; an animation or timer that kept asking for frames
  // would fail here.
  EXPECT_TRUE(vorl::testing::frames_until_quiescent(*f.win).has_value());
}

TEST(NavigationMenuHorizontal, ArrowKeysFollowTheBarAndUpIsLeftAlone) {
  for (bool rtl : {false, true}) {
    Bar bar;
    NavWindow f([&] { return bar.make(); }, "/", {900, 500});
    // The direction is switched after the window exists, so the refresh below is needed before the
    // keys are tried.
    if (rtl) f.window().set_layout_direction(fw::layout::Direction::Rtl);
    f.win->refresh();
    f.win->keystroke("tab");  // Docs
    const int before = f.keys_reaching_page;
    f.win->keystroke("up");
    EXPECT_EQ(f.keys_reaching_page, before + 1) << "up propagates";
    // Two steps lead from Docs over Blog to Home, whose index 2 gives item-2. The same keys are
    // expected to work in both directions, so Right means the next item here and not the item on
    // the right.
    f.win->keystroke("right");
    f.win->keystroke("right");
    f.win->keystroke("enter");  // Home, even right to left
    EXPECT_EQ(*bar.log, std::vector<std::string>{"select item-2"}) << rtl;
  }
}

TEST(NavigationMenuHorizontal, DownOpensAndFocusesTheFirstEnabledLink) {
  Bar bar;
  bar.first_disabled = true;
  NavWindow f([&] { return bar.make(); }, "/", {900, 500});
  f.win->keystroke("tab");
  // One key press does two things: it opens the item and hands the focus to its content. The wait
  // gives the content time to be built and focused before Enter is sent.
  f.win->keystroke("down");
  f.win->advance_clock(100ms);
  EXPECT_EQ(bar.changes.front(), NavValues{"item-0"});
  f.win->keystroke("enter");  // on docs1: the disabled docs0 never held the focus
  // A content child without a value of its own is named by its depth and index.
  EXPECT_EQ(bar.log->front(), "select item-1-1");
  EXPECT_EQ(*f.navigator->log, std::vector<std::string>{"follow /docs1"});
  EXPECT_EQ(bar.changes.back(), NavValues{}) << "then the menu closed";
}

// A disabled content link is faded and ignores presses, while its enabled neighbour selects,
// follows its target and closes the menu.
TEST(NavigationMenuHorizontal, ADisabledContentLinkFadesAndIgnoresPresses) {
  Bar bar;
  bar.first_disabled = true;
  NavWindow f([&] { return bar.make(); }, "/", {900, 500});
  f.win->move_to(f.win->center_of(nav_part("link", "item-0")));  // opens at once
  f.win->advance_clock(100ms);
  const auto disabled = nav_part("content-link", "item-0/0");
  ASSERT_TRUE(f.win->find(disabled));
  EXPECT_FLOAT_EQ(f.win->style_of(disabled)->opacity, 0.75f);
  EXPECT_EQ(f.win->style_of(disabled)->cursor, fw::Cursor::NotAllowed);
  EXPECT_TRUE(f.node(disabled)->properties.disabled);
  // Hovering the trigger has already recorded one change, so the count is compared before and
  // after the click instead of being expected to be zero.
  const std::size_t changes = bar.changes.size();
  f.win->click(f.win->center_of(disabled));
  EXPECT_TRUE(bar.log->empty());
  EXPECT_EQ(bar.changes.size(), changes) << "the menu stays open";

  f.win->click(f.win->center_of(nav_part("content-link", "item-0/1")));
  EXPECT_EQ(*bar.log, std::vector<std::string>{"select item-1-1"});
  EXPECT_EQ(*f.navigator->log, std::vector<std::string>{"follow /docs1"});
  EXPECT_EQ(bar.changes.back(), NavValues{});
}

// A content link's look follows the hovered link of the menu: the half-alpha background under the
// pointer, on a disabled link too, while an active link keeps its full background.
TEST(NavigationMenuHorizontal, ContentLinksTakeTheirHoverLookFromTheHoveredLink) {
  Bar bar;
  bar.first_disabled = true;
  NavWindow f(
      [&] {
        NavigationMenu menu = bar.make();
        menu.active_value = "item-1-2";  // docs2, by its depth and index
        return menu;
      },
      "/", {900, 500});
  f.win->move_to(f.win->center_of(nav_part("link", "item-0")));
  f.win->advance_clock(100ms);
  const auto& theme = theme::current_resolved_theme(f.app());
  const fw::Fill full(theme.surface_raised);
  // Half of the colour's own alpha rather than a fixed 0.5, so the expectation also holds for a
  // theme whose raised surface is translucent.
  const fw::Fill half(fw::with_alpha(theme.surface_raised, theme.surface_raised.a * 0.5f));
  auto background = [&](const std::string& link) {
    return f.win->style_of(nav_part("content-link", link))->background;
  };
  EXPECT_EQ(background("item-0/0"), std::nullopt);
  EXPECT_EQ(background("item-0/2"), full);
  // Visits the disabled, the plain and the active link in turn. The loop ends on item-0/2, so the
  // check after it finds item-0/0 without a pointer and expects its background gone.
  for (const char* link : {"item-0/0", "item-0/1", "item-0/2"}) {
    f.win->move_to(f.win->center_of(nav_part("content-link", link)));
    f.win->draw();
    EXPECT_EQ(background(link), std::string(link) == "item-0/2" ? full : half) << link;
  }
  EXPECT_EQ(background("item-0/0"), std::nullopt) << "the pointer moved on";
}

// Down on the trigger of an item that is already open moves into its content without shutting it.
TEST(NavigationMenuHorizontal, DownOnAnOpenItemKeepsItOpenAndFocusesItsFirstLink) {
  Bar bar;
  NavWindow f([&] { return bar.make(); }, "/", {900, 500});
  f.win->keystroke("tab");
  f.win->keystroke("enter");  // opens Docs
  f.win->advance_clock(100ms);
  ASSERT_EQ(bar.changes, std::vector<NavValues>{NavValues{"item-0"}});
  // Enter left the focus on the trigger. If Down toggled the item as a press does, a second, empty
  // change would be recorded here.
  f.win->keystroke("down");
  f.win->advance_clock(100ms);
  EXPECT_EQ(bar.changes.size(), 1u) << "the open item was not toggled shut";
  f.win->keystroke("enter");  // on docs0
  EXPECT_EQ(*bar.log, std::vector<std::string>{"select item-1-0"});
  EXPECT_EQ(*f.navigator->log, std::vector<std::string>{"follow /docs0"});
}

TEST(NavigationMenuHorizontal, DownIntoCustomContentLeavesTheFocusOnTheTrigger) {
  Bar bar;
  bar.content_renderer = true;
  NavWindow f([&] { return bar.make(); }, "/", {900, 500});
  f.win->keystroke("tab");
  f.win->keystroke("down");
  f.win->advance_clock(100ms);
  // The custom box is drawn, so the content did open; the Enter that follows then shows where the
  // focus stayed, because pressing the trigger of an open item closes it.
  ASSERT_TRUE(f.win->find("custom"));
  f.win->keystroke("enter");  // the trigger's press: it closes
  EXPECT_EQ(bar.changes.back(), NavValues{});
}

TEST(NavigationMenuHorizontal, EscapeInContentClosesAndReturnsToTheTrigger) {
  Bar bar;
  NavWindow f([&] { return bar.make(); }, "/", {900, 500});
  f.win->keystroke("tab");
  f.win->keystroke("right");  // Blog
  // Opens Blog with the focus on blog0, and the next Down moves on to blog1. Escape is therefore
  // pressed well inside the content, not on its first link.
  f.win->keystroke("down");
  f.win->advance_clock(100ms);
  f.win->keystroke("down");  // blog1
  f.win->keystroke("escape");
  EXPECT_EQ(bar.changes.back(), NavValues{});
  // Lets the exit finish first. The value was empty just before, so the item-1 expected below can
  // come only from the new Enter and not from the first opening.
  f.win->advance_clock(200ms);
  f.win->keystroke("enter");  // the Blog trigger has the focus again: it opens
  EXPECT_EQ(bar.changes.back(), NavValues{"item-1"});
}

TEST(NavigationMenuHorizontal, KeptContentIsHiddenNotRebuiltAndKeepsItsPanel) {
  Bar bar;
  bar.unmount = false;
  NavWindow f([&] { return bar.make(); }, "/", {900, 500});
  // The element has to exist and measure zero. A missing element makes this false, which is what
  // distinguishes hidden content from content that was never built.
  auto hidden = [&](const fw::ElementId& id) {
    auto bounds = f.win->find(id);  // display none takes no room
    return bounds && bounds->size.width == 0 && bounds->size.height == 0;
  };
  ASSERT_TRUE(f.win->find(nav_part("viewport", "kept")));
  EXPECT_TRUE(hidden(nav_part("viewport", "kept"))) << "built and hidden while closed";
  f.win->move_to(f.win->center_of(nav_part("link", "item-1")));
  f.win->advance_clock(100ms);
  EXPECT_FALSE(hidden(nav_part("viewport", "kept")));
  // The scroll areas carry one id per item while the panel shares one, so both items can be looked
  // up at the same time.
  EXPECT_FALSE(hidden(nav_part("viewport-scroll", "item-1")));
  EXPECT_TRUE(hidden(nav_part("viewport-scroll", "item-0"))) << "the other one is kept hidden";
  EXPECT_TRUE(vorl::testing::frames_until_quiescent(*f.win).has_value());
}

TEST(NavigationMenuHorizontal, ContentGridsTakeTwoColumnsOrOne) {
  for (auto orientation : {NavMenuOrientation::Horizontal, NavMenuOrientation::Vertical}) {
    Bar bar;
    NavWindow f([&] { return bar.make().with_content_orientation(orientation); }, "/", {900, 500});
    f.win->move_to(f.win->center_of(nav_part("link", "item-0")));
    f.win->advance_clock(100ms);
    const auto first = f.win->find(nav_part("content-link", "item-0/0"));
    const auto second = f.win->find(nav_part("content-link", "item-0/1"));
    ASSERT_TRUE(first && second);
    // Two columns put the second link on the same line, 8 px to the right; one column puts it 4 px
    // below the first.
    if (orientation == NavMenuOrientation::Horizontal) {
      EXPECT_FLOAT_EQ(second->origin.y, first->origin.y);
      EXPECT_FLOAT_EQ(second->origin.x - first->right(), 8);
    } else {
      EXPECT_FLOAT_EQ(second->origin.y - first->bottom(), 4);
      EXPECT_FLOAT_EQ(f.win->find(nav_part("viewport", "item-0"))->size.width, 240);
    }
  }
}

// A 240 px panel hangs under its trigger by the alignment, right to left as well: there its
// offset becomes the right margin, so it lands at the same place from the root's left edge. The
// bar here is 240 px wide, narrower than offset and panel together: the panel keeps its width.
TEST(NavigationMenuHorizontal, AVerticalContentPanelHangsUnderItsTriggerEitherWay) {
  using A = NavViewportAlign;
  for (const bool rtl : {false, true}) {
    for (const A align : {A::Start, A::Center, A::End}) {
      Bar bar;
      NavWindow f(
          [&] {
            NavigationMenu menu = bar.make().with_content_orientation(NavMenuOrientation::Vertical);
            menu.viewport_align = align;
            return menu;
          },
          "/", {900, 500});
      if (rtl) f.window().set_layout_direction(fw::layout::Direction::Rtl);
      // The layout has to be redone in the new direction before the pointer moves, or the
      // trigger's centre would be taken from the unmirrored bar.
      f.win->refresh();
      f.win->draw();
      f.win->move_to(f.win->center_of(nav_part("link", "item-1")));
      f.win->advance_clock(100ms);
      const auto root = f.win->find(fw::ElementId("nav"));
      const auto trigger = f.win->find(nav_part("link", "item-1"));
      const auto panel = f.win->find(nav_part("viewport", "item-1"));
      ASSERT_TRUE(root && trigger && panel) << rtl;
      // The function returns an offset from the root, so the root's own x is added to compare it
      // with the panel's window position. The 900 has to match the width given to the window
      // above.
      const float want =
          root->origin.x + nav_viewport_offset(trigger->origin.x, trigger->size.width,
                                               root->origin.x, root->origin.x, 900, align);
      EXPECT_FLOAT_EQ(panel->origin.x, want)
          << "rtl " << rtl << " align " << static_cast<int>(align);
      EXPECT_FLOAT_EQ(panel->size.width, 240);
    }
  }
}

TEST(NavigationMenuHorizontal, ContentLinksKeepTheirLineHeightInRem) {
  Bar bar;
  NavWindow f([&] { return bar.make(); }, "/", {900, 500});
  // At 20 px per rem the line takes 1.25 * 20 = 25 px, so the link is 41 px high. Paddings given
  // in rem would have grown as well and broken the sum.
  f.window().set_rem_size(20);
  f.window().refresh();
  f.win->draw();
  f.win->move_to(f.win->center_of(nav_part("link", "item-0")));
  f.win->advance_clock(100ms);
  const auto link = f.win->find(nav_part("content-link", "item-0/0"));
  ASSERT_TRUE(link);
  EXPECT_FLOAT_EQ(link->size.height, 8 + 25 + 8);  // one line of 1.25 rem between 8 px paddings
}

TEST(NavigationMenuHorizontal, ReducedMotionOpensAndClosesAtOnce) {
  Bar bar;
  NavWindow f([&] { return bar.make(); }, "/", {900, 500});
  // Set before the first hover, so the content is expected without any clock advance. Closing
  // still needs the 150 ms below, because the delay after leaving is separate from the exit
  // animation.
  fw::set_reduced_motion(f.app(), true);
  f.win->move_to(f.win->center_of(nav_part("link", "item-0")));
  EXPECT_TRUE(f.win->find(nav_part("content-list", "item-0")));
  f.win->move_to({880, 480});
  f.win->advance_clock(150ms);
  EXPECT_FALSE(f.win->find(nav_part("content-list", "item-0"))) << "no exit to wait for";
}

TEST(NavigationMenuHorizontal, SwitchingItemsKeepsThePanelAndGlidesTheArrow) {
  Bar bar;
  bar.arrow = true;
  NavWindow f([&] { return bar.make(); }, "/", {900, 500});
  const fw::ElementId motion = nav_part("viewport", "motion");
  const fw::ElementId arrow = nav_part("indicator", "x");
  const float root_x = f.win->find("nav")->origin.x;
  // The layer's x counts from the root's left edge, so root_x is taken off to get a centre that
  // can be compared with it.
  auto centre = [&](const char* value) {
    const fw::Bounds b = *f.win->find(nav_part("item", value));
    return b.origin.x + b.size.width / 2 - root_x;
  };
  const float a = centre("item-0");
  const float b = centre("item-1");
  // The samples below have to fall strictly between the two centres, which says little if they are
  // nearly equal.
  ASSERT_GT(b - a, 20);

  f.win->move_to(f.win->center_of(nav_part("link", "item-0")));
  f.win->advance_clock(300ms);
  ASSERT_TRUE(nav_layer_of(f, arrow));
  EXPECT_NEAR(nav_layer_of(f, arrow)->x, a, 0.01);
  EXPECT_NEAR(nav_layer_of(f, motion)->opacity, 1, 1e-4);

  f.win->move_to(f.win->center_of(nav_part("link", "item-1")));
  EXPECT_EQ(bar.changes.back(), NavValues{"item-1"});
  ASSERT_TRUE(f.win->find(nav_part("content-list", "item-1")));
  std::vector<float> xs;
  // Samples at 0, 50, 100 and 150 ms, advancing after each, so the loop leaves the clock at 200
  // ms, the full length of the glide. xs[2] is therefore the half-time sample. Opacity and scale
  // are checked at each step, because a panel rebuilt for the new item would fade in again.
  for (int step = 0; step < 4; ++step) {
    const auto panel = nav_layer_of(f, motion);
    ASSERT_TRUE(panel);
    EXPECT_NEAR(panel->opacity, 1, 1e-4) << "no fade at " << step * 50 << " ms";
    EXPECT_NEAR(panel->scale, 1, 1e-4) << "no shrink at " << step * 50 << " ms";
    xs.push_back(nav_layer_of(f, arrow)->x);
    f.win->advance_clock(50ms);
  }
  EXPECT_NEAR(xs[0], a, 0.5) << "the glide starts at the old trigger";
  for (std::size_t i = 1; i < xs.size(); ++i) {
    EXPECT_GT(xs[i], xs[i - 1]);
    EXPECT_LT(xs[i], b);
  }
  // Eased out: past the half-way point at half time.
  EXPECT_GT(xs[2], (a + b) / 2);
  EXPECT_NEAR(nav_layer_of(f, arrow)->x, b, 0.01) << "there after 200 ms";
}

TEST(NavigationMenuHorizontal, AHiddenContentKeepsItsScrollPosition) {
  Bar bar;
  bar.unmount = false;
  // Enough links to exceed the height limit, which is 0.7 * 500 = 350 px in this window; the extra
  // 0.5 below allows for rounding.
  bar.children = 40;
  NavWindow f([&] { return bar.make(); }, "/", {900, 500});
  const fw::ElementId first = nav_part("content-link", "item-0/0");
  f.win->move_to(f.win->center_of(nav_part("link", "item-0")));
  f.win->advance_clock(100ms);
  const float rest = f.win->find(first)->origin.y;
  const fw::ElementId area = nav_part("viewport-scroll", "item-0");
  ASSERT_LE(f.win->find(area)->size.height, 0.7f * 500 + 0.5f);
  f.win->scroll(f.win->center_of(area), fw::ScrollDelta{fw::ScrollDelta::Kind::Pixels, {0, -120}});
  // Gives the scrolling ample time to settle, so that the position noted next is final and can be
  // compared exactly later on.
  f.win->advance_clock(1s);
  const float scrolled = f.win->find(first)->origin.y;
  ASSERT_LT(scrolled, rest - 50);
  EXPECT_TRUE(f.win->find(fw::child_id(area, "scrollbar"))) << "the long list has its scrollbar";

  f.win->move_to(f.win->center_of(nav_part("link", "item-1")));
  f.win->advance_clock(100ms);
  // Height 0 shows that the area is still built but takes no room. Its scroll position has to
  // survive that state, which the last check confirms after the return.
  EXPECT_EQ(f.win->find(area)->size.height, 0) << "item-0 is hidden";
  f.win->move_to(f.win->center_of(nav_part("link", "item-0")));
  f.win->advance_clock(100ms);
  EXPECT_EQ(bar.changes.back(), NavValues{"item-0"});
  EXPECT_FLOAT_EQ(f.win->find(first)->origin.y, scrolled);
}

TEST(NavigationMenuHorizontal, ABackGestureScalesTheOpenPanelAtOnce) {
  Bar bar;
  NavWindow f([&] { return bar.make(); }, "/", {900, 500});
  const fw::ElementId motion = nav_part("viewport", "motion");
  f.win->move_to(f.win->center_of(nav_part("link", "item-0")));
  f.win->advance_clock(200ms);
  ASSERT_NEAR(nav_layer_of(f, motion)->scale, 1, 1e-4);

  // Feeds the gesture straight into the shared back signal. The open menu holds the topmost claim
  // here, so it follows the progress, and the new scale has to be there after a single draw with
  // no clock advance.
  f.t.update([](fw::App& a) { use::back_state_signal(a).set(use::BackGesture{0.5f, 0}, a); });
  f.win->draw();
  EXPECT_NEAR(nav_layer_of(f, motion)->scale, 0.95f, 1e-4) << "without a transition";
  EXPECT_NEAR(nav_layer_of(f, motion)->opacity, 1, 1e-4);

  f.t.update([](fw::App& a) { use::back_state_signal(a).set(std::nullopt, a); });
  f.win->draw();
  // 50 ms is half of the 100 ms presence, so the scale must lie strictly between the pressed and
  // the resting value; another 100 ms is more than enough to finish.
  f.win->advance_clock(50ms);
  const float mid = nav_layer_of(f, motion)->scale;
  EXPECT_GT(mid, 0.95f);
  EXPECT_LT(mid, 1.0f) << "it grows back over the presence duration";
  f.win->advance_clock(100ms);
  EXPECT_NEAR(nav_layer_of(f, motion)->scale, 1, 1e-4);
}

}  // namespace
}  // namespace vorl::components
