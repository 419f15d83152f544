/*
 * Draws the dashboard bars and sidebar buttons in test windows and checks positions, accessibility
 * nodes, icons and callbacks. The fixture keeps the inputs as fields that its window builder reads
 * on each build, so a test sets fields and opens the window, or changes them later and refreshes.
 * The provider test needs no window and calls the look resolver directly. The last tests build
 * their own windows, because they vary properties that the fixture does not expose.
 */
#include "ui-library/components/dashboard/navbar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/window/testing/test_window.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/dashboard/group.h"
#include "ui-library/components/forms/size.h"
#include "ui-library/components/providers.h"

namespace vorl::components {
namespace {

using fw::accessibility::Role;

// Returns the first node with the role, and with the name unless that is empty; null when none
// matches. The pointer leads into the window's current tree, so look the node up again after a
// refresh.
const fw::accessibility::Node* bar_node(const fw::testing::TestWindow& w, Role role,
                                        std::string_view name = {}) {
  // The cast is there because `window()` is called on a const reference; the loop itself only
  // reads.
  for (const auto& node : const_cast<fw::testing::TestWindow&>(w).window().accessibility_tree().nodes) {
    if (node.role == role && (name.empty() || node.name == name)) return &node;
  }
  return nullptr;
}

// A page's bars in a group (or, with `grouped` off, alone in the window).
class DashboardBarsWindow : public ::testing::Test {
 protected:
  // Fields that should affect the first draw must be set before this call. Calling it again
  // replaces the window.
  void open(fw::Size size = {1280, 800}) {
    w.emplace(t, size, [this](fw::Window&, fw::App&) {
      DashboardNavbar navbar("navbar");
      navbar.title = title;
      navbar.heading_level = heading_level;
      navbar.show_toggle = show_toggle;
      // The small boxes with fixed ids exist so that tests can ask whether a group was drawn and
      // where it starts.
      navbar.center.push_back(fw::AnyElement(fw::div().id("mid").w(fw::px(10)).h(fw::px(10))));
      navbar.right.push_back(fw::AnyElement(fw::div().id("end").w(fw::px(10)).h(fw::px(10))));
      if (customize) navbar.customize_toggle = customize;
      DashboardToolbar toolbar("toolbar");
      toolbar.left.push_back(fw::AnyElement(fw::div().id("tool").w(fw::px(10)).h(fw::px(10))));
      if (wide_toolbar) {
        // Must not shrink: at 3000 px it is wider than the 1280 px default window, so the toolbar
        // has something to scroll.
        toolbar.children.push_back(fw::AnyElement(fw::div().id("wide").flex_none().w(fw::px(3000)).h(fw::px(10))));
      }
      DashboardSidebarCollapse collapse("collapse");
      collapse.collapsed = collapse_override;
      fw::Div column = fw::div().flex().flex_col().size_full();
      column.child(fw::AnyElement(std::move(navbar)));
      column.child(fw::AnyElement(std::move(toolbar)));
      column.child(fw::AnyElement(std::move(collapse)));
      // Without the group, the overrides and recorders below are not used at all.
      if (!grouped) return fw::AnyElement(std::move(column));
      DashboardGroup group;
      group.viewport_width = viewport_override;
      group.sidebar_collapsed = group_collapsed;
      group.on_sidebar_open_change = record_open;
      group.on_sidebar_collapsed_change = record_collapsed;
      group.child(fw::AnyElement(std::move(column)));
      return fw::AnyElement(std::move(group));
    });
    w->draw();
  }
  // The returned callback holds `into` by reference, so the list must outlive the window; `told`
  // does, being a member declared before `w`. The name is copied.
  DashboardFlagSetter recorder(std::vector<std::string>& into, std::string name) {
    return std::make_shared<const std::function<void(bool, fw::Window&, fw::App&)>>(
        [&into, name](bool v, fw::Window&, fw::App&) {
          // For the name "open", a call with true adds "open true", so one list shows both the
          // order and the values of the calls.
          into.push_back(name + (v ? " true" : " false"));
        });
  }

  // Declared before `w`, so it is destroyed after it: members go in reverse order, and the window
  // was built on this app.
  fw::TestApp t;
  std::vector<std::string> told;
  bool grouped = true;
  std::optional<float> viewport_override;
  std::optional<std::string> title = "Library";
  std::optional<std::uint32_t> heading_level = 1;
  bool show_toggle = true;
  bool wide_toolbar = false;
  std::optional<bool> collapse_override;
  std::optional<bool> group_collapsed;
  DashboardFlagSetter record_open, record_collapsed;
  std::function<DashboardSidebarToggle(DashboardSidebarToggle)> customize;
  std::optional<fw::testing::TestWindow> w;
};

// The cases stand on each side of the two limits: 639.9 gives 16 px and 640 gives 24 px, while
// 1023.9 still shows the toggle and 1024 swaps it for the collapse button and adds the centre
// group.
TEST_F(DashboardBarsWindow, SidePaddingCentreGroupAndButtonsFollowTheBreakpointWidth) {
  struct Case {
    float viewport;
    float padding;
    bool centre;
    bool toggle;  // else the collapse button
  } cases[] = {{639.9f, 16, false, true},
               {640, 24, false, true},
               {1023.9f, 24, false, true},
               {1024, 24, true, false}};
  for (const Case& c : cases) {
    viewport_override = c.viewport;
    w.reset();
    open();
    const float navbar_x = w->find("navbar")->origin.x;
    // From 1024 the toggle is not shown, so the title is the first thing after the padding.
    const fw::ElementId first = c.toggle ? fw::child_id("navbar", "toggle") : fw::child_id("navbar", "title");
    // Subtracting the bar's own position leaves just the padding, wherever the page puts the bar.
    EXPECT_FLOAT_EQ(w->find(first)->origin.x - navbar_x, c.padding) << c.viewport;
    EXPECT_FLOAT_EQ(w->find("tool")->origin.x - w->find("toolbar")->origin.x, c.padding)
        << c.viewport;
    EXPECT_EQ(w->find("mid").has_value(), c.centre) << c.viewport;
    EXPECT_EQ(bar_node(*w, Role::Button, "Open sidebar") != nullptr, c.toggle) << c.viewport;
    EXPECT_EQ(bar_node(*w, Role::Button, "Collapse sidebar") != nullptr, !c.toggle)
        << c.viewport;
  }
}

TEST_F(DashboardBarsWindow, OutsideAGroupTheWindowWidthCounts) {
  grouped = false;
  // At 1000 px the window lies between the limits: wide enough for 24 px padding, too narrow for
  // the centre group.
  open({1000, 700});
  EXPECT_FLOAT_EQ(w->find(fw::child_id("navbar", "toggle"))->origin.x, 24);
  EXPECT_FALSE(w->find("mid"));
  ASSERT_NE(bar_node(*w, Role::Button, "Open sidebar"), nullptr);
  // No group: pressing changes nothing.
  w->click(w->center_of(fw::child_id("navbar", "toggle")));
  EXPECT_NE(bar_node(*w, Role::Button, "Open sidebar"), nullptr);
}

TEST_F(DashboardBarsWindow, TitleContainerAndHeadingRole) {
  open();
  const auto* heading = bar_node(*w, Role::Heading);
  ASSERT_NE(heading, nullptr);
  EXPECT_EQ(heading->properties.level, 1);
  EXPECT_NE(w->style_of(fw::child_id("navbar", "title")), std::nullopt);

  // Level 0 removes only the heading role; the title box must still be found under its id.
  heading_level = 0;
  w->refresh();
  EXPECT_EQ(bar_node(*w, Role::Heading), nullptr);
  EXPECT_TRUE(w->find(fw::child_id("navbar", "title")));

  // With no title and no title element the box is not created, yet the bar keeps its height
  // because that is fixed.
  title.reset();
  w->refresh();
  EXPECT_FALSE(w->find(fw::child_id("navbar", "title")));
  EXPECT_FLOAT_EQ(w->find("navbar")->size.height, 64);
}

TEST_F(DashboardBarsWindow, ToolbarIsAtLeast49PxHighAndScrollsSideways) {
  wide_toolbar = true;
  open();
  // The content is 10 px high, so the 49 px come from the minimum height.
  EXPECT_FLOAT_EQ(w->find("toolbar")->size.height, 49);
  EXPECT_FALSE(w->find("tool"));  // children replace the groups
  EXPECT_EQ(w->style_of("toolbar")->layout.overflow_x, fw::layout::Overflow::Scroll);
  ASSERT_NE(bar_node(*w, Role::Toolbar), nullptr);
  const float before = w->find("wide")->origin.x;
  w->scroll(w->center_of("toolbar"), fw::line_delta(-4, 0));
  // Lets a second of test time pass before the position is read, so a scroll that takes several
  // frames would have moved the content too.
  w->advance_clock(std::chrono::seconds(1));
  EXPECT_LT(w->find("wide")->origin.x, before);
}

TEST_F(DashboardBarsWindow, ToggleAndCollapseUseTheGroupOrTheirOverride) {
  viewport_override = 700;
  record_open = recorder(told, "open");
  open();
  // The group starts closed and no open value is passed to it, so the later "Close sidebar" shows
  // that it keeps the new state itself as well as reporting it.
  w->click(w->center_of(fw::child_id("navbar", "toggle")));
  EXPECT_EQ(told, std::vector<std::string>{"open true"});
  EXPECT_NE(bar_node(*w, Role::Button, "Close sidebar"), nullptr);
  EXPECT_TRUE(w->find("i-lucide-x"));
  EXPECT_FALSE(w->find("i-lucide-menu"));

  // An `open` override decides what the button shows and sends.
  told.clear();
  customize = [](DashboardSidebarToggle props) {
    // The group is open at this point. With the override the button shows the closed state, and a
    // press sends the opposite of what is shown, so true is sent a second time.
    props.open = false;
    return props;
  };
  w->refresh();
  ASSERT_NE(bar_node(*w, Role::Button, "Open sidebar"), nullptr);
  w->click(w->center_of(fw::child_id("navbar", "toggle")));
  EXPECT_EQ(told, std::vector<std::string>{"open true"});

  // Collapse: expanded by override while the group says collapsed; the press asks to collapse.
  viewport_override = 1024;
  // Group and override disagree on purpose: the label and the value sent must both follow the
  // override, and the group's value counts again once the override is cleared.
  group_collapsed = true;
  collapse_override = false;
  record_collapsed = recorder(told, "collapsed");
  told.clear();
  w->refresh();
  ASSERT_NE(bar_node(*w, Role::Button, "Collapse sidebar"), nullptr);
  w->click(w->center_of("collapse"));
  EXPECT_EQ(told, std::vector<std::string>{"collapsed true"});
  EXPECT_TRUE(w->find("i-lucide-panel-left-close"));
  collapse_override.reset();
  w->refresh();
  EXPECT_NE(bar_node(*w, Role::Button, "Expand sidebar"), nullptr);
  EXPECT_TRUE(w->find("i-lucide-panel-left-open"));
}

TEST(DashboardSidebarButtonLook, ProvidersFillOnlyUnsetFieldsAndTheSizeFloorApplies) {
  fw::TestApp t;
  fw::App& app = t.app();
  auto entry = std::make_shared<ProviderEntry>();
  // Sets the variant alone, so colour and size have to come from the built-in look, Neutral and
  // Md.
  entry->defaults.set(ButtonDefaults{.variant = theme::ColorVariant::Soft});
  {
    ProviderScope scope(app, entry);
    SidebarButtonLook look = resolve_sidebar_button_look({}, app);
    EXPECT_EQ(look.color, theme::ColorRole::Neutral);
    EXPECT_EQ(look.variant, theme::ColorVariant::Soft);
    EXPECT_EQ(look.size, ButtonSize::Md);
    SidebarButtonLook chosen;
    // The flag, not the value, marks a field as chosen: the variant is left at its default, Ghost,
    // and still beats the provider's Soft.
    chosen.variant_set = true;
    EXPECT_EQ(resolve_sidebar_button_look(chosen, app).variant, theme::ColorVariant::Ghost);
  }
  // An outer provider's size fills what the inner one leaves unset; a size set by the caller stays.
  auto outer = std::make_shared<ProviderEntry>();
  outer->defaults.set(ButtonDefaults{.variant = theme::ColorVariant::Solid, .size = ButtonSize::Sm});
  {
    ProviderScope outer_scope(app, outer);
    // Opened second and therefore the inner scope. Its Soft wins over the outer Solid, while the
    // size it leaves unset is found further out as Sm.
    ProviderScope inner_scope(app, entry);
    const SidebarButtonLook look = resolve_sidebar_button_look({}, app);
    EXPECT_EQ(look.variant, theme::ColorVariant::Soft);
    EXPECT_EQ(look.size, ButtonSize::Sm);
    SidebarButtonLook chosen;
    chosen.size = ButtonSize::Xs;
    chosen.size_set = true;
    EXPECT_EQ(resolve_sidebar_button_look(chosen, app).size, ButtonSize::Xs);
  }
  // Both provider scopes have ended here, so the default Md is what gets raised to Lg. Xl is
  // already larger and stays, which shows a lower limit and not a fixed size.
  app.set_global(LargeControls{});
  EXPECT_EQ(resolve_sidebar_button_look({}, app).size, ButtonSize::Lg);
  SidebarButtonLook xl;
  xl.size = ButtonSize::Xl;
  EXPECT_EQ(resolve_sidebar_button_look(xl, app).size, ButtonSize::Xl);
}

fw::AnyElement mark(const char* id) {
  return fw::AnyElement(fw::div().id(id).w(fw::px(10)).h(fw::px(10)));
}

// Which parts a navbar's properties replace or drop; outside a group, in an 800 px window.
TEST(DashboardNavbarParts, WhatEachPropertyReplacesOrDrops) {
  const fw::ElementId toggle = fw::child_id("navbar", "toggle");
  const fw::ElementId title = fw::child_id("navbar", "title");
  // Set by the callback in the own-toggle case. It must still be false at the end, since a given
  // toggle element bypasses the customizing step.
  bool customized = false;
  struct Case {
    const char* what;
    std::function<void(DashboardNavbar&)> set;
    // Ids that must be found, and ids that must not be, after one draw.
    std::vector<fw::ElementId> shown, absent;
  } cases[] = {
      {"leading replaces the icon",
       [](DashboardNavbar& n) {
         n.leading.push_back(mark("lead"));
         n.icon = "i-lucide-search";
       },
       {"lead", toggle},
       {"i-lucide-search"}},
      {"the icon without leading", [](DashboardNavbar& n) { n.icon = "i-lucide-search"; },
       {"i-lucide-search"}, {}},
      {"the title element over the title",
       [](DashboardNavbar& n) {
         n.title = "Library";
         n.title_element = mark("own-title");
       },
       {"own-title", title}, {}},
      {"the given toggle whatever show_toggle says",
       [&customized](DashboardNavbar& n) {
         n.show_toggle = false;
         n.toggle_element = mark("own-toggle");
         n.customize_toggle = [&customized](DashboardSidebarToggle p) {
           customized = true;
           return p;
         };
       },
       {"own-toggle"}, {toggle}},
      {"no toggle", [](DashboardNavbar& n) { n.show_toggle = false; }, {}, {toggle}},
      {"the title area over everything it replaces",
       [](DashboardNavbar& n) {
         n.title_area.emplace();
         n.title_area->push_back(mark("area"));
         n.leading.push_back(mark("lead"));
         n.trailing.push_back(mark("trail"));
         n.icon = "i-lucide-search";
         n.title = "Library";
       },
       {"area", toggle}, {"lead", "trail", "i-lucide-search", title}},
  };
  for (const Case& c : cases) {
    fw::TestApp t;
    fw::testing::TestWindow w(t, {800, 200}, [&](fw::Window&, fw::App&) {
      DashboardNavbar navbar("navbar");
      // Runs inside the builder, so each build gets a new navbar with new elements; rendering
      // moves them out.
      c.set(navbar);
      return fw::AnyElement(std::move(navbar));
    });
    w.draw();
    for (const fw::ElementId& id : c.shown) EXPECT_TRUE(w.find(id)) << c.what << ": " << to_string(id);
    for (const fw::ElementId& id : c.absent) EXPECT_FALSE(w.find(id)) << c.what << ": " << to_string(id);
    std::vector<std::string> texts;
    // Ids alone would miss a title drawn as bare text, so the painted text is searched too.
    // "Library" is set only where a title element or title area must hide it, hence no case may
    // paint it.
    for (const auto& p : w.window().scene().primitives) {
      if (const auto* x = std::get_if<fw::PaintText>(&p.kind)) texts.push_back(x->text);
    }
    EXPECT_EQ(std::find(texts.begin(), texts.end(), "Library"), texts.end()) << c.what;
  }
  EXPECT_FALSE(customized);

  // On the right, the toggle comes after the right-hand elements, at the bar's end.
  fw::TestApp t;
  fw::testing::TestWindow w(t, {800, 200}, [&](fw::Window&, fw::App&) {
    DashboardNavbar navbar("navbar");
    navbar.title = "Library";
    navbar.toggle_on_right = true;
    navbar.right.push_back(mark("end"));
    return fw::AnyElement(std::move(navbar));
  });
  w.draw();
  EXPECT_FLOAT_EQ(w.find(title)->origin.x, 24);
  EXPECT_GT(w.find(toggle)->origin.x, w.find("end")->origin.x);
  // The toggle's right edge meets the 24 px side padding of an 800 px window, so it ends at 776.
  EXPECT_FLOAT_EQ(w.find(toggle)->origin.x + w.find(toggle)->size.width, 800 - 24);
}

// With their hide flags off both buttons show at every width; outside a group they show the
// closed and expanded states, and a press without a callback changes nothing.
TEST(DashboardSidebarButtons, WithoutTheirHideFlagsBothShowAtEveryWidth) {
  // Just below the wide limit, exactly at it, and with no group, where the 1000 px window counts.
  for (const std::optional<float> viewport : {std::optional<float>(1023.9f), std::optional<float>(1024),
                                              std::optional<float>()}) {
    fw::TestApp t;
    fw::testing::TestWindow w(t, {1000, 200}, [&](fw::Window&, fw::App&) {
      DashboardSidebarToggle toggle("toggle");
      toggle.hide_when_wide = false;
      DashboardSidebarCollapse collapse("collapse");
      collapse.hide_when_narrow = false;
      fw::Div row = fw::div().flex().flex_row().items_start();
      row.child(fw::AnyElement(std::move(toggle))).child(fw::AnyElement(std::move(collapse)));
      if (!viewport) return fw::AnyElement(std::move(row));
      DashboardGroup group;
      group.viewport_width = viewport;
      group.child(fw::AnyElement(std::move(row)));
      return fw::AnyElement(std::move(group));
    });
    w.draw();
    const std::string where = viewport ? std::to_string(*viewport) : "no group";
    ASSERT_TRUE(w.find("toggle")) << where;
    ASSERT_TRUE(w.find("collapse")) << where;
    // The presses are tried only without a group, since inside one they could change the group's
    // state.
    if (viewport) continue;
    w.click(w.center_of("toggle"));
    w.click(w.center_of("collapse"));
    w.draw();
    // Still the icons for closed and expanded after both presses and a new draw.
    EXPECT_TRUE(w.find("i-lucide-menu"));
    EXPECT_TRUE(w.find("i-lucide-panel-left-close"));
  }
}

}  // namespace
}  // namespace vorl::components
