/*
 * Draws checkboxes in a test window and checks what the last frame shows: accessibility nodes,
 * painted styles, bounds and logged callbacks. A test passes a builder lambda to the fixture,
 * drives the window with clicks, keys or pointer moves, then reads nodes and styles back by
 * element id. The builder makes its elements anew whenever it runs and captures the test's locals
 * by reference, so locals it uses are declared before the window. Expected colours are worked out
 * from the theme of the same app, while sizes are written as plain pixel numbers.
 */
#include "ui-library/components/forms/checkbox.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/element/div.h"
#include "ui-library/components/action/catalog.h"
#include "ui-library/components/action/testing/button_window.h"
#include "ui-library/components/focus.h"
#include "ui-library/components/form_field/form_field.h"
#include "ui-library/components/form_field/testing/recording_form.h"
#include "ui-library/components/providers.h"

namespace vorl::components {
namespace {

using fw::accessibility::Role;
using fw::accessibility::Toggle;
using testing::ActionWindow;

// Adds to the action window the library's key bindings and a way to find the small box inside a
// checkbox. The box has the child id "box" under every checkbox, so that id alone can't tell two
// of them apart.
struct CheckboxWindow : ActionWindow {
  explicit CheckboxWindow(std::function<fw::AnyElement()> m) : ActionWindow(std::move(m)) {
    // Runs in the constructor, so the bindings are in place before a test body sends its first
    // key.
    t.update([](fw::App& a) {
      register_library_actions(a);
      register_focus_bindings(a);
    });
  }
  // A press and a release at `at` dispatched as they come, with no frame drawn in between.
  void click_without_drawing(fw::Point at) {
    (void)window().dispatch_event(fw::MouseDownEvent{fw::MouseButton::Left, at, {}, 1}, app());
    (void)window().dispatch_event(fw::MouseUpEvent{fw::MouseButton::Left, at, {}, 1}, app());
  }
  const theme::ResolvedTheme& theme() { return theme::current_resolved_theme(app()); }
  // The painted style of the box of checkbox `id`.
  std::optional<fw::Style> box_style(const fw::ElementId& id) {
    // Matches the last two parts of the path: one ending in "cb", "box" is the box of checkbox
    // "cb". The length is tested first because `size() - 2` is unsigned and would wrap round for a
    // path of one part.
    for (const auto& [gid, bounds] : window().drawn_elements()) {
      if (gid.path.size() >= 2 && gid.path.back() == fw::ElementId("box") &&
          gid.path[gid.path.size() - 2] == id) {
        return window().element_style(gid);
      }
    }
    // Empty means that no box was drawn, as with a hidden indicator. Tests that dereference the
    // result directly must show the box.
    return std::nullopt;
  }
  // The same search as `box_style`, returning the bounds instead. The first match wins, so
  // checkbox ids must be unique within a test's window.
  std::optional<fw::Bounds> box_bounds(const fw::ElementId& id) {
    for (const auto& [gid, bounds] : window().drawn_elements()) {
      if (gid.path.size() >= 2 && gid.path.back() == fw::ElementId("box") &&
          gid.path[gid.path.size() - 2] == id) {
        return bounds;
      }
    }
    return std::nullopt;
  }
};

// With neither `checked` nor a binding, the box keeps its own value and the default is only its
// start. Indeterminate is announced as Mixed; the first click stores checked and tells true, the
// second stores unchecked and tells false.
TEST(Checkbox, ClicksGoFromIndeterminateToCheckedToUnchecked) {
  std::vector<bool> told;
  CheckboxWindow f([&] {
    return fw::AnyElement(
        new_checkbox("cb")
            .with_label("Select all")
            .with_default_value(CheckState::Indeterminate)
            .with_on_change([&](bool v, fw::Window&, fw::App&) { told.push_back(v); }));
  });
  const auto* n = f.node("cb");
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->role, Role::Checkbox);
  EXPECT_EQ(n->name, "Select all");
  EXPECT_EQ(n->properties.checked, Toggle::Mixed);

  // The node is looked up again after each click, because `n` was read from the frame before the
  // first one.
  f.win->click(f.win->center_of("cb"));
  EXPECT_EQ(f.node("cb")->properties.checked, Toggle::True);
  f.win->click(f.win->center_of("cb"));
  EXPECT_EQ(f.node("cb")->properties.checked, Toggle::False);
  EXPECT_EQ(told, (std::vector<bool>{true, false}));
}

// Both clicks meet the same drawn frame, in which the box shows unchecked, so both ask for
// checked. The second request changes nothing and must not call back. Toggling the live value
// instead would end at unchecked with two calls.
TEST(Checkbox, TwoClicksBeforeTheNextRenderStoreAndCallOnce) {
  int calls = 0;
  CheckboxWindow f([&] {
    return fw::AnyElement(new_checkbox("cb").with_label("A").with_on_change(
        [&](bool, fw::Window&, fw::App&) { ++calls; }));
  });
  const fw::Point at = f.win->center_of("cb");
  f.win->move_to(at);
  f.click_without_drawing(at);
  f.click_without_drawing(at);
  // The first new frame since the clicks; the node read below comes from it.
  f.win->draw();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(f.node("cb")->properties.checked, Toggle::True);
}

// Covers the two cases where the value isn't kept by the box: the caller passes it on each build,
// or a getter and setter pair supplies it.
TEST(Checkbox, ControlledValueStaysAndBoundSetterRunsFirst) {
  std::vector<std::string> log;
  CheckboxWindow f([&] {
    fw::Div row = fw::div().flex().flex_col();
    // The builder passes Checked every time, so a click can only report the wish to change; the
    // box itself must not move.
    row.child(fw::AnyElement(new_checkbox("controlled")
                                 .with_label("C")
                                 .with_checked(CheckState::Checked)
                                 .with_on_change([&](bool v, fw::Window&, fw::App&) {
                                   log.push_back(v ? "controlled true" : "controlled false");
                                 })));
    // The getter answers Unchecked whatever the setter was told, so the bound box asks for checked
    // when clicked. The setter only logs, which makes its order relative to `on_change` visible.
    SignalBinding<CheckState> binding{
        std::make_shared<const std::function<CheckState(fw::App&)>>(
            [](fw::App&) { return CheckState::Unchecked; }),
        std::make_shared<const std::function<void(CheckState, fw::App&)>>(
            [&](CheckState s, fw::App&) {
              log.push_back(s == CheckState::Checked ? "set checked" : "set unchecked");
            })};
    row.child(fw::AnyElement(
        new_checkbox("bound").with_label("B").with_bound_value(binding).with_on_change(
            [&](bool v, fw::Window&, fw::App&) {
              log.push_back(v ? "bound true" : "bound false");
            })));
    return fw::AnyElement(std::move(row));
  });
  // Two clicks prove that nothing was stored: had the first one taken effect, the second would log
  // "controlled true" instead of "controlled false" again.
  f.win->click(f.win->center_of("controlled"));
  f.win->click(f.win->center_of("controlled"));
  EXPECT_EQ(f.node("controlled")->properties.checked, Toggle::True);
  f.win->click(f.win->center_of("bound"));
  EXPECT_EQ(log, (std::vector<std::string>{"controlled false", "controlled false", "set checked",
                                           "bound true"}));
}

// The disabled box comes first in the row, so a tab that failed to skip it would land there and
// the focus check on "cb" would fail.
TEST(Checkbox, TabReachesItSpaceTogglesAndTheRingFollowsKeyboardInput) {
  CheckboxWindow f([&] {
    fw::Div row = fw::div().flex().flex_col();
    row.child(fw::AnyElement(new_checkbox("off").with_label("Off").with_disabled(true)));
    row.child(fw::AnyElement(new_checkbox("cb").with_label("On")));
    return fw::AnyElement(std::move(row));
  });
  f.win->click(f.win->center_of("cb"));  // focused by the pointer: no ring
  EXPECT_EQ(f.node("cb")->properties.checked, Toggle::True);
  EXPECT_TRUE(f.box_style("cb")->box_shadow.empty());

  // Drops the focus the click gave, so that tab enters the row from its start instead of moving on
  // from "cb".
  f.window().blur();
  f.win->draw();
  f.win->keystroke("tab");  // the disabled box is skipped
  EXPECT_TRUE(f.node("cb")->focused);
  // The click left the box checked, so space takes it to unchecked and enter back to checked.
  f.win->keystroke("space");
  EXPECT_EQ(f.node("cb")->properties.checked, Toggle::False);
  f.win->keystroke("enter");
  EXPECT_EQ(f.node("cb")->properties.checked, Toggle::True);
  // The same box had no shadow when the pointer focused it; after keyboard input it carries
  // exactly one, the ring.
  EXPECT_EQ(f.box_style("cb")->box_shadow.size(), 1u);
}

// A disabled box neither calls back nor stores a value, and its node still reports both its state
// and that it is disabled. The fade is on the root, so it takes in the text as well as the box.
TEST(Checkbox, DisabledIsFadedAndIgnoresClicks) {
  int calls = 0;
  CheckboxWindow f([&] {
    return fw::AnyElement(new_checkbox("cb").with_label("A").with_disabled(true).with_on_change(
        [&](bool, fw::Window&, fw::App&) { ++calls; }));
  });
  f.win->click(f.win->center_of("cb"));
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(f.node("cb")->properties.checked, Toggle::False);
  EXPECT_TRUE(f.node("cb")->properties.disabled);
  EXPECT_FLOAT_EQ(f.win->style_of("cb")->opacity, 0.75f);
}

TEST(Checkbox, IndicatorAtTheEndDrawsTheBoxAfterTheText) {
  CheckboxWindow f([&] {
    return fw::AnyElement(
        fw::div()
            .w(fw::px(200))
            .child(fw::AnyElement(
                new_checkbox("cb").with_label("Label").with_indicator(CheckboxIndicator::End))));
  });
  // With the medium box of 16 px and the 8 px margin, a root 200 px wide would have its box start
  // at 184 and its label end at 176. The checks use edges relative to the root, so they hold for
  // other widths too.
  const auto label = *f.win->find("label");
  const auto box = *f.box_bounds("cb");
  const auto root = *f.win->find("cb");
  EXPECT_GT(box.origin.x, label.origin.x);
  EXPECT_FLOAT_EQ(box.origin.x + box.size.width, root.origin.x + root.size.width);
  EXPECT_FLOAT_EQ(label.origin.x, root.origin.x);
  // The 0.5 rem margin faces the box.
  EXPECT_FLOAT_EQ(box.origin.x - (label.origin.x + label.size.width), 8);
}

// Three sources in order: the caller's Sm gives 14 px although the provider says Lg, the box
// without a size takes the provider's 18 px, and the global floor is applied after both.
TEST(Checkbox, SizeTakesCallerThenProviderThenTheFloor) {
  CheckboxWindow f([&] {
    auto entry = std::make_shared<ProviderEntry>();
    // Only the size is set; the empty variant and colour leave those properties to the next
    // source.
    entry->defaults.set(CheckboxDefaults{std::nullopt, ComponentSize::Lg, std::nullopt});
    fw::Div row = fw::div().flex().flex_col();
    row.child(fw::AnyElement(new_checkbox("own").with_size(ComponentSize::Sm)));
    row.child(fw::AnyElement(new_checkbox("given")));
    return with_provider_scope(std::move(entry), nullptr, fw::AnyElement(std::move(row)));
  });
  auto box_of = [&](const char* id) { return f.box_bounds(id)->size.width; };
  EXPECT_FLOAT_EQ(box_of("own"), 14);
  EXPECT_FLOAT_EQ(box_of("given"), 18);
  // The floor overrides even a size the caller chose: "own" grows from 14 to 18 px. The global is
  // changed outside a render, so the window is refreshed before the box is measured again.
  f.app().set_global(LargeControls{});
  f.refresh();
  EXPECT_FLOAT_EQ(box_of("own"), 18);
}

// Both boxes sit below a provider that sets Info. The plain one is filled with it, while the one
// in an invalid field is filled with the theme's primary.
TEST(Checkbox, AnInvalidFieldKeepsTheProviderColourOff) {
  CheckboxWindow f([&] {
    auto entry = std::make_shared<ProviderEntry>();
    entry->defaults.set(CheckboxDefaults{std::nullopt, std::nullopt, theme::ColorRole::Info});
    FormFieldContext invalid;
    invalid.invalid = true;
    fw::Div row = fw::div().flex().flex_col();
    row.child(fw::AnyElement(
        new_checkbox("plain").with_label("P").with_default_value(CheckState::Checked)));
    row.child(fw::AnyElement(new_checkbox("in-field")
                                 .with_label("F")
                                 .with_default_value(CheckState::Checked)
                                 .with_field(invalid)));
    return with_provider_scope(std::move(entry), nullptr, fw::AnyElement(std::move(row)));
  });
  // Both boxes start checked so that they have a fill: the lambda dereferences the background and
  // takes it as a plain colour without testing either. The assertion after it makes sure that info
  // and primary differ, or the two expectations couldn't tell the sources apart.
  auto fill = [&](const char* id) { return std::get<fw::Hsla>(*f.box_style(id)->background); };
  // The default theme's success is its primary green; info is not.
  ASSERT_FALSE(testing::same_rgba8(f.theme().info, f.theme().primary));
  EXPECT_TRUE(testing::same_rgba8(fill("plain"), f.theme().info));
  EXPECT_TRUE(testing::same_rgba8(fill("in-field"), f.theme().primary));
  EXPECT_TRUE(f.node("in-field")->properties.invalid);
}

// Indeterminate looks like checked on a card. A neutral card is filled with the raised surface and
// gets no accent border, and a list row has neither fill nor border even when checked.
TEST(Checkbox, CardAndListLooksByState) {
  struct Case {
    CheckboxVariant variant;
    CheckState state;
    theme::ColorRole color;
    bool filled;         // the root has a background
    bool accent_border;  // the root's border is the accent at half alpha
  };
  const Case cases[] = {
      {CheckboxVariant::Card, CheckState::Checked, theme::ColorRole::Primary, true, true},
      {CheckboxVariant::Card, CheckState::Indeterminate, theme::ColorRole::Primary, true, true},
      {CheckboxVariant::Card, CheckState::Unchecked, theme::ColorRole::Primary, false, false},
      {CheckboxVariant::Card, CheckState::Checked, theme::ColorRole::Neutral, true, false},
      {CheckboxVariant::List, CheckState::Checked, theme::ColorRole::Primary, false, false},
  };
  for (const auto& c : cases) {
    // A new window for each case, so no state kept under the id "cb" carries over to the next one.
    CheckboxWindow f([&] {
      return fw::AnyElement(new_checkbox("cb")
                                .with_label("Card")
                                .with_variant(c.variant)
                                .with_color(c.color)
                                .with_checked(c.state));
    });
    const auto style = *f.win->style_of("cb");
    const auto& t = f.theme();
    EXPECT_EQ(style.background.has_value(), c.filled);
    if (c.filled && c.color == theme::ColorRole::Neutral) {
      EXPECT_TRUE(testing::same_rgba8(std::get<fw::Hsla>(*style.background), t.surface_raised));
    } else if (c.filled) {
      // The alpha is multiplied, not replaced, so an accent with alpha 1 gives 0.1 and a
      // translucent one stays in proportion.
      fw::Hsla tint = t.primary;
      tint.a *= 0.1f;
      EXPECT_TRUE(testing::same_rgba8(std::get<fw::Hsla>(*style.background), tint));
    }
    if (c.variant == CheckboxVariant::Card) {
      EXPECT_FLOAT_EQ(style.layout.border.top, 1);
      fw::Hsla half = t.primary;
      half.a *= 0.5f;
      // Compares the outcome with the table, so the same line also proves that the accent border
      // is absent where the case says false.
      EXPECT_EQ(testing::same_rgba8(style.border_color, half), c.accent_border);
      if (c.state == CheckState::Unchecked) {
        EXPECT_TRUE(testing::same_rgba8(style.border_color, t.line));
      }
    } else {
      EXPECT_FLOAT_EQ(style.layout.border.top, 0);
    }
  }
}

// The mark goes on the box when there is one and moves to the root when the indicator is hidden. A
// disabled checkbox without a box shows no mark at all.
TEST(Checkbox, HighlightMarksTheBoxOrTheRootByLook) {
  struct Case {
    CheckboxVariant variant;
    CheckboxIndicator indicator;
    bool disabled;
    bool box_accent;   // the box's border is the accent (no box when hidden)
    float root_border;
    bool root_accent;  // the root's border is the accent
  };
  using V = CheckboxVariant;
  using I = CheckboxIndicator;
  // The last two rows show that a list row gets its 1 px border only for the mark: enabled it is
  // 1, disabled it is back to 0. A card keeps its border in both cases and only the colour
  // changes.
  const Case cases[] = {
      {V::List, I::Start, false, true, 0, false},
      {V::Card, I::Start, false, true, 1, false},  // a shown box carries the mark
      {V::Card, I::Hidden, false, false, 1, true},
      {V::Card, I::Hidden, true, false, 1, false},
      {V::List, I::Hidden, false, false, 1, true},
      {V::List, I::Hidden, true, false, 0, false},
  };
  for (const auto& c : cases) {
    CheckboxWindow f([&] {
      return fw::AnyElement(new_checkbox("cb")
                                .with_label("Mark")
                                .with_variant(c.variant)
                                .with_indicator(c.indicator)
                                .with_disabled(c.disabled)
                                .with_highlight(true));
    });
    const fw::Hsla accent = f.theme().primary;
    const auto root = *f.win->style_of("cb");
    const auto box = f.box_style("cb");
    // The trace number is the variant times ten plus the indicator, so 12 stands for a card with a
    // hidden box.
    SCOPED_TRACE(static_cast<int>(c.variant) * 10 + static_cast<int>(c.indicator));
    EXPECT_EQ(box.has_value(), c.indicator != I::Hidden);
    if (box) {
      EXPECT_EQ(testing::same_rgba8(box->border_color, accent), c.box_accent);
    }
    EXPECT_FLOAT_EQ(root.layout.border.top, c.root_border);
    // A border of zero width paints nothing, so its colour is compared only where there is a
    // border.
    if (c.root_border > 0) {
      EXPECT_EQ(testing::same_rgba8(root.border_color, accent), c.root_accent);
    }
  }
}

// Under keyboard focus the ring (accent at a quarter alpha, spread 3 px) goes on the box of a
// list checkbox and on the root of a card or of one without a box; the box border turns to the
// accent in the list look only, a card's border always.
TEST(Checkbox, TheKeyboardRingSitsOnTheBoxOfAListAndOnTheRootOtherwise) {
  struct Case {
    CheckboxVariant variant;
    CheckboxIndicator indicator;
    bool box_ring, root_ring, box_accent;
  };
  using V = CheckboxVariant;
  using I = CheckboxIndicator;
  // In the rows with a hidden indicator the two box columns are not read, since `box_style` finds
  // nothing there.
  const Case cases[] = {
      {V::List, I::Start, true, false, true},
      {V::Card, I::Start, false, true, false},
      {V::List, I::Hidden, false, true, false},
      {V::Card, I::Hidden, false, true, false},
  };
  for (const auto& c : cases) {
    CheckboxWindow f([&] {
      return fw::AnyElement(
          new_checkbox("cb").with_label("Ring").with_variant(c.variant).with_indicator(
              c.indicator));
    });
    // Focus has to come from the keyboard: a click would focus the checkbox too, but without a
    // ring.
    f.win->keystroke("tab");
    ASSERT_TRUE(f.node("cb")->focused);
    SCOPED_TRACE(static_cast<int>(c.variant) * 10 + static_cast<int>(c.indicator));
    const fw::Hsla accent = f.theme().primary;
    const auto root = *f.win->style_of("cb");
    const auto box = f.box_style("cb");
    // True only for a single shadow that matches in spread, blur and colour; an accent with alpha
    // 1 gives a ring of 0.25. A false result could also mean a wrong shadow, so the root is
    // checked separately for having none.
    const auto ring_ok = [&](const std::vector<fw::BoxShadow>& shadows) {
      return shadows.size() == 1 && shadows[0].spread == 3 && shadows[0].blur == 0 &&
             shadows[0].color == fw::with_alpha(accent, accent.a * 0.25f);
    };
    EXPECT_EQ(ring_ok(root.box_shadow), c.root_ring);
    if (!c.root_ring) {
      EXPECT_TRUE(root.box_shadow.empty());
    }
    if (box) {
      EXPECT_EQ(ring_ok(box->box_shadow), c.box_ring);
      EXPECT_EQ(testing::same_rgba8(box->border_color, accent), c.box_accent);
    }
    if (c.variant == V::Card) {
      EXPECT_TRUE(testing::same_rgba8(root.border_color, accent));
    }
  }
}

// None of the three has a visible label. The name then comes from the accessible label or from the
// field's label, and the plain word "Checkbox" is used where neither is given.
TEST(Checkbox, WithoutTextItIsNamedCheckboxOrByItsField) {
  FormFieldContext field;
  field.label = "Keep";
  CheckboxWindow f([&] {
    fw::Div row = fw::div().flex().flex_col();
    row.child(fw::AnyElement(new_checkbox("bare")));
    row.child(fw::AnyElement(new_checkbox("named").with_accessible_label("Row 3")));
    row.child(fw::AnyElement(new_checkbox("fielded").with_field(field)));
    return fw::AnyElement(std::move(row));
  });
  EXPECT_EQ(f.node("bare")->name, "Checkbox");
  EXPECT_EQ(f.node("named")->name, "Row 3");
  EXPECT_EQ(f.node("fielded")->name, "Keep");
  // No text column: the root is as wide as the box.
  EXPECT_FLOAT_EQ(f.win->find("bare")->size.width, 16);
}

// Required and the hint are set on the form field, not on the checkbox. They reach the node only
// through the context that the control callback passes on with `with_field`.
TEST(Checkbox, InAFormFieldItIsRequiredAndDescribedByTheField) {
  CheckboxWindow f([&] {
    return fw::AnyElement(
        new_form_field("Backups").with_hint("Weekly").with_required(true).with_control(
            [](const FormFieldContext& cx, fw::App&) {
              return FormControl{
                  fw::AnyElement(new_checkbox("cb").with_label("Keep copies").with_field(cx)),
                  std::nullopt};
            }));
  });
  const auto* n = f.node("cb");
  ASSERT_NE(n, nullptr);
  EXPECT_TRUE(n->properties.required);
  EXPECT_FALSE(n->properties.invalid);
  EXPECT_EQ(n->properties.description, "Weekly");
}

// The recording form keeps what the checkbox sends it: pairs of path and focus handle id, and
// focus events. The second checkbox has no field and is there to take the focus away.
TEST(Checkbox, AFormBoundFieldKnowsItsFocusAndHearsFocusAndBlur) {
  auto form = std::make_shared<testing::FieldRecordingForm>();
  FormFieldContext field;
  field.form = form;
  field.path = FieldPath{std::string("keep")};
  CheckboxWindow f([&] {
    fw::Div row = fw::div().flex().flex_col();
    row.child(fw::AnyElement(new_checkbox("cb").with_label("Keep").with_field(field)));
    row.child(fw::AnyElement(new_checkbox("next").with_label("Next")));
    return fw::AnyElement(std::move(row));
  });
  // The path is registered by drawing alone, before anything is focused. The last entry is read
  // because later frames may register again.
  ASSERT_FALSE(form->registered.empty());
  EXPECT_EQ(form->registered.back().first, "keep");
  f.win->keystroke("tab");
  // The id the form was given must be that of the handle which really has the focus, or the form
  // couldn't find its field by it.
  EXPECT_EQ(form->registered.back().second, f.window().focused_handle()->id());
  f.win->keystroke("tab");
  std::vector<FormFieldEventCode> heard;
  for (const auto& e : form->events) heard.push_back(static_cast<FormFieldEventCode>(e.code));
  // Exactly two events: focus from the first tab and blur from the second. Focusing "next" adds
  // none.
  EXPECT_EQ(heard, (std::vector<FormFieldEventCode>{FormFieldEventCode::focus,
                                                    FormFieldEventCode::blur}));
}

// The provider says Lg (18 px) for all three. The field's Xs brings the first to 12 px, and the
// caller's Xl beats that same field with 20 px.
TEST(Checkbox, TheFieldsSizeComesBeforeAProviderButAfterTheCaller) {
  FormFieldContext small;
  small.size = ComponentSize::Xs;
  CheckboxWindow f([&] {
    auto entry = std::make_shared<ProviderEntry>();
    entry->defaults.set(CheckboxDefaults{std::nullopt, ComponentSize::Lg, std::nullopt});
    fw::Div row = fw::div().flex().flex_col();
    row.child(fw::AnyElement(new_checkbox("field").with_field(small)));
    row.child(fw::AnyElement(
        new_checkbox("caller").with_size(ComponentSize::Xl).with_field(small)));
    row.child(fw::AnyElement(new_checkbox("unsized").with_field(FormFieldContext{})));
    return with_provider_scope(std::move(entry), nullptr, fw::AnyElement(std::move(row)));
  });
  EXPECT_FLOAT_EQ(f.box_bounds("field")->size.width, 12);
  EXPECT_FLOAT_EQ(f.box_bounds("caller")->size.width, 20);
  EXPECT_FLOAT_EQ(f.box_bounds("unsized")->size.width, 18);  // no field size: the provider's
}

// The hover tint marks a card that could be switched on, so checked cards, disabled cards and list
// rows must look the same hovered as before.
TEST(Checkbox, HoverLightensOnlyAnUncheckedEnabledCard) {
  struct Case {
    CheckboxVariant variant;
    CheckState state;
    bool disabled;
    bool highlight;
    CheckboxIndicator indicator;
    bool tinted;  // hovered: the raised background at half alpha
  };
  using V = CheckboxVariant;
  using S = CheckState;
  using I = CheckboxIndicator;
  // The second row hides the box so that the highlight sits on the root's own border, where a
  // hover colour could overwrite it.
  const Case cases[] = {
      {V::Card, S::Unchecked, false, false, I::Start, true},
      {V::Card, S::Unchecked, false, true, I::Hidden, true},
      {V::Card, S::Checked, false, false, I::Start, false},
      {V::Card, S::Unchecked, true, false, I::Start, false},
      {V::List, S::Unchecked, false, false, I::Start, false},
  };
  for (const auto& c : cases) {
    CheckboxWindow f([&] {
      return fw::AnyElement(new_checkbox("cb")
                                .with_label("Hover")
                                .with_variant(c.variant)
                                .with_checked(c.state)
                                .with_disabled(c.disabled)
                                .with_highlight(c.highlight)
                                .with_indicator(c.indicator));
    });
    // The trace is the row's index. The subtraction works only because `c` is a reference into the
    // array; a copy would have an unrelated address.
    SCOPED_TRACE(&c - cases);
    const auto& t = f.theme();
    // Copied before the pointer moves, because the same id is looked up again in the hovered
    // frame.
    const fw::Style before = *f.win->style_of("cb");
    f.win->move_to(f.win->center_of("cb"));
    f.win->draw();
    const fw::Style hovered = *f.win->style_of("cb");
    fw::Hsla half_raised = t.surface_raised;
    half_raised.a *= 0.5f;
    // The background is tested for presence first, since an unchecked card or a list row may have
    // none to read.
    const bool tinted = hovered.background &&
                        testing::same_rgba8(std::get<fw::Hsla>(*hovered.background), half_raised);
    EXPECT_EQ(tinted, c.tinted);
    if (c.tinted) {
      // The box border colour, unless a highlight keeps the card's own border.
      const fw::Hsla border = c.highlight ? t.primary : t.line_strong;
      EXPECT_TRUE(testing::same_rgba8(hovered.border_color, border));
    } else {
      // Compared with the style before, not with "no background", because the checked card is
      // filled already.
      EXPECT_EQ(hovered.background.has_value(), before.background.has_value());
      EXPECT_TRUE(testing::same_rgba8(hovered.border_color, before.border_color));
    }
  }
}

}  // namespace
}  // namespace vorl::components
