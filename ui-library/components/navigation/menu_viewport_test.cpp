#include "ui-library/components/navigation/menu_viewport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "framework/window/window_host.h"
#include "ui-library/components/navigation/navigation_menu.h"
#include "ui-library/components/navigation/testing/nav_window.h"
#include "ui-library/testing/frames.h"

namespace vorl::components {
namespace {

using namespace std::chrono_literals;
using testing::nav_part;
using testing::nav_to;
using testing::NavWindow;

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
    EXPECT_FLOAT_EQ(nav_viewport_offset(c.tx, c.tw, c.root_x, c.root_x, c.window_width, c.align),
                    c.want)
        << c.what;
  }
}

struct Bar {
  std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
  std::vector<NavValues> changes;
  bool unmount = true;
  bool first_disabled = false;
  bool content_renderer = false;

  NavigationMenu make() {
    auto item = [&](std::string label, std::string base) {
      NavigationMenuItem it;
      it.label = std::move(label);
      for (int i = 0; i < 3; ++i) {
        NavigationMenuItem child;
        child.label = base + std::to_string(i);
        child.to = nav_to("/" + base + std::to_string(i));
        it.children.push_back(std::move(child));
      }
      return it;
    };
    std::vector<NavigationMenuItem> items = {item("Docs", "docs"), item("Blog", "blog")};
    items[0].children[0].disabled = first_disabled;
    NavigationMenuItem plain;
    plain.label = "Home";
    plain.to = nav_to("/");
    items.push_back(std::move(plain));
    NavigationMenu menu = NavigationMenu("nav", std::move(items))
                              .with_unmount_on_hide(unmount)
                              .with_on_change([this](const NavValues& v, fw::Window&, fw::App&) {
                                changes.push_back(v);
                              });
    menu.on_select = std::make_shared<const NavSelectFn>(
        [this](const std::string& v, fw::Window&, fw::App&) { log->push_back("select " + v); });
    if (content_renderer) {
      menu.slots[{std::nullopt, NavSlotPart::Content}] = std::make_shared<const NavSlotRenderFn>(
          [](const NavItemSlotProps&, fw::Window&, fw::App&) {
            return fw::AnyElement(fw::div().id("custom").w(fw::px(50)).h(fw::px(20)));
          });
    }
    return menu;
  }
};

TEST(NavigationMenuHorizontal, HoverOpensThePanelAndLeavingClosesItAfterThePresence) {
  Bar bar;
  NavWindow f([&] { return bar.make(); }, "/", {900, 500});
  ASSERT_TRUE(f.win->find(nav_part("viewport", "wrapper")));
  EXPECT_FALSE(f.win->find(nav_part("content-list", "item-0")));
  f.win->move_to(f.win->center_of(nav_part("link", "item-0")));
  EXPECT_EQ(bar.changes, std::vector<NavValues>{NavValues{"item-0"}});
  f.win->advance_clock(100ms);
  ASSERT_TRUE(f.win->find(nav_part("content-list", "item-0")));
  EXPECT_TRUE(f.win->find(nav_part("content-link", "item-0/2")));
  EXPECT_EQ(f.node(nav_part("link", "item-0"))->role, fw::accessibility::Role::Button);

  f.win->move_to({880, 480});
  f.win->advance_clock(150ms);
  EXPECT_EQ(bar.changes.back(), NavValues{});
  EXPECT_TRUE(f.win->find(nav_part("content-list", "item-0")))
      << "the last item shows while fading";
  f.win->advance_clock(150ms);
  EXPECT_FALSE(f.win->find(nav_part("content-list", "item-0")));
  EXPECT_TRUE(vorl::testing::frames_until_quiescent(*f.win).has_value());
}

TEST(NavigationMenuHorizontal, ArrowKeysFollowTheBarAndUpIsLeftAlone) {
  for (bool rtl : {false, true}) {
    Bar bar;
    NavWindow f([&] { return bar.make(); }, "/", {900, 500});
    if (rtl) f.window().set_layout_direction(fw::layout::Direction::Rtl);
    f.win->refresh();
    f.win->keystroke("tab");  // Docs
    const int before = f.keys_reaching_page;
    f.win->keystroke("up");
    EXPECT_EQ(f.keys_reaching_page, before + 1) << "up propagates";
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
  f.win->keystroke("down");
  f.win->advance_clock(100ms);
  EXPECT_EQ(bar.changes.front(), NavValues{"item-0"});
  f.win->keystroke("enter");  // on docs1: the disabled docs0 never held the focus
  EXPECT_EQ(bar.log->front(), "select item-0-1");
  EXPECT_EQ(*f.navigator->log, std::vector<std::string>{"follow /docs1"});
  EXPECT_EQ(bar.changes.back(), NavValues{}) << "then the menu closed";
}

TEST(NavigationMenuHorizontal, DownIntoCustomContentLeavesTheFocusOnTheTrigger) {
  Bar bar;
  bar.content_renderer = true;
  NavWindow f([&] { return bar.make(); }, "/", {900, 500});
  f.win->keystroke("tab");
  f.win->keystroke("down");
  f.win->advance_clock(100ms);
  ASSERT_TRUE(f.win->find("custom"));
  f.win->keystroke("enter");  // the trigger's press: it closes
  EXPECT_EQ(bar.changes.back(), NavValues{});
}

TEST(NavigationMenuHorizontal, EscapeInContentClosesAndReturnsToTheTrigger) {
  Bar bar;
  NavWindow f([&] { return bar.make(); }, "/", {900, 500});
  f.win->keystroke("tab");
  f.win->keystroke("right");  // Blog
  f.win->keystroke("down");
  f.win->advance_clock(100ms);
  f.win->keystroke("down");  // blog1
  f.win->keystroke("escape");
  EXPECT_EQ(bar.changes.back(), NavValues{});
  f.win->advance_clock(200ms);
  f.win->keystroke("enter");  // the Blog trigger has the focus again: it opens
  EXPECT_EQ(bar.changes.back(), NavValues{"item-1"});
}

TEST(NavigationMenuHorizontal, KeptContentIsHiddenNotRebuiltAndKeepsItsPanel) {
  Bar bar;
  bar.unmount = false;
  NavWindow f([&] { return bar.make(); }, "/", {900, 500});
  auto hidden = [&](const fw::ElementId& id) {
    auto bounds = f.win->find(id);  // display none takes no room
    return bounds && bounds->size.width == 0 && bounds->size.height == 0;
  };
  ASSERT_TRUE(f.win->find(nav_part("viewport", "kept")));
  EXPECT_TRUE(hidden(nav_part("viewport", "kept"))) << "built and hidden while closed";
  f.win->move_to(f.win->center_of(nav_part("link", "item-1")));
  f.win->advance_clock(100ms);
  EXPECT_FALSE(hidden(nav_part("viewport", "kept")));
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
    if (orientation == NavMenuOrientation::Horizontal) {
      EXPECT_FLOAT_EQ(second->origin.y, first->origin.y);
      EXPECT_FLOAT_EQ(second->origin.x - first->right(), 8);
    } else {
      EXPECT_FLOAT_EQ(second->origin.y - first->bottom(), 4);
      EXPECT_FLOAT_EQ(f.win->find(nav_part("viewport", "item-0"))->size.width, 240);
    }
  }
}

TEST(NavigationMenuHorizontal, ReducedMotionOpensAndClosesAtOnce) {
  Bar bar;
  NavWindow f([&] { return bar.make(); }, "/", {900, 500});
  fw::set_reduced_motion(f.app(), true);
  f.win->move_to(f.win->center_of(nav_part("link", "item-0")));
  EXPECT_TRUE(f.win->find(nav_part("content-list", "item-0")));
  f.win->move_to({880, 480});
  f.win->advance_clock(150ms);
  EXPECT_FALSE(f.win->find(nav_part("content-list", "item-0"))) << "no exit to wait for";
}

}  // namespace
}  // namespace vorl::components
