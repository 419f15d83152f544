/*
 * Checks the search button at two levels: the helpers by direct calls, and the drawn button in a
 * test window. The window tests share a fixture that puts one button in a dashboard group and
 * plays the group's owner, recording each requested open value and feeding it back into the next
 * draw. A test sets the fixture's fields first and then opens the window; to try another form it
 * resets the window and opens it again. Results are read from element bounds, painted text,
 * resolved styles and the accessibility tree.
 */
#include "ui-library/components/dashboard/search_button.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/accessibility/accessibility.h"
#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/window/testing/test_window.h"
#include "ui-library/components/dashboard/group.h"
#include "ui-library/components/providers.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

// Covers both ways to a label: the table, whatever the case of the name, and plain upper-casing.
// "ctrl" and "control" are separate entries with different labels, and "esc" is not a short form
// of "escape": it has a length that is looked up but no entry, so it reads "ESC".
TEST(SearchButtonKeys, DisplayNamesAndTheAccessibleShortcut) {
  struct Case {
    const char* name;
    const char* label;
  } cases[] = {
      {"meta", "Ctrl"},
      {"ctrl", "Ctrl"},
      {"command", "\u2318"},
      {"Control", "\u2303"},
      {"Shift", "\u21E7"},
      {"P", "P"},
      {"k", "K"},
      {"esc", "ESC"},
      {"escape", "Esc"},
      {"f1", "F1"},
      {"ArrowRight", "\u2192"},        // 10 bytes: looked up
      {"arrowrightx", "ARROWRIGHTX"},  // 11 bytes: never looked up
      {"del", "DEL"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(key_display_name(c.name), c.label) << c.name;

  const std::vector<std::string> keys{"meta", "k"};
  EXPECT_EQ(search_shortcut_text(keys), "Ctrl+K");
  EXPECT_EQ(search_shortcut_text({}), "");
}

TEST(SearchButtonLook, PressedLooksByInteractionStyle) {
  // Middle grey leaves room on both sides, so a darker and a lighter result can be told apart.
  const fw::Hsla grey{0, 0, 0.5f, 1};
  const SearchButtonPressedLook tactile = search_button_pressed_look(grey, 0, false);
  EXPECT_FLOAT_EQ(tactile.opacity, 0.86f);
  EXPECT_TRUE(tactile.inner_shadow);
  EXPECT_FLOAT_EQ(tactile.shift_down, 1);
  EXPECT_EQ(tactile.background, grey);

  // Passing dark here also shows that style 1 leaves the background alone in dark mode.
  const SearchButtonPressedLook flat = search_button_pressed_look(grey, 1, true);
  EXPECT_FLOAT_EQ(flat.opacity, 0.79f);
  EXPECT_FALSE(flat.inner_shadow);
  EXPECT_EQ(flat.background, grey);

  // Styles 2 and 3 darken (light) or lighten (dark) the background and keep full opacity.
  struct Case {
    std::uint8_t style;
    bool dark;
    float lightness;
  } cases[] = {
      {2, false, 0.5f * 0.88f}, {3, false, 0.5f * 0.9f}, {2, true, 0.55f}, {3, true, 0.55f}};
  for (const Case& c : cases) {
    // Style 2 differs from style 3 only in light mode: black at 0.12 gives 0.44 and at 0.1 gives
    // 0.45. In dark mode both mix in white at 0.1, so 0.5 becomes 0.55.
    const SearchButtonPressedLook look = search_button_pressed_look(grey, c.style, c.dark);
    EXPECT_FLOAT_EQ(look.opacity, 1);
    EXPECT_NEAR(look.background.l, c.lightness, 1e-3) << int(c.style) << c.dark;
    EXPECT_FLOAT_EQ(look.background.a, 1);
  }
  // A transparent pressed background is left as it is.
  const fw::Hsla clear{0, 0, 0.5f, 0};
  EXPECT_EQ(search_button_pressed_look(clear, 2, false).background, clear);
}

// These are the two variants the button falls back to, outline in full and ghost when collapsed,
// so a change in the theme's neutral colours that would alter the button shows up here.
TEST(SearchButtonLook, NeutralOutlineAndGhostColours) {
  const theme::ResolvedTheme t = theme::resolve_theme(theme::default_theme(), false);
  const theme::InteractiveColors outline =
      theme::resolve_interactive_colors(t, theme::ColorRole::Neutral, theme::ColorVariant::Outline);
  EXPECT_EQ(outline.background, t.surface);
  EXPECT_EQ(outline.text, t.text_body);
  EXPECT_EQ(outline.border, t.line_strong);
  EXPECT_EQ(outline.hover_background, t.surface_raised);
  EXPECT_EQ(outline.pressed_text, t.text_strong);
  // The ring is the inverse surface at a quarter of its alpha.
  EXPECT_FLOAT_EQ(outline.focus_ring.a, t.surface_inverse.a * 0.25f);
  const theme::InteractiveColors ghost =
      theme::resolve_interactive_colors(t, theme::ColorRole::Neutral, theme::ColorVariant::Ghost);
  // Ghost has no background of its own until the pointer is over it, when it takes the same raised
  // surface as outline.
  EXPECT_FLOAT_EQ(ghost.background.a, 0);
  EXPECT_FLOAT_EQ(ghost.hover_border.a, 0);
  EXPECT_EQ(ghost.hover_background, t.surface_raised);
}

// Nests two providers: the outer sets all three fields, the inner only the size. This tells a
// merge field by field from one where the innermost record replaces the others whole.
TEST(SearchButtonLook, ProviderDefaultsFillOnlyWhatTheCallerLeftUnset) {
  fw::TestApp t;
  fw::App& app = t.app();
  auto outer = std::make_shared<ProviderEntry>();
  outer->defaults.set(SearchButtonDefaults{.size = ComponentSize::Xs,
                                           .variant = theme::ColorVariant::Soft,
                                           .color = theme::ColorRole::Error});
  auto inner = std::make_shared<ProviderEntry>();
  inner->defaults.set(SearchButtonDefaults{.size = ComponentSize::Lg});
  {
    // The scopes last until the end of this block, so the inner one must be opened second and the
    // last check has to stand outside.
    ProviderScope o(app, outer);
    ProviderScope i(app, inner);
    DashboardSearchButton plain;
    resolve_search_button_look(plain, app);
    EXPECT_EQ(plain.size, ComponentSize::Lg);  // innermost
    EXPECT_EQ(plain.variant, theme::ColorVariant::Soft);
    EXPECT_EQ(plain.color, theme::ColorRole::Error);

    DashboardSearchButton chosen;
    // The colour keeps its default value and only its flag is raised. It must still hold against
    // the provider's Error, which shows that the flag decides and not a difference from the
    // default.
    chosen.size_set = chosen.color_set = true;
    chosen.size = ComponentSize::Sm;
    resolve_search_button_look(chosen, app);
    EXPECT_EQ(chosen.size, ComponentSize::Sm);
    EXPECT_EQ(chosen.color, theme::ColorRole::Neutral);
    EXPECT_EQ(chosen.variant, theme::ColorVariant::Soft);
  }
  // With both scopes gone, the button keeps its own defaults; the variant stays empty, so that
  // render can still choose it by form.
  DashboardSearchButton outside;
  resolve_search_button_look(outside, app);
  EXPECT_EQ(outside.size, ComponentSize::Md);
  EXPECT_FALSE(outside.variant.has_value());
}

// A group of 1000 px holding one search button in a 300 px slot; the group's search-open flag is the test's.
class SearchButtonWindow : public ::testing::Test {
 protected:
  // The build callback reads the fixture's fields through `this` each time it runs, so a changed
  // `search_open` shows on the next draw. The first draw is done here, so bounds and nodes can be
  // looked up as soon as it returns.
  void open_window() {
    w.emplace(t, fw::Size{1000, 400}, [this](fw::Window&, fw::App&) {
      DashboardGroup group;
      group.viewport_width = viewport;
      group.search_open = search_open;
      // Stands in for the application: it stores the requested value and refreshes the window.
      // Without storing it, the next render would see the old value and a second press would ask
      // for true again.
      group.on_search_open_change =
          std::make_shared<const std::function<void(bool, fw::Window&, fw::App&)>>(
              [this](bool v, fw::Window& win, fw::App&) {
                requests.push_back(v);
                search_open = v;
                win.refresh();
              });
      DashboardSearchButton button;
      button.shortcut_keys = {"meta", "k"};
      button.icon = "i-lucide-search";
      // Runs last, so a test can override the keys and the icon given above.
      if (tweak) tweak(button);
      group.child(fw::AnyElement(
          fw::div().id("slot").w(fw::px(300)).flex().items_start().child(std::move(button))));
      return fw::AnyElement(fw::div().w(fw::px(1000)).h_full().child(std::move(group)));
    });
    w->draw();
  }
  // Collects text from the painted scene, so a string that exists only as an accessible name is
  // not in the list.
  std::vector<std::string> drawn_texts() {
    std::vector<std::string> out;
    for (const auto& p : w->window().scene().primitives) {
      if (const auto* x = std::get_if<fw::PaintText>(&p.kind)) out.push_back(x->text);
    }
    return out;
  }
  // Returns the first node with the button role, or null when there is none. The pointer leads
  // into the window's tree, so it must not be used after the window is reset.
  const fw::accessibility::Node* button_node() {
    for (const auto& node : w->window().accessibility_tree().nodes) {
      if (node.role == fw::accessibility::Role::Button) return &node;
    }
    return nullptr;
  }

  // Counts exact matches of any role, so a tooltip bubble with the button's name is counted along
  // with the button.
  int nodes_named(std::string_view name) {
    int n = 0;
    for (const auto& node : w->window().accessibility_tree().nodes) n += node.name == name;
    return n;
  }

  // Declared before the window, and so destroyed after it: the window is built on this app and
  // must go first.
  fw::TestApp t;
  std::optional<float> viewport = 1024;
  bool search_open = false;
  std::vector<bool> requests;
  // When set, adjusts the button on every build; it has to stay valid as long as the window may
  // draw.
  std::function<void(DashboardSearchButton&)> tweak;
  std::optional<fw::testing::TestWindow> w;
};

// The first two rows fix the breakpoint: 1024 shows the hints and 1023.9 does not. The other two
// are well above it, so there only the collapsed form or the empty key list can hide them.
TEST_F(SearchButtonWindow, KeyHintsFromTheWideBreakpointInTheFullFormOnly) {
  struct Case {
    float viewport;
    bool collapsed;
    bool empty_keys;
    bool hints;
  } cases[] = {{1024, false, false, true},
               {1023.9f, false, false, false},
               {1280, true, false, false},
               {1280, false, true, false}};
  for (const Case& c : cases) {
    viewport = c.viewport;
    // The case is copied, because the fixture keeps the callback after this pass of the loop.
    tweak = [c](DashboardSearchButton& b) {
      b.collapsed = c.collapsed;
      if (c.empty_keys) b.shortcut_keys.clear();
    };
    w.reset();
    open_window();
    const std::string where = std::to_string(c.viewport) + (c.collapsed ? " collapsed" : "");
    EXPECT_EQ(w->find(fw::child_id("search", "keys")).has_value(), c.hints) << where;
    const std::vector<std::string> texts = drawn_texts();
    // The boxes paint "CTRL" in capitals, unlike the accessible shortcut "Ctrl+K" checked below.
    const bool has_ctrl = std::find(texts.begin(), texts.end(), "CTRL") != texts.end();
    const bool has_k = std::find(texts.begin(), texts.end(), "K") != texts.end();
    EXPECT_EQ(has_ctrl && has_k, c.hints) << where;
    // The accessible shortcut is there whether or not the hints show.
    const auto* node = button_node();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->name, "Search\u2026");
    EXPECT_EQ(node->properties.key_shortcuts, c.empty_keys ? "" : "Ctrl+K") << where;
    // Collapsed: a square.
    const fw::Bounds b = *w->find("search");
    if (c.collapsed) {
      EXPECT_FLOAT_EQ(b.size.width, b.size.height);
    }
  }
}

// The two ends of sizing: a size the caller sets, read from the last table row, and the default
// size raised by the app-wide floor.
TEST_F(SearchButtonWindow, LargestSizeAndTheAppWideSizeFloor) {
  tweak = [](DashboardSearchButton& b) {
    b.size = ComponentSize::Xl;
    b.size_set = true;
  };
  open_window();
  EXPECT_FLOAT_EQ(w->find("search")->size.height, 40);
  // The label starts after the 1 px border, 12 px padding, the 24 px icon and an 8 px gap.
  EXPECT_FLOAT_EQ(w->find(fw::child_id("search", "label"))->origin.x - w->find("search")->origin.x,
                  1 + 12 + 24 + 8);
  for (const auto& p : w->window().scene().primitives) {
    // Narrows the check to the label; the key boxes also paint text, in their own smaller size.
    if (const auto* x = std::get_if<fw::PaintText>(&p.kind); x && x->text == "Search\u2026") {
      EXPECT_FLOAT_EQ(x->font_size, 16);
      EXPECT_FLOAT_EQ(x->line_height, 24);
    }
  }
  // With the floor installed, the default size 2 draws as size 3.
  tweak = nullptr;
  // Clearing `tweak` first takes away the Xl size, which would hide the floor's effect. The
  // default row is 32 px high and the next one 36 px, the height expected below.
  t.app().set_global(LargeControls{});
  w.reset();
  open_window();
  EXPECT_FLOAT_EQ(w->find("search")->size.height, 36);
}

TEST_F(SearchButtonWindow, APressTogglesTheGroupFlagUnlessTheCallerHandlesIt) {
  open_window();
  w->click(w->center_of("search"));
  // The redraw is needed between the presses: the click handler holds the open value of the frame
  // it was built in, so without it the second press would ask for true again.
  w->draw();
  EXPECT_EQ(requests, std::vector<bool>{true});
  w->click(w->center_of("search"));
  w->draw();
  EXPECT_EQ(requests, (std::vector<bool>{true, false}));

  int own = 0;
  tweak = [&own](DashboardSearchButton& b) {
    b.on_click = std::make_shared<const ButtonClick>(
        [&own](const fw::ClickEvent&, fw::Window&, fw::App&) { ++own; });
  };
  // Drops the two earlier requests, so an empty list at the end proves that the caller's handler
  // replaced the group's and did not run beside it.
  requests.clear();
  w.reset();
  open_window();
  w->click(w->center_of("search"));
  EXPECT_EQ(own, 1);
  EXPECT_TRUE(requests.empty());
}

TEST_F(SearchButtonWindow, BlockWidthAndTheTooltipOfTheCollapsedForm) {
  struct Case {
    bool collapsed, block, tooltip;
    float width;
    int search_names;  // the button, and the tooltip's bubble when it shows
  } cases[] = {{true, true, true, 300, 2}, {true, false, false, 32, 1}, {false, true, true, 300, 1}};
  for (const Case& c : cases) {
    tweak = [c](DashboardSearchButton& b) {
      b.collapsed = c.collapsed;
      b.block = c.block;
      b.tooltip = c.tooltip;
    };
    w.reset();
    open_window();
    const std::string where = std::string(c.collapsed ? "collapsed" : "full") +
                              (c.block ? " block" : "") + (c.tooltip ? " tooltip" : "");
    const fw::Bounds b = *w->find("search");
    EXPECT_FLOAT_EQ(b.size.width, c.width) << where;
    if (c.collapsed) {
      const fw::Bounds icon = *w->find("i-lucide-search");
      // Compares centres and not left edges, so it holds for both the square and the 300 px wide
      // form.
      EXPECT_FLOAT_EQ(icon.origin.x + icon.size.width / 2, b.origin.x + b.size.width / 2) << where;
    }
    w->move_to(w->center_of("search"));
    // The tooltip waits for the pointer to rest, so the test clock is moved on before the nodes
    // are counted.
    w->advance_clock(std::chrono::milliseconds(700));
    EXPECT_EQ(nodes_named("Search\u2026"), c.search_names) << where;
  }
}

// With no group around it, the button takes the width for its breakpoint from the window, so the
// window itself is made 1024 and then 1023 px wide.
TEST(SearchButtonOutsideAGroup, HintsFollowTheWindowWidthAndAPressChangesNothing) {
  for (const float width : {1024.0f, 1023.0f}) {
    fw::TestApp t;
    fw::testing::TestWindow w(t, fw::Size{width, 300}, [&](fw::Window&, fw::App&) {
      DashboardSearchButton button;
      button.shortcut_keys = {"meta", "k"};
      return fw::AnyElement(fw::div().flex().items_start().child(std::move(button)));
    });
    w.draw();
    EXPECT_EQ(w.find(fw::child_id("search", "keys")).has_value(), width >= 1024) << width;
    // No setter to call: the press is a no-op, not a call through an empty handler.
    w.click(w.center_of("search"));
    w.draw();
    // Looks again after the press and the redraw: the hints must be as they were before.
    EXPECT_EQ(w.find(fw::child_id("search", "keys")).has_value(), width >= 1024) << width;
  }
}

// Pressed, the button looks as the theme in force says, while its cursor follows the app-wide
// pointer choice.
TEST(SearchButtonLook, ThePressedLookFollowsTheThemeInForce) {
  fw::TestApp t;
  theme::ThemeSettings settings;
  settings.pointer_cursor = true;
  // The app-wide pointer choice goes in before any window is built; the first pass, without a
  // theme of its own, then draws under a theme that gives style 0.
  t.update([&](fw::App& app) {
    theme::install_theme_settings(app, settings);
    theme::apply_theme(app);
  });
  const theme::ResolvedTheme arrow = theme::resolve_theme(theme::default_theme(), false);
  // The second pass depends on this: without the arrow cursor in the default theme, both passes
  // would give the same pressed look and prove nothing.
  ASSERT_TRUE(arrow.arrow_cursor);
  for (const bool own_theme : {false, true}) {
    fw::testing::TestWindow w(t, fw::Size{400, 200}, [&](fw::Window&, fw::App&) {
      fw::AnyElement button(DashboardSearchButton{});
      if (!own_theme) return fw::AnyElement(fw::div().flex().items_start().child(std::move(button)));
      // The nested theme changes the pressed look of the button below it, but the cursor still
      // comes from the app-wide setting, hence the pointing hand in both passes.
      return fw::AnyElement(Theme{.id = "arrow", .theme = arrow}.child(std::move(button)));
    });
    w.draw();
    EXPECT_EQ(w.style_of("search")->cursor, fw::Cursor::PointingHand) << own_theme;
    // Pressed and not yet released, so the next draw resolves the button's active style.
    w.press(w.center_of("search"));
    w.draw();
    const fw::Style pressed = *w.style_of("search");
    // Style 1 under the nested theme fades to 0.79 and has no inner shadow; style 0 fades to 0.86
    // and has one.
    EXPECT_FLOAT_EQ(pressed.opacity, own_theme ? 0.79f : 0.86f);
    EXPECT_EQ(pressed.box_shadow.empty(), own_theme);
    w.release(w.center_of("search"));
  }
}

}  // namespace
}  // namespace vorl::components
