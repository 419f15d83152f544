/*
 * Runs switches in a test window with simulated clicks, keys and clock steps, then checks what was
 * reported to the callback, the accessibility properties, the measured sizes and the painted
 * quads. Each window is given a builder function that makes the switch anew for a render, so tests
 * can change captured variables and refresh. Positions and fades are read from the painted scene
 * by colour, which lets the tests see the animation midway rather than just the final state.
 */
#include "ui-library/components/forms/switch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "framework/element/div.h"
#include "ui-library/components/action/catalog.h"
#include "ui-library/components/action/testing/button_window.h"
#include "ui-library/components/focus.h"
#include "ui-library/components/providers.h"

namespace vorl::components {
namespace {

using namespace std::chrono_literals;
using fw::accessibility::Role;
using fw::accessibility::Toggle;
using testing::ActionWindow;

// Registers the library's actions and focus bindings before a test sends keys, since the Tab,
// Space and Enter tests go through the keyboard.
struct SwitchWindow : ActionWindow {
  explicit SwitchWindow(std::function<fw::AnyElement()> m) : ActionWindow(std::move(m)) {
    t.update([](fw::App& a) {
      register_library_actions(a);
      register_focus_bindings(a);
    });
  }
  const theme::ResolvedTheme& theme() { return theme::current_resolved_theme(app()); }

  // Where the painter draws a square quad of side `side` filled with `color`, and its opacity.
  struct Drawn {
    fw::Point at;
    float opacity = 1;
  };
  // Gives the first painted quad whose solid background matches the colour in 8-bit channels and,
  // when `side` is given, is exactly that square. Nothing is returned if no quad fits. The side
  // tells the thumb apart from other quads in the surface colour.
  std::optional<Drawn> drawn(fw::Hsla color, std::optional<float> side = std::nullopt) {
    for (const auto& p : window().scene().primitives) {
      const auto* quad = std::get_if<fw::PaintQuad>(&p.kind);
      if (!quad || !quad->background) continue;
      const auto* solid = std::get_if<fw::Hsla>(&*quad->background);
      if (!solid || !testing::same_rgba8(*solid, color)) continue;
      if (side && (quad->bounds.size.width != *side || quad->bounds.size.height != *side)) {
        continue;
      }
      // The transform is applied to the origin, so a shift made by transform counts in the
      // reported position.
      return Drawn{fw::apply(p.transform, quad->bounds.origin), p.opacity};
    }
    return std::nullopt;
  }
};

TEST(Switch, AClickTurnsItOnAndTheThumbSlidesItsDiameterIn200ms) {
  std::vector<bool> told;
  SwitchWindow f([&] {
    return fw::AnyElement(
        new_switch("sw")
            .with_label("Auto downloads")
            .with_on_change([&](bool v, fw::Window&, fw::App&) { told.push_back(v); }));
  });
  const auto* n = f.node("sw");
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->role, Role::Switch);
  EXPECT_EQ(n->name, "Auto downloads");
  EXPECT_EQ(n->properties.checked, Toggle::False);
  // 16 is the thumb's diameter at md, the size a switch has when neither caller nor provider sets
  // one.
  const float start = f.drawn(f.theme().surface, 16)->at.x;
  // The fill must be found even while off: it is painted with zero opacity, not left out.
  EXPECT_FLOAT_EQ(f.drawn(f.theme().primary)->opacity, 0);

  f.win->click(f.win->center_of("sw"));
  EXPECT_EQ(told, (std::vector<bool>{true}));
  // The value flips at once, before the clock moves; only the picture takes time.
  EXPECT_EQ(f.node("sw")->properties.checked, Toggle::True);
  f.win->advance_clock(100ms);
  const float middle = f.drawn(f.theme().surface, 16)->at.x;
  const float fading = f.drawn(f.theme().primary)->opacity;
  // Halfway through, only strict bounds are checked, so the test holds for different easing
  // curves.
  EXPECT_GT(middle, start);
  EXPECT_LT(middle, start + 16);
  EXPECT_GT(fading, 0);
  EXPECT_LT(fading, 1);
  // Together with the first step this makes 200 ms, the full length of the slide, so the end
  // values must be reached exactly.
  f.win->advance_clock(100ms);
  EXPECT_FLOAT_EQ(f.drawn(f.theme().surface, 16)->at.x, start + 16);
  EXPECT_FLOAT_EQ(f.drawn(f.theme().primary)->opacity, 1);
}

TEST(Switch, LoadingIsInertFadedAndShowsTheLoadingIcon) {
  int calls = 0;
  bool on = false;
  SwitchWindow f([&] {
    return fw::AnyElement(
        new_switch("sw").with_label("Sync").with_checked(on).with_loading(true).with_on_change(
            [&](bool, fw::Window&, fw::App&) { ++calls; }));
  });
  // The builder reads `on` by reference, so the refresh renders the loading switch in each state.
  // No click may reach the callback in either.
  for (bool value : {false, true}) {
    on = value;
    f.refresh();
    f.win->click(f.win->center_of("sw"));
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(f.node("sw")->properties.disabled);
    EXPECT_FLOAT_EQ(f.win->style_of("sw")->opacity, 0.75f);
    EXPECT_TRUE(f.win->find(fw::child_id("sw", "loading"))) << value;
  }
  // This is the only control in the window, so a Tab that finds no stop leaves nothing focused.
  f.win->keystroke("tab");
  EXPECT_FALSE(f.window().focused());
}

TEST(Switch, TabReachesItAndSpaceOrEnterToggles) {
  std::vector<bool> told;
  SwitchWindow f([&] {
    fw::Div col = fw::div().flex().flex_col();
    // The disabled switch comes first in order, so one Tab landing on the second proves that the
    // first was passed over.
    col.child(fw::AnyElement(new_switch("off").with_label("Off").with_disabled(true)));
    col.child(fw::AnyElement(new_switch("sw").with_label("Backups").with_on_change(
        [&](bool v, fw::Window&, fw::App&) { told.push_back(v); })));
    return fw::AnyElement(std::move(col));
  });
  f.win->keystroke("tab");
  EXPECT_TRUE(f.node("sw")->focused);
  EXPECT_EQ(f.win->style_of("sw")->box_shadow.size(), 1u);  // the ring after keyboard input
  f.win->keystroke("space");
  EXPECT_EQ(f.node("sw")->properties.checked, Toggle::True);
  f.win->keystroke("enter");
  EXPECT_EQ(f.node("sw")->properties.checked, Toggle::False);
  // The switch keeps its own value here, so the second key starts from on and reports false.
  EXPECT_EQ(told, (std::vector<bool>{true, false}));
}

TEST(Switch, ControlledSwitchStaysWhereItIs) {
  std::vector<bool> told;
  SwitchWindow f([&] {
    return fw::AnyElement(new_switch("sw").with_checked(false).with_on_change(
        [&](bool v, fw::Window&, fw::App&) { told.push_back(v); }));
  });
  f.win->click(f.win->center_of("sw"));
  f.win->click(f.win->center_of("sw"));
  EXPECT_EQ(f.node("sw")->properties.checked, Toggle::False);
  // The builder passes false at every render, so both clicks ask for true and the shown state
  // never moves.
  EXPECT_EQ(told, (std::vector<bool>{true, true}));
}

TEST(Switch, RightToLeftMovesTheThumbLeft) {
  SwitchWindow f([&] { return fw::AnyElement(new_switch("sw").with_label("On")); });
  // The direction is set before the starting position is read, because the thumb's resting edge
  // depends on it.
  f.window().set_layout_direction(fw::layout::Direction::Rtl);
  f.refresh();
  const float start = f.drawn(f.theme().surface, 16)->at.x;
  f.win->click(f.win->center_of("sw"));
  // Goes past the 200 ms slide, so the thumb has settled when it is measured.
  f.win->advance_clock(250ms);
  EXPECT_FLOAT_EQ(f.drawn(f.theme().surface, 16)->at.x, start - 16);
}

TEST(Switch, TrackAndThumbSizes) {
  struct Case {
    ComponentSize size;
    float width, height, thumb;
  };
  // Heights are the thumb plus 4 px of padding: 12 + 4 = 16, 16 + 4 = 20 and 20 + 4 = 24.
  for (const auto& c : {Case{ComponentSize::Xs, 28, 16, 12}, Case{ComponentSize::Md, 36, 20, 16},
                        Case{ComponentSize::Xl, 44, 24, 20}}) {
    SwitchWindow f([&] { return fw::AnyElement(new_switch("sw").with_size(c.size)); });
    const auto track = *f.win->find("track-body");
    EXPECT_FLOAT_EQ(track.size.width, c.width);
    EXPECT_FLOAT_EQ(track.size.height, c.height);
    EXPECT_FLOAT_EQ(f.win->find("thumb-body")->size.width, c.thumb);
    // No label and no description: no label column.
    EXPECT_FLOAT_EQ(f.win->find("sw")->size.width, c.width);
  }
}

TEST(Switch, InAFieldItTakesTheFieldsSizeNameAndAccessibility) {
  FormFieldContext field;
  field.size = ComponentSize::Xs;
  field.label = "Backups";
  field.required = true;
  field.invalid = true;
  field.described_by = "Pick one. Weekly";
  SwitchWindow f([&] {
    // Built inside the builder because the entry is moved into the scope, so each render needs a
    // fresh one.
    auto entry = std::make_shared<ProviderEntry>();
    entry->defaults.set(SwitchDefaults{ComponentSize::Lg, theme::ColorRole::Info});
    fw::Div col = fw::div().flex().flex_col().items_start();
    // Both switches start on so that both fills are visible; only the first is in the field, and
    // the second shows what the provider alone does.
    col.child(fw::AnyElement(new_switch("sw").with_default_value(true).with_field(field)));
    col.child(fw::AnyElement(new_switch("plain").with_default_value(true)));
    return with_provider_scope(std::move(entry), nullptr, fw::AnyElement(std::move(col)));
  });
  const auto* n = f.node("sw");
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->name, "Backups");
  EXPECT_TRUE(n->properties.required);
  EXPECT_TRUE(n->properties.invalid);
  EXPECT_EQ(n->properties.description, "Pick one. Weekly");
  EXPECT_FLOAT_EQ(f.win->find("sw")->size.width, 28);     // the field's size over the provider's
  EXPECT_FLOAT_EQ(f.win->find("plain")->size.width, 40);  // the provider's
  // An invalid field keeps the provider's colour off: the one lit fill in the provider's colour
  // is the plain switch's.
  ASSERT_FALSE(testing::same_rgba8(f.theme().info, f.theme().primary));
  int info_fills = 0;
  for (const auto& p : f.window().scene().primitives) {
    const auto* quad = std::get_if<fw::PaintQuad>(&p.kind);
    if (!quad || !quad->background) continue;
    const auto* solid = std::get_if<fw::Hsla>(&*quad->background);
    // Fills with zero opacity are not counted, so the number covers visible ones only.
    if (solid && testing::same_rgba8(*solid, f.theme().info) && p.opacity > 0) ++info_fills;
  }
  EXPECT_EQ(info_fills, 1);
  // The field's switch must still paint a fill, in the primary colour it was constructed with.
  EXPECT_TRUE(f.drawn(f.theme().primary).has_value());
}

}  // namespace
}  // namespace vorl::components
