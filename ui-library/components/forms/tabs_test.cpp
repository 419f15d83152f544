/*
 * Drives tab strips through a test window with keys, clicks and a clock moved by hand, then checks
 * the accessibility nodes, bounds and painted styles that result. Most tests build a strip with
 * the id "t" inside a lambda that the window calls again on each render, so changing a captured
 * variable and refreshing acts as an owner passing new props. Captured logs and variables are
 * declared before the window because the lambda refers to them for as long as the window lives.
 * Some tests call the index search, the measurement update or the constructors directly, with no
 * strip involved.
 */
#include "ui-library/components/forms/tabs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "framework/element/text.h"
#include "ui-library/components/action/testing/button_window.h"
#include "ui-library/components/forms/enabled_index.h"
#include "ui-library/components/providers.h"
#include "ui-library/testing/frames.h"
#include "ui-library/use/signal.h"

namespace vorl::components {
namespace {

using namespace std::chrono_literals;
using fw::accessibility::Role;
using testing::ActionWindow;

// Resolved once and kept for the whole run, so references to its colours stay valid. Colours are
// compared exactly, so the windows under test must use the default light theme too.
const theme::ResolvedTheme& tabs_light_theme() {
  static const theme::ResolvedTheme th = theme::resolve_theme(theme::default_theme(), false);
  return th;
}

// One tab per entry, labelled with its index; `{false, true}` gives "Tab 0" enabled and "Tab 1"
// disabled. The accessibility test relies on these labels.
std::vector<TabsItem> tab_items(std::vector<bool> disabled) {
  std::vector<TabsItem> items;
  for (std::size_t i = 0; i < disabled.size(); ++i) {
    items.push_back(TabsItem{.label = "Tab " + std::to_string(i), .disabled = disabled[i]});
  }
  return items;
}

// Finds a tab button by the strip's id and the tab's index, so it works only for strips created
// with the id "t".
fw::ElementId tab_id(std::size_t i) { return fw::child_id("t", std::to_string(i)); }

// What the strip told its owner and which keys went past it.
struct TabsLog {
  // Indexes in the order `on_change` reported them; comparing the whole vector also catches a
  // change reported twice.
  std::vector<std::size_t> changes;
  std::vector<std::string> passed_keys;
};

// The strip inside a box that records the keys the strip lets through.
fw::AnyElement strip_in_key_box(Tabs tabs, TabsLog& log) {
  // Replaces any `on_change` the caller had set, and keeps a reference to `log`, which must
  // outlive the window.
  tabs.on_change = std::make_shared<const Tabs::OnChange>(
      [&log](const std::size_t& i, fw::Window&, fw::App&) { log.changes.push_back(i); });
  // The box is the strip's parent, so a key reaches its listener only when the strip has not
  // stopped it.
  return fw::AnyElement(fw::div()
                            .on_key_down([&log](const fw::KeyDownEvent& e, fw::Window&, fw::App&) {
                              log.passed_keys.push_back(e.keystroke.key);
                            })
                            .child(fw::AnyElement(std::move(tabs))));
}

// Reads the selection from the accessibility nodes, not from the strip's fields, so it is what the
// last frame showed. A tab without a node is passed over, and the lowest match wins.
std::optional<std::size_t> selected_tab(ActionWindow& f, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const auto* node = f.node(tab_id(i));
    if (node && node->properties.selected) return i;
  }
  return std::nullopt;
}

// Nothing is returned when the focus is outside the first `n` tabs or nowhere.
std::optional<std::size_t> focused_tab(ActionWindow& f, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const auto* node = f.node(tab_id(i));
    if (node && node->focused) return i;
  }
  return std::nullopt;
}

// Checks the index search on its own: `First` and `Last` pick from the ends, while `Relative`
// walks from `current` by `step`.
TEST(NextEnabledIndex, WalksPastDisabledItems) {
  using M = EnabledIndexMode;
  struct Case {
    std::vector<bool> disabled;
    std::size_t current;
    M mode;
    int step;
    bool wrap;
    std::optional<std::size_t> want;
  };
  // With {false, true, false} and wrapping, step 1 from 0 passes the disabled 1 and lands on 2,
  // and step -1 goes round the start to 2 as well. Without wrapping, stepping past either end
  // gives nothing. In the first row `Last` gives 0 although `current` is 2, because 0 is the last
  // enabled item.
  const Case cases[] = {
      {{false, true, true}, 2, M::Last, 1, false, 0},
      {{true, false, true}, 0, M::First, 1, false, 1},
      {{true, true}, 0, M::First, 1, false, std::nullopt},
      {{false, false, false}, 2, M::Relative, 1, false, std::nullopt},
      {{false, false, false}, 2, M::Relative, 1, true, 0},
      {{false, true, false}, 0, M::Relative, 1, true, 2},
      {{false, true, false}, 0, M::Relative, -1, true, 2},
      {{false, true, true}, 0, M::Relative, 1, true, 0},  // only itself
      {{true, true, true}, 0, M::Relative, 1, true, std::nullopt},
      {{}, 0, M::Relative, 1, true, std::nullopt},
      {{false, false, false}, 0, M::Relative, -1, false, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(next_enabled_index(c.disabled, c.current, c.mode, c.step, c.wrap), c.want)
        << c.current << " mode " << int(c.mode) << " step " << c.step << " wrap " << c.wrap;
  }
}

// Tab 1 is disabled, so right skips from 0 to 2 and left wraps from 0 to 2; both keys must give
// the same result.
TEST(Tabs, ArrowsSkipDisabledTabsWrapAndSelectAsTheyMove) {
  for (const char* key : {"right", "left"}) {
    TabsLog log;
    ActionWindow f([&] {
      return strip_in_key_box(new_tabs("t", tab_items({false, true, false})), log);
    });
    f.win->keystroke("tab");
    ASSERT_EQ(focused_tab(f, 3), 0u);
    f.win->keystroke(key);
    EXPECT_EQ(log.changes, std::vector<std::size_t>{2}) << key;
    EXPECT_EQ(selected_tab(f, 3), 2u) << key;
    EXPECT_EQ(focused_tab(f, 3), 2u) << key;
    // The earlier "tab" key may be in the log, so only the last entry is compared with the arrow.
    EXPECT_TRUE(log.passed_keys.empty() || log.passed_keys.back() != key) << key;
  }
}

// Starting from the middle tab leaves a neighbour on both sides: right gives 0 when mirrored and
// would give 2 when not.
TEST(Tabs, RightToLeftMirrorsTheArrows) {
  TabsLog log;
  ActionWindow f([&] {
    return strip_in_key_box(new_tabs("t", tab_items({false, false, false})).with_default_value(1),
                            log);
  });
  // The window has already drawn left to right, so the new direction needs another render before
  // the key is sent.
  f.window().set_layout_direction(fw::layout::Direction::Rtl);
  f.refresh();
  f.win->keystroke("tab");
  f.win->keystroke("right");
  EXPECT_EQ(log.changes, std::vector<std::size_t>{0});
}

// In a vertical strip left and right belong to whatever surrounds it, so they must reach the box
// unused and change nothing.
TEST(Tabs, VerticalStripPassesSidewaysKeysAndWrapsUp) {
  TabsLog log;
  ActionWindow f([&] {
    return strip_in_key_box(new_tabs("t", tab_items({false, false, true})).with_vertical(true),
                            log);
  });
  f.win->keystroke("tab");
  // Drops whatever the "tab" key left behind, so the exact comparison below sees just the two
  // arrows.
  log.passed_keys.clear();
  f.win->keystroke("left");
  f.win->keystroke("right");
  EXPECT_TRUE(log.changes.empty());
  EXPECT_EQ(log.passed_keys, (std::vector<std::string>{"left", "right"}));
  f.win->keystroke("up");
  // Up from tab 0 wraps to the end, passes the disabled tab 2 and stops at 1.
  EXPECT_EQ(log.changes, std::vector<std::size_t>{1});
  const auto* list = f.node(fw::child_id("t", "list"));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->role, Role::TabList);
  EXPECT_EQ(list->properties.orientation, fw::accessibility::Orientation::Vertical);
}

// The search comes back to tab 0 itself. That is no change, so `on_change` stays silent, but the
// key still counts as handled and the box must not see it.
TEST(Tabs, OnlyEnabledTabKeepsTheFocusAndTakesTheKey) {
  TabsLog log;
  ActionWindow f([&] {
    return strip_in_key_box(new_tabs("t", tab_items({false, true, true})), log);
  });
  f.win->keystroke("tab");
  log.passed_keys.clear();
  f.win->keystroke("right");
  EXPECT_EQ(focused_tab(f, 3), 0u);
  EXPECT_TRUE(log.changes.empty());
  EXPECT_TRUE(log.passed_keys.empty());
}

TEST(Tabs, AllDisabledHasNoTabStopAndNoClick) {
  TabsLog log;
  ActionWindow f([&] {
    return strip_in_key_box(new_tabs("t", tab_items({true, true, true})), log);
  });
  f.win->keystroke("tab");
  EXPECT_EQ(focused_tab(f, 3), std::nullopt);

  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(f.node(tab_id(i))->properties.disabled);
    EXPECT_FLOAT_EQ(f.win->style_of(tab_id(i))->opacity, 0.75f);
  }
  // Tab 1 is not the selected one, so the missing change comes from its being disabled and not
  // from a click on the current tab.
  f.win->click(f.win->center_of(tab_id(1)));
  EXPECT_TRUE(log.changes.empty());
}

// A caller may select a disabled tab: it stays selected and marked, but it cannot take the focus,
// so the tab stop moves to the first enabled one.
TEST(Tabs, DisabledSelectedTabKeepsTheIndicatorWhileTheFirstEnabledIsTheTabStop) {
  TabsLog log;
  ActionWindow f([&] {
    return strip_in_key_box(new_tabs("t", tab_items({true, false, false})).with_value(0), log);
  });
  EXPECT_EQ(selected_tab(f, 3), 0u);
  const auto indicator = f.win->find(fw::child_id("t", "indicator"));
  const auto tab0 = f.win->find(tab_id(0));
  ASSERT_TRUE(indicator && tab0);
  // In a filled strip the indicator covers exactly the bounds of the selected tab, position and
  // size alike.
  EXPECT_EQ(*indicator, *tab0);
  f.win->keystroke("tab");
  EXPECT_EQ(focused_tab(f, 3), 1u);
  // An arrow moves from the selected tab, not the focused one.
  f.win->keystroke("left");
  EXPECT_EQ(log.changes, std::vector<std::size_t>{2});
}

// Three tabs and a value of 7 show tab 2, the last one.
TEST(Tabs, ControlledValueIsClampedAndOnlyOtherEnabledTabsClick) {
  TabsLog log;
  ActionWindow f([&] {
    return strip_in_key_box(new_tabs("t", tab_items({false, false, false})).with_value(7), log);
  });
  EXPECT_EQ(selected_tab(f, 3), 2u);
  // Tab 2 is already shown as selected, so clicking it reports nothing even though the caller's
  // value is 7 and not 2.
  f.win->click(f.win->center_of(tab_id(2)));
  EXPECT_TRUE(log.changes.empty());
  f.win->click(f.win->center_of(tab_id(1)));
  EXPECT_EQ(log.changes, std::vector<std::size_t>{1});
  // The owner did not pass the new value: the strip still shows its own.
  EXPECT_EQ(selected_tab(f, 3), 2u);
}

// `default_value` counts only when the strip's own state is first made; later renders with another
// default leave the selection alone.
TEST(Tabs, OwnSelectionStartsFromTheFirstDefaultOnly) {
  TabsLog log;
  std::size_t first = 1;
  ActionWindow f([&] {
    return strip_in_key_box(
        new_tabs("t", tab_items({false, false, false})).with_default_value(first), log);
  });
  EXPECT_EQ(selected_tab(f, 3), 1u);
  // The lambda reads `first` on each render, so the refresh really passes a default of 0, and it
  // is ignored.
  first = 0;
  f.refresh();
  EXPECT_EQ(selected_tab(f, 3), 1u);
  f.win->click(f.win->center_of(tab_id(2)));
  EXPECT_EQ(selected_tab(f, 3), 2u);
  EXPECT_EQ(log.changes, std::vector<std::size_t>{2});
}

// While the caller supplies a value it hides the strip's own selection without overwriting or
// dropping it.
TEST(Tabs, OwnSelectionOutlastsRendersTheCallerControls) {
  TabsLog log;
  std::optional<std::size_t> controlled;
  ActionWindow f([&] {
    Tabs tabs = new_tabs("t", tab_items({false, false, false}));
    tabs.value = controlled;
    return strip_in_key_box(std::move(tabs), log);
  });
  // No value is passed yet, so this click stores 2 as the strip's own selection.
  f.win->click(f.win->center_of(tab_id(2)));
  controlled = 0;
  // Two controlled renders in a row, so the stored 2 has to survive more than one frame in which
  // it is not shown.
  f.refresh();
  f.refresh();
  EXPECT_EQ(selected_tab(f, 3), 0u);
  controlled.reset();
  f.refresh();
  EXPECT_EQ(selected_tab(f, 3), 2u);
}

TEST(Tabs, BoundSignalDrivesTheSelectionAndIsWrittenBeforeOnChange) {
  // A signal needs the app, which exists only once the window does, so it starts empty and the
  // first render falls back to a plain box.
  std::optional<use::Signal<std::size_t>> signal;
  std::vector<std::string> order;
  ActionWindow f([&] {
    if (!signal) return fw::AnyElement(fw::div());
    Tabs tabs = tabs_bind_value(new_tabs("t", tab_items({false, false, false})), *signal)
                    .with_on_change([&](const std::size_t& i, fw::Window&, fw::App& a) {
                      // Records the index together with the signal's value at that moment. The
                      // signal holds 2 before the click, so a callback run ahead of the write
                      // would log "signal 2" and not "signal 1".
                      order.push_back("changed to " + std::to_string(i) + ", signal " +
                                      std::to_string(signal->get_untracked(a)));
                    });
    return fw::AnyElement(std::move(tabs));
  });
  // The window drew before the signal existed: make it now and draw again.
  signal.emplace(std::size_t{0}, f.app());
  f.refresh();
  EXPECT_EQ(selected_tab(f, 3), 0u);
  // Only the signal is touched and the page is not refreshed, so the strip must draw again because
  // it read the signal while rendering.
  f.t.update([&](fw::App& a) { signal->set(2, a); });
  f.win->draw();
  EXPECT_EQ(selected_tab(f, 3), 2u);
  f.win->click(f.win->center_of(tab_id(1)));
  EXPECT_EQ(order, std::vector<std::string>{"changed to 1, signal 1"});
  EXPECT_EQ(selected_tab(f, 3), 1u);
}

// With `unmount_on_hide` on, the selected panel has the id "panel"; with it off, each panel has
// its own "panel-N". The ids found therefore tell which mode built them.
TEST(Tabs, PanelsFollowContentAndUnmountOnHide) {
  struct Case {
    bool content, unmount;
    std::optional<std::size_t> bare;  // the item without content
    std::vector<std::string> shown, hidden, absent;
  };
  // Tab 1 is selected in each row. Where `bare` is 1 the selected tab has no content, so no panel
  // appears at all; where it is 0 only "panel-0" is missing, and the other two are built as usual.
  const Case cases[] = {
      {false, true, {}, {}, {}, {"panel", "panel-0", "panel-1", "panel-2"}},
      {true, true, {}, {"panel"}, {}, {"panel-0", "panel-1", "panel-2"}},
      {true, false, {}, {"panel-1"}, {"panel-0", "panel-2"}, {"panel"}},
      {true, true, 1, {}, {}, {"panel"}},
      {true, false, 0, {"panel-1"}, {"panel-2"}, {"panel", "panel-0"}},
  };
  for (const Case& c : cases) {
    ActionWindow f([&] {
      std::vector<TabsItem> items = tab_items({false, false, false});
      for (std::size_t i = 0; i < 3; ++i) {
        // An empty `bare` equals no index, so in those rows all three items get content.
        if (i == c.bare) continue;
        // The body is 10 px high, so a height of zero below can only come from the panel being
        // hidden.
        items[i].content = fw::AnyElement(fw::div().h(fw::px(10)).child(fw::text("Body")));
      }
      return fw::AnyElement(new_tabs("t", std::move(items))
                                .with_default_value(1)
                                .with_content(c.content)
                                .with_unmount_on_hide(c.unmount));
    });
    for (const auto& name : c.shown) EXPECT_TRUE(f.win->find(fw::child_id("t", name))) << name;
    // Built but not displayed (their state survives: see the next test).
    for (const auto& name : c.hidden) {
      const auto bounds = f.win->find(fw::child_id("t", name));
      ASSERT_TRUE(bounds) << name;
      EXPECT_FLOAT_EQ(bounds->size.height, 0) << name;
      EXPECT_FALSE(f.win->style_of(fw::child_id("t", name))) << name;  // not painted
    }
    for (const auto& name : c.absent) EXPECT_FALSE(f.win->find(fw::child_id("t", name))) << name;
  }
}

// Panel content that counts how often its own state was made.
struct CountedPanel {
  int index;
  // Belongs to the test and must outlive the window, since panels write to it while rendering.
  std::vector<int>* made;
  // The callback runs only when no state exists yet under the key, so one entry in `made` means
  // one creation. Both panels use the key "kept", and their states stay apart because each is
  // built under its own panel.
  fw::AnyElement render(fw::Window& window, fw::App& app) && {
    (void)window.with_keyed_state<int>("kept", app, [this](fw::Context<int>&) {
      made->push_back(index);
      return index;
    });
    return fw::AnyElement(fw::div().h(fw::px(10)));
  }
};

TEST(Tabs, HiddenPanelsKeepTheirState) {
  std::vector<int> made;
  ActionWindow f([&] {
    std::vector<TabsItem> items = tab_items({false, false});
    for (int i = 0; i < 2; ++i) items[i].content = fw::AnyElement(CountedPanel{i, &made});
    return fw::AnyElement(new_tabs("t", std::move(items)).with_unmount_on_hide(false));
  });
  // Both panels are built in the first render although only tab 0 is selected.
  EXPECT_EQ(made, (std::vector<int>{0, 1}));
  f.win->click(f.win->center_of(tab_id(1)));
  f.win->click(f.win->center_of(tab_id(0)));
  // Going to tab 1 and back hides and shows each panel once; lost state would have added another
  // entry.
  EXPECT_EQ(made, (std::vector<int>{0, 1}));
}

// Large controls set a lower limit on the size: Sm is raised to 14 px text with 8 px padding,
// while Xl is already above the limit and keeps its 16 px text.
TEST(Tabs, MediumRowAndTheLargeControlsFloor) {
  struct Case {
    ComponentSize size;
    bool large;
    float padding_x, padding_y, text, line;
  };
  const Case cases[] = {
      {ComponentSize::Md, false, 12, 6, 14, 20},
      {ComponentSize::Sm, false, 10, 6, 12, 16},
      {ComponentSize::Sm, true, 12, 8, 14, 20},
      {ComponentSize::Xl, true, 12, 8, 16, 24},
  };
  for (const Case& c : cases) {
    ActionWindow f(
        [&] { return fw::AnyElement(new_tabs("t", tab_items({false})).with_size(c.size)); });
    if (c.large) {
      // The window has drawn once without the global, so a refresh is needed for the strip to pick
      // it up.
      f.app().set_global(LargeControls{});
      f.refresh();
    }
    const fw::Style s = *f.win->style_of(tab_id(0));
    EXPECT_FLOAT_EQ(s.layout.padding.left.value, c.padding_x) << int(c.size);
    EXPECT_FLOAT_EQ(s.layout.padding.top.value, c.padding_y) << int(c.size);
    EXPECT_FLOAT_EQ(s.layout.column_gap.value, c.padding_y) << int(c.size);
    EXPECT_FLOAT_EQ(s.text.font_size->value, c.text) << int(c.size);
    EXPECT_FLOAT_EQ(s.text.line_height->value, c.line) << int(c.size);
    EXPECT_EQ(s.text.font_weight, 500);
  }
  const TabsMetrics md = tabs_metrics(ComponentSize::Md, false);
  EXPECT_FLOAT_EQ(md.icon_size, 20);
  // Stacking reduces the vertical padding even at the largest size, from 8 to 4.
  EXPECT_FLOAT_EQ(tabs_metrics(ComponentSize::Xl, true).padding_y, 4);
}

// Defaults combine field by field through nested scopes: size from the outer one, colour from the
// inner one, and neither replaces a field whose set flag is on.
TEST(Tabs, ProviderSizeAndColourCombineUnlessTheCallerSetThem) {
  auto scoped = [](TabsDefaults d, fw::AnyElement child) {
    auto entry = std::make_shared<ProviderEntry>();
    entry->defaults.set(d);
    return with_provider_scope(std::move(entry), nullptr, std::move(child));
  };
  struct Case {
    bool set_size, set_color;
    float padding_y;
    fw::Hsla accent;
  };
  const theme::ResolvedTheme& t = tabs_light_theme();
  const Case cases[] = {
      {false, false, 8, t.error},
      {true, false, 6, t.error},
      {false, true, 8, t.info},
  };
  for (const Case& c : cases) {
    ActionWindow f([&] {
      Tabs tabs = new_tabs("t", tab_items({false, false}));
      // Md is also the field's default, so it is the flag alone that keeps the outer Lg away: 6 px
      // of padding with it, 8 without.
      if (c.set_size) tabs.size = ComponentSize::Md, tabs.size_set = true;
      if (c.set_color) tabs.color = theme::ColorRole::Info, tabs.color_set = true;
      // The inner scope leaves `size` empty, which must not hide the Lg given further out.
      return scoped(
          TabsDefaults{.size = ComponentSize::Lg},
          scoped(TabsDefaults{.color = theme::ColorRole::Error}, fw::AnyElement(std::move(tabs))));
    });
    EXPECT_FLOAT_EQ(f.win->style_of(tab_id(0))->layout.padding.top.value, c.padding_y);
    const auto indicator = f.win->style_of(fw::child_id("t", "indicator"));
    ASSERT_TRUE(indicator && indicator->background);
    EXPECT_EQ(std::get<fw::Hsla>(*indicator->background), c.accent);
  }
}

// Neutral has no accent hue to paint with, so the line takes the inverted surface colour and the
// selected label the strong text colour.
TEST(Tabs, UnderlineNeutralUsesTheInvertedSurfaceAndStrongText) {
  const theme::ResolvedTheme& t = tabs_light_theme();
  ActionWindow f([] {
    return fw::AnyElement(new_tabs("t", tab_items({false, false}))
                              .with_variant(TabsVariant::Underline)
                              .with_color(theme::ColorRole::Neutral));
  });
  const auto indicator = f.win->style_of(fw::child_id("t", "indicator"));
  ASSERT_TRUE(indicator && indicator->background);
  EXPECT_EQ(std::get<fw::Hsla>(*indicator->background), t.surface_inverse);
  EXPECT_FLOAT_EQ(f.win->find(fw::child_id("t", "indicator"))->size.height, 1);
  EXPECT_EQ(f.win->style_of(tab_id(0))->text.color, t.text_strong);
  EXPECT_EQ(f.win->style_of(tab_id(1))->text.color, t.text_muted);
}

TEST(Tabs, FirstFramePaintsTheAccentAndTheStripSettlesAfterTwoFrames) {
  // The strip stays out until the window has settled, so that its very first frame can be looked
  // at.
  bool shown = false;
  ActionWindow f([&] {
    if (!shown) return fw::AnyElement(fw::div());
    return fw::AnyElement(new_tabs("t", tab_items({false, false, false})));
  });
  shown = true;
  // Marks the page as changed without drawing, which leaves each of the draws below as exactly one
  // frame.
  f.t.update([&](fw::App& a) {
    f.page.update(a, [](auto&, fw::Context<ActionWindow::Page>& cx) { cx.notify(); });
  });
  f.window().draw(f.app());  // frame 1: no measurement yet
  EXPECT_FALSE(f.win->find(fw::child_id("t", "indicator")));
  const auto first = f.win->style_of(tab_id(0));
  ASSERT_TRUE(first && first->background);
  EXPECT_EQ(std::get<fw::Hsla>(*first->background), tabs_light_theme().primary);
  f.window().draw(f.app());  // frame 2: the indicator, and the tab's own accent gone
  EXPECT_TRUE(f.win->find(fw::child_id("t", "indicator")));
  // The accent must go once the indicator is there, or the selected tab would be painted twice.
  EXPECT_FALSE(f.win->style_of(tab_id(0))->background);
  // Counted after the second frame: five more draws with unchanged bounds must not render the page
  // again, or the strip would never come to rest.
  const auto renders = f.renders();
  for (int i = 0; i < 5; ++i) f.window().draw(f.app());
  EXPECT_FALSE(f.window().needs_draw());
  EXPECT_EQ(f.renders(), renders);
}

// Halfway through, the position is only required to lie strictly between start and end, so the
// test does not depend on the easing curve. At 200 ms it must be exact.
TEST(Tabs, SelectionMovesTheIndicatorOver200Ms) {
  ActionWindow f([] { return fw::AnyElement(new_tabs("t", tab_items({false, false, false}))); });
  const float from = f.win->find(fw::child_id("t", "indicator"))->origin.x;
  const float to = f.win->find(tab_id(2))->origin.x;
  f.win->click(f.win->center_of(tab_id(2)));
  f.win->advance_clock(100ms);
  const float mid = f.win->find(fw::child_id("t", "indicator"))->origin.x;
  EXPECT_GT(mid, from);
  EXPECT_LT(mid, to);
  f.win->advance_clock(100ms);
  EXPECT_FLOAT_EQ(f.win->find(fw::child_id("t", "indicator"))->origin.x, to);
  EXPECT_EQ(vorl::testing::frames_until_quiescent(*f.win), 1);
}

TEST(Tabs, NewTabBoundsMoveTheIndicatorAgain) {
  // A filled strip's tabs share the width, so a narrower box (as a narrower window gives)
  // narrows them.
  float width = 420;
  ActionWindow f([&] {
    return fw::AnyElement(fw::div().w(fw::px(width)).child(fw::AnyElement(
        new_tabs("t", tab_items({false, false, false})).with_default_value(1))));
  });
  const fw::ElementId indicator = fw::child_id("t", "indicator");
  const float wide = f.win->find(tab_id(1))->size.width;
  // The starting point must hold first: the indicator already has the width of tab 1 before the
  // box shrinks.
  ASSERT_FLOAT_EQ(f.win->find(indicator)->size.width, wide);
  width = 300;
  f.refresh();
  // New bounds animate like a new selection, so the clock goes to the end of the movement before
  // positions are compared.
  f.win->advance_clock(200ms);
  const fw::Bounds tab = *f.win->find(tab_id(1));
  // Makes sure the tab really became narrower; otherwise an indicator that never moved would pass
  // the checks below.
  ASSERT_LT(tab.size.width, wide);
  const fw::Bounds moved = *f.win->find(indicator);
  EXPECT_FLOAT_EQ(moved.origin.x, tab.origin.x);
  EXPECT_FLOAT_EQ(moved.size.width, tab.size.width);
  EXPECT_TRUE(vorl::testing::frames_until_quiescent(*f.win));
}

TEST(Tabs, EmptyStripStoresNoMeasurement) {
  TabsMeasurement m;
  // Just the reference, track and indicator, with no tab buttons after them.
  const fw::Bounds three[3] = {};
  EXPECT_FALSE(update_tabs_measurement(m, {}, 2));
  EXPECT_FALSE(update_tabs_measurement(m, three, 0));
  // The reference starts at (10, 10) and the one tab at (14, 12), so the stored origin is (4, 2)
  // and the size stays 30 by 20. The two entries between them are skipped.
  const fw::Bounds four[4] = {{{10, 10}, {0, 0}}, {}, {}, {{14, 12}, {30, 20}}};
  EXPECT_TRUE(update_tabs_measurement(m, four, 1));
  ASSERT_EQ(m.bounds.size(), 1u);
  EXPECT_EQ(m.bounds[0], (fw::Bounds{{4, 2}, {30, 20}}));
  // The same bounds again are no change; this is what lets a stable strip stop rendering.
  EXPECT_FALSE(update_tabs_measurement(m, four, 1));
  // One tab is expected but no button follows the first three children, so the stored bounds are
  // cleared, and going from one entry to none counts as a change.
  EXPECT_TRUE(update_tabs_measurement(m, three, 1));
  EXPECT_TRUE(m.bounds.empty());

  ActionWindow f([] { return fw::AnyElement(new_tabs("t", {})); });
  EXPECT_FALSE(f.win->find(fw::child_id("t", "indicator")));
  EXPECT_TRUE(vorl::testing::frames_until_quiescent(*f.win));
}

// The set flags matter most here: were one on after construction, provider defaults would never
// reach that field.
TEST(TabsConstruction, DefaultsLeaveTheSetFlagsOff) {
  const Tabs empty = new_tabs("downloads-tabs", {});
  EXPECT_TRUE(empty.items.empty());
  EXPECT_EQ(empty.default_value, 0u);
  EXPECT_FALSE(empty.value);
  EXPECT_FALSE(empty.bound_value);
  EXPECT_FLOAT_EQ(empty.gap, 8);
  EXPECT_EQ(empty.variant, TabsVariant::Filled);
  EXPECT_EQ(empty.size, ComponentSize::Md);
  EXPECT_EQ(empty.color, theme::ColorRole::Primary);
  EXPECT_TRUE(empty.content && empty.unmount_on_hide);
  EXPECT_FALSE(empty.vertical || empty.fill || empty.stacked);
  EXPECT_FALSE(empty.color_set || empty.variant_set || empty.size_set);

  const Tabs two = new_tabs_from_array(
      "display-spread", {TabsItem{.label = "One page"}, TabsItem{.label = "Two pages"}});
  ASSERT_EQ(two.items.size(), 2u);
  EXPECT_EQ(two.items[0].label, "One page");
  EXPECT_EQ(two.items[1].label, "Two pages");

  TabsItem item = set_tab_badge(TabsItem{.label = "All"}, "12");
  // The second call replaces "12" and leaves the label alone. A count of zero is still a badge,
  // "0", and not the absence of one.
  item = set_tab_badge(std::move(item), std::to_string(0));
  EXPECT_EQ(item.badge, "0");
  EXPECT_EQ(item.label, "All");

  // A provider colour reaches a constructed strip.
  ActionWindow f([] {
    auto entry = std::make_shared<ProviderEntry>();
    entry->defaults.set(TabsDefaults{.color = theme::ColorRole::Warning});
    return with_provider_scope(std::move(entry), nullptr,
                               fw::AnyElement(new_tabs("t", tab_items({false}))));
  });
  EXPECT_EQ(std::get<fw::Hsla>(*f.win->style_of(fw::child_id("t", "indicator"))->background),
            tabs_light_theme().warning);
}

// The accessible name is the label alone; the badge "3" appears as a text of its own in the tree.
TEST(Tabs, TabsAreNamedSelectedTabNodesWithBadges) {
  ActionWindow f([] {
    std::vector<TabsItem> items = tab_items({false, true});
    items[0] = set_tab_badge(std::move(items[0]), "3");
    return fw::AnyElement(new_tabs("t", std::move(items)));
  });
  const auto* first = f.node(tab_id(0));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->role, Role::Tab);
  EXPECT_EQ(first->name, "Tab 0");
  EXPECT_TRUE(first->properties.selected);
  EXPECT_TRUE(f.node(tab_id(1))->properties.disabled);
  EXPECT_NE(f.window().accessibility_tree().texts.end(),
            std::find(f.window().accessibility_tree().texts.begin(),
                      f.window().accessibility_tree().texts.end(), "3"));
}

TEST(Tabs, HoverTextAndAKeyboardOnlyFocusRing) {
  const theme::ResolvedTheme& t = tabs_light_theme();
  ActionWindow f([] { return fw::AnyElement(new_tabs("t", tab_items({false, false}))); });
  // Tab 1 is not selected, so the pointer lifts its label from the muted to the body colour.
  f.win->move_to(f.win->center_of(tab_id(1)));
  EXPECT_EQ(f.win->style_of(tab_id(1))->text.color, t.text_body);
  f.win->keystroke("tab");
  const fw::Style focused = *f.win->style_of(tab_id(0));
  ASSERT_EQ(focused.box_shadow.size(), 1u);
  fw::Hsla ring = t.primary;
  // The ring is the strip's accent at a quarter of its opacity.
  ring.a *= 0.25f;
  EXPECT_EQ(focused.box_shadow[0].color, ring);
  EXPECT_FLOAT_EQ(focused.box_shadow[0].spread, 3);
  // The click lands on the tab that already has the focus, so the ring goes because the pointer
  // was used and not because the focus moved.
  f.win->click(f.win->center_of(tab_id(0)));
  EXPECT_TRUE(f.win->style_of(tab_id(0))->box_shadow.empty());
}

TEST(Tabs, VerticalUnderlineSitsOnTheInlineStartEdge) {
  for (const auto dir : {fw::layout::Direction::Ltr, fw::layout::Direction::Rtl}) {
    ActionWindow f([] {
      return fw::AnyElement(new_tabs("t", tab_items({false, false}))
                                .with_variant(TabsVariant::Underline)
                                .with_vertical(true));
    });
    f.window().set_layout_direction(dir);
    f.refresh();
    const fw::Bounds list = *f.win->find(fw::child_id("t", "list"));
    const fw::Bounds line = *f.win->find(fw::child_id("t", "indicator"));
    EXPECT_FLOAT_EQ(line.size.width, 1);
    EXPECT_EQ(line.origin.y, f.win->find(tab_id(0))->origin.y);
    if (dir == fw::layout::Direction::Ltr) {
      EXPECT_FLOAT_EQ(line.origin.x, list.origin.x);
    } else {
      // Right to left, the 1 px line ends where the list ends: its left edge plus 1 equals the
      // list's right edge.
      EXPECT_FLOAT_EQ(line.origin.x + 1, list.origin.x + list.size.width);
    }
  }
}

// Filled tabs share the width of a horizontal strip unasked. Underlined ones do so only with
// `fill` or `stacked`, and in a vertical strip `fill` has no effect on them.
TEST(Tabs, WhichTabsShareTheWidthAndTheStackedLabel) {
  struct Case {
    TabsVariant variant;
    bool vertical, fill, stacked, grows;
  };
  const Case cases[] = {
      {TabsVariant::Filled, false, false, false, true},
      {TabsVariant::Underline, false, false, false, false},
      {TabsVariant::Underline, false, true, false, true},
      {TabsVariant::Underline, false, false, true, true},
      {TabsVariant::Underline, true, true, false, false},
  };
  for (const Case& c : cases) {
    ActionWindow f([&] {
      return fw::AnyElement(new_tabs("t", tab_items({false, false}))
                                .with_variant(c.variant)
                                .with_vertical(c.vertical)
                                .with_fill(c.fill)
                                .with_stacked(c.stacked));
    });
    const fw::Style s = *f.win->style_of(tab_id(0));
    EXPECT_FLOAT_EQ(s.layout.flex_grow, c.grows ? 1 : 0)
        << int(c.variant) << c.vertical << c.fill << c.stacked;
    // Stacking turns the tab into a column, icon over label, with 4 px of vertical padding where
    // an unstacked Md tab has 6.
    if (c.stacked) {
      EXPECT_EQ(s.layout.flex_direction, fw::layout::FlexDirection::Column);
      EXPECT_FLOAT_EQ(s.layout.padding.top.value, 4);
    }
  }
}

}  // namespace
}  // namespace vorl::components
