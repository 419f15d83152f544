/*
 * Covers the bar list on two levels: the sort, fraction and largest-value helpers are called
 * directly on plain vectors, while the view is rendered into a harness window and judged by its
 * painted quads, accessibility nodes, element styles and the effect of simulated input. Both
 * fixtures hand the harness a callback that builds a new list on every call, so the tests drive a
 * rendered list instead of editing one. Clicks come back through vectors of labels filled by the
 * list's listener. Row ids count positions in the sorted list, so a test has to work out the order
 * before it addresses a row.
 */
#include "ui-library/components/chart/bar_list/bar_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "ui-library/components/chart/testing/chart_testing.h"
#include "framework/testing/fake_url_opener.h"
#include "ui-library/components/overlay/overlay_testing.h"
#include "ui-library/router/links.h"

namespace vorl::components {
namespace {

using chart_testing::nodes_with_role;
using overlay_testing::Harness;
using Role = fw::accessibility::Role;

constexpr double kBarListInf = std::numeric_limits<double>::infinity();
constexpr double kBarListNan = std::numeric_limits<double>::quiet_NaN();

// Items get neither link nor icon; a test adds those by index afterwards, and that index is the
// place in this list, since sorting happens only at render.
std::vector<BarListItem> items_of(std::initializer_list<std::pair<const char*, double>> list) {
  std::vector<BarListItem> out;
  for (const auto& [label, value] : list) out.push_back({std::nullopt, label, std::nullopt, value});
  return out;
}

std::vector<std::string> labels_of(const std::vector<BarListItem>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i.label);
  return out;
}

TEST(BarListOrder, StableTotalOrderBothWays) {
  // "c" and "d" tie at 5 to show stability. NaN, -0.0 and 0 separate the total order from
  // operator<, under which -0.0 equals 0 and NaN is not ordered at all.
  auto items = items_of({{"a", 3}, {"b", 10}, {"c", 5}, {"d", 5}, {"n", kBarListNan}, {"m", -0.0}, {"z", 0}});
  auto down = items;
  sort_bar_items_descending(down);
  EXPECT_EQ(labels_of(down), (std::vector<std::string>{"n", "b", "c", "d", "a", "z", "m"}));
  auto up = items;
  sort_bar_items_ascending(up);
  // Not the reverse of the descending result: "c" still precedes "d", because equal values keep
  // their input order in both directions.
  EXPECT_EQ(labels_of(up), (std::vector<std::string>{"m", "z", "a", "c", "d", "b", "n"}));
}

TEST(BarListOrder, FractionsOfTheLargest) {
  struct Case {
    double value, largest, want;
  };
  // The edge cases are those where a bare division misleads: 3 / 0 is infinite and infinity /
  // infinity is NaN, yet both must give 0. The clamp shows in -5 / 10, which becomes 0, and 20 /
  // 10, which becomes 1.
  const Case cases[] = {{10, 10, 1}, {5, 10, 0.5}, {-5, 10, 0}, {3, 0, 0},
                        {5, kBarListInf, 0}, {kBarListInf, kBarListInf, 0}, {kBarListNan, 10, 0}, {20, 10, 1}};
  for (const Case& c : cases) EXPECT_EQ(bar_list_fraction(c.value, c.largest), c.want) << c.value;
  // The search starts from 0, so -3 cannot win and the NaN is passed over. Infinity does count as
  // the largest in the next check, which leaves finite values a share of 0.
  EXPECT_EQ(bar_list_largest(items_of({{"a", -3}, {"b", kBarListNan}})), 0);
  EXPECT_EQ(bar_list_largest(items_of({{"a", 2}, {"b", kBarListInf}})), kBarListInf);
}

// The render callback captures `this`, so a fixture must stay where it was constructed and not be
// copied or moved.
struct ListFixture {
  Harness h{{400, 300}};
  std::function<BarList()> make;
  explicit ListFixture(std::function<BarList()> m) : make(std::move(m)) {
    h.set([this](fw::Window&, fw::App&) -> fw::AnyElement {
      fw::Div root = overlay_testing::full_root();
      root.child(fw::div().w(fw::px(300)).child(make()));
      return root;
    });
  }
  std::vector<fw::PaintQuad> bars(fw::Hsla tint) {
    std::vector<fw::PaintQuad> out;
    // An exact match on the fill tells the bars from the other quads, so the caller has to derive
    // the tint by the same arithmetic as the list does.
    for (const auto& q : chart_testing::painted_quads(h.window()))
      if (q.background == fw::Fill{tint}) out.push_back(q);
    return out;
  }
};

TEST(BarListView, RowsBarsTextsAndRoles) {
  ListFixture f([] {
    BarList l("devices");
    l.items = items_of({{"Tablet", 3}, {"Phone", 10}, {"Laptop", 5}, {"Watch", -2}});
    // Index 1 is Phone in input order. The default descending sort then makes the rows Phone 10,
    // Laptop 5, Tablet 3, Watch -2, which is the order of all the checks below.
    l.items[1].icon = "i-lucide-check";
    return l;
  });
  const auto& t = theme::current_resolved_theme(f.h.app());
  fw::Hsla tint = t.primary;
  // With no colour given, the bars are expected in the theme's primary at a fifth of its alpha.
  tint.a *= 0.2f;
  const auto bars = f.bars(tint);
  ASSERT_EQ(bars.size(), 4u);
  // Each row's bar area ends where its value text begins, so the shares are near, not exact.
  const float full = bars[0].bounds.size.width;
  // Laptop is 5 / 10 of Phone's bar, and Tablet below is 3 / 10.
  EXPECT_NEAR(bars[1].bounds.size.width / full, 0.5, 0.03);
  EXPECT_NEAR(bars[2].bounds.size.width / full, 0.3, 0.02);
  EXPECT_FLOAT_EQ(bars[3].bounds.size.width, 2);  // negative: a sliver
  EXPECT_FLOAT_EQ(bars[0].bounds.size.height, 32);
  const auto list = nodes_with_role(f.h.window(), Role::List);
  ASSERT_EQ(list.size(), 1u);
  const auto rows = nodes_with_role(f.h.window(), Role::ListItem);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].properties.name, "Phone: 10");
  EXPECT_EQ(rows[3].properties.name, "Watch: -2");
  EXPECT_TRUE(nodes_with_role(f.h.window(), Role::Button).empty());
  EXPECT_TRUE(f.h.win->find(fw::ElementId("i-lucide-check"))) << "Phone's icon before its label";
  // Not clickable: no tab stop takes the focus.
  f.h.win->keystroke("tab");
  for (const auto& n : f.h.window().accessibility_tree().nodes) EXPECT_FALSE(n.focused);
}

TEST(BarListView, ClickableRowsAreButtonsAndReportTheItem) {
  std::vector<std::string> clicked;
  // The listener keeps a reference to `clicked`, which is therefore declared before the fixture
  // and outlives it.
  ListFixture f([&] {
    BarList l("series");
    // Infinity sorts first, so "Two" is row 0 and "One" is row 1.
    l.items = items_of({{"One", 1}, {"Two", kBarListInf}});
    // The finite check has to come before the cast, as converting infinity to int is undefined
    // behaviour.
    l.format_value = std::make_shared<const std::function<std::string(double)>>(
        [](double v) { return std::isfinite(v) ? std::to_string(static_cast<int>(v)) + " min" : "∞"; });
    l.on_click = std::make_shared<const std::function<void(const BarListItem&, fw::Window&, fw::App&)>>(
        [&](const BarListItem& i, fw::Window&, fw::App&) { clicked.push_back(i.label); });
    return l;
  });
  const auto buttons = nodes_with_role(f.h.window(), Role::Button);
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_EQ(buttons[0].properties.name, "Two: ∞");
  EXPECT_EQ(buttons[1].properties.name, "One: 1 min");
  f.h.win->click(f.h.win->center_of(fw::ElementId("row", 1)));
  EXPECT_EQ(clicked, std::vector<std::string>{"One"});
  // Keyboard: tab to the first row, enter activates it.
  f.h.win->keystroke("tab");
  f.h.win->keystroke("enter");
  EXPECT_EQ(clicked, (std::vector<std::string>{"One", "Two"}));
}

// A row with a link is a link with the pointing hand whatever the setting; its click follows
// the link and then still reports the item to the list's listener.
TEST(BarListView, ALinkRowFollowsItsLinkAndThenReportsTheClick) {
  fw::testing::FakeUrlOpener opener;
  std::vector<std::string> clicked;
  ListFixture f([&] {
    BarList l("links");
    l.items = items_of({{"Site", 2}, {"Plain", 1}});
    l.items[0].link = router::External("https://a.example/");
    l.on_click = std::make_shared<const std::function<void(const BarListItem&, fw::Window&, fw::App&)>>(
        [&](const BarListItem& i, fw::Window&, fw::App&) { clicked.push_back(i.label); });
    return l;
  });
  // Installed before the click, so that the followed link is recorded by the fake and not opened.
  f.h.t.update([&](fw::App& app) { router::set_url_opener(opener.opener(), app); });
  const auto links = nodes_with_role(f.h.window(), Role::Link);
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].properties.name, "Site: 2");
  // The listener belongs to the whole list, so the row without a link becomes a button while the
  // linked one keeps the link role.
  EXPECT_EQ(nodes_with_role(f.h.window(), Role::Button).size(), 1u);
  const fw::ElementId link_row("row", 0), button_row("row", 1);
  EXPECT_EQ(f.h.win->style_of(link_row)->cursor, fw::Cursor::PointingHand);
  EXPECT_EQ(f.h.win->style_of(button_row)->cursor, fw::Cursor::Arrow);
  f.h.win->click(f.h.win->center_of(link_row));
  EXPECT_EQ(opener.opened(), std::vector<std::string>{"https://a.example/"});
  EXPECT_EQ(clicked, std::vector<std::string>{"Site"});
}

TEST(BarListView, UnsortedKeepsTheCallersOrder) {
  ListFixture f([] {
    BarList l("plain");
    l.items = items_of({{"a", 1}, {"b", 3}, {"c", 2}});
    // 7 names no enumerator but is a legal value, because the enum has a fixed underlying type. It
    // must behave like Unsorted: a, b, c and not b, c, a.
    l.sort = static_cast<BarListSort>(7);
    return l;
  });
  const auto rows = nodes_with_role(f.h.window(), Role::ListItem);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].properties.name, "a: 1");
  EXPECT_EQ(rows[2].properties.name, "c: 2");
}

// A thousand rows (or `count`) in a box 300 px tall that scrolls.
struct LongListFixture {
  Harness h{{400, 300}};
  std::vector<std::string> clicked;
  explicit LongListFixture(bool clickable, int count = 1000) {
    h.set([this, clickable, count](fw::Window& w, fw::App& a) -> fw::AnyElement {
      BarList l("long");
      // Keeps "Source i" at row i; the default descending order would put Source 999 at row 0.
      l.sort = BarListSort::Unsorted;
      for (int i = 0; i < count; ++i) {
        l.items.push_back({std::nullopt, "Source " + std::to_string(i), std::nullopt, static_cast<double>(i)});
      }
      if (clickable) {
        l.on_click = std::make_shared<const std::function<void(const BarListItem&, fw::Window&, fw::App&)>>(
            [this](const BarListItem& i, fw::Window&, fw::App&) { clicked.push_back(i.label); });
      }
      fw::Div root = overlay_testing::full_root();
      // The fixed height is what makes the list overflow: a thousand rows at 38 px each are far
      // taller than 300 px.
      root.child(fw::div().id("scroller").w(fw::px(300)).h(fw::px(300)).overflow_y_scroll().child(
          std::move(l).render(w, a)));
      return root;
    });
  }
  std::vector<std::string> rows(Role role = Role::ListItem) {
    std::vector<std::string> out;
    for (const auto& n : nodes_with_role(h.window(), role)) out.push_back(n.properties.name);
    return out;
  }
  bool has(const std::string& name) {
    const auto r = rows();
    return std::find(r.begin(), r.end(), name) != r.end();
  }
};

// Every row is an element of its own with its id, however long the list and wherever it
// scrolls, and a far row hovers, takes the focus and the click like the first.
TEST(BarListView, EveryRowOfALongListIsItsOwnClickableElement) {
  LongListFixture f(true);
  EXPECT_EQ(f.rows(Role::Button).size(), 1000u);
  const auto first = f.h.win->find(fw::ElementId("row", 0));
  const auto last = f.h.win->find(fw::ElementId("row", 999));
  ASSERT_TRUE(first && last);
  EXPECT_FLOAT_EQ(last->origin.y - first->origin.y, 999 * 38);  // 32 px and a 6 px gap each

  // Scrolls by 19000 px. Row 503 starts at 503 * 38 = 19114, so it lands 114 px below the top of
  // the box and fits inside it with its 32 px.
  f.h.win->scroll(f.h.win->center_of(fw::ElementId("scroller")), fw::pixel_delta(0, -500 * 38));
  const fw::ElementId far("row", 503);
  // The pointer has to be over the row before its style is read, since the raised background
  // belongs to the hover.
  f.h.win->move_to(f.h.win->center_of(far));
  const auto style = f.h.win->style_of(far);
  ASSERT_TRUE(style);
  const auto& t = theme::current_resolved_theme(f.h.app());
  EXPECT_EQ(style->background, fw::Fill(t.surface_raised)) << "hovered";
  EXPECT_EQ(style->cursor, fw::Cursor::Arrow) << "the pointer-cursor setting is off";
  f.h.win->click(f.h.win->center_of(far));
  EXPECT_EQ(f.clicked, std::vector<std::string>{"Source 503"});
}

TEST(BarListView, TabWalksThroughTheRows) {
  LongListFixture f(true);
  // The first tab lands on row 0, so forty of them reach row 39. That row starts at 39 * 38 = 1482
  // px, well outside the 300 px box, so rows out of view must take the focus too.
  for (int i = 0; i < 40; ++i) f.h.win->keystroke("tab");
  f.h.win->keystroke("enter");
  EXPECT_EQ(f.clicked, std::vector<std::string>{"Source 39"});
  const auto ring = f.h.win->style_of(fw::ElementId("row", 39));
  ASSERT_TRUE(ring && !ring->box_shadow.empty());
  EXPECT_EQ(ring->box_shadow.front().spread, 2);
  // 39 steps back from row 39 end on row 0. The last entry is checked because Source 39 is already
  // in `clicked`.
  for (int i = 0; i < 39; ++i) f.h.win->keystroke("shift-tab");
  f.h.win->keystroke("enter");
  EXPECT_EQ(f.clicked.back(), "Source 0");
}

}  // namespace
}  // namespace vorl::components
