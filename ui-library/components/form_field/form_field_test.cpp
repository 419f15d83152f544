/*
 * Tests the field frame by drawing it in a window and reading back bounds, styles, accessibility
 * data and visible texts. A recording control stands in for a real one and stores the context it
 * was built with, which shows what the field passes down. The first tests cover the helpers that
 * join descriptions and merge properties, the next ones a field on its own, and the last group a
 * field bound to a recording form. That group follows state from the form to the screen, and focus
 * handles and events back to the form.
 */
#include "ui-library/components/form_field/form_field.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/element/div.h"
#include "framework/element/text.h"
#include "ui-library/components/action/testing/button_window.h"
#include "ui-library/components/form_field/slot_styles.h"
#include "ui-library/components/form_field/testing/recording_form.h"
#include "ui-library/components/forms/checkbox.h"
#include "ui-library/theme/design.h"
#include "ui-library/use/signal.h"

namespace vorl::components {
namespace {

using fw::accessibility::Role;
using testing::ActionWindow;
using testing::FieldRecordingForm;

// Mixes names and a number, so the tests also cover how an index is written: "items.2.name".
FieldPath field_items_path() {
  return FieldPath{std::string("items"), std::uint32_t{2}, std::string("name")};
}

// A control that tracks `handle` (handing it to the field when `returns`) and keeps the context
// it was given.
FormControlBuilder field_recording_control(std::optional<FormFieldContext>& seen,
                                           std::optional<fw::FocusHandle> handle,
                                           bool returns = true) {
  // `seen` is held by reference and overwritten on each build, so it must outlive the window and
  // shows the latest render. The handle is copied.
  return [&seen, handle, returns](const FormFieldContext& cx, fw::App&) {
    seen = cx;
    fw::Div d = fw::div().id("control").w(fw::px(60)).h(fw::px(20)).child(fw::text("ctl"));
    if (handle) (void)std::move(d).track_focus(*handle);
    // With `returns` false the control still tracks its handle but does not tell the field, which
    // forces the field to look for a focus target elsewhere.
    return FormControl{fw::AnyElement(std::move(d)), returns ? handle : std::nullopt};
  };
}

// Whether the last frame shows `text` (as one text element).
bool field_shows_text(ActionWindow& f, std::string_view text) {
  const auto& texts = f.window().accessibility_tree().texts;
  // Matches a whole text element, so part of a longer text does not count.
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST(DescribedBy, JoinsTheTextsThatExistInOrder) {
  using O = std::optional<std::string>;
  struct Case {
    O error, hint, description, help, expected;
  };
  const Case cases[] = {
      {"Too long.", "Hint", {}, {}, "Too long.. Hint"},
      {{}, {}, {}, {}, {}},
      {"E", "H", "D", "P", "E. H. D. P"},
      {{}, {}, "Only", {}, "Only"},
      {{}, "H", {}, "P", "H. P"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(described_by(c.error, c.hint, c.description, c.help), c.expected);
  }
}

TEST(FormControlApplyField, MergesWithoutClearingRequiredAndKeepsOwnDescription) {
  fw::accessibility::Properties own;
  own.required = true;
  own.invalid = true;
  own.description = "own words";
  FormFieldContext cx;
  cx.invalid = false;
  cx.required = false;
  // Required is only ever added, so the control's own true survives a false from the field.
  // Invalid is taken from the field, so its true is cleared. With no field description the
  // control's own words stay.
  fw::Div kept = form_control_apply_field(fw::div().accessibility(own), cx);
  EXPECT_TRUE(kept.accessibility_properties()->required);
  EXPECT_FALSE(kept.accessibility_properties()->invalid);
  EXPECT_EQ(kept.accessibility_properties()->description, "own words");

  cx.required = true;
  cx.invalid = true;
  cx.described_by = "Needed. Hint";
  fw::Div replaced = form_control_apply_field(fw::div().accessibility({}), cx);
  EXPECT_TRUE(replaced.accessibility_properties()->required);
  EXPECT_TRUE(replaced.accessibility_properties()->invalid);
  EXPECT_EQ(replaced.accessibility_properties()->description, "Needed. Hint");
}

TEST(FormField, RootIdAndAccessibleGroup) {
  ActionWindow f([] {
    return fw::AnyElement(
        fw::div()
            .child(fw::AnyElement(new_form_field("Name").with_description("Shown to others")))
            .child(fw::AnyElement(new_form_field(""))));
  });
  const auto* named = f.node("form-field:Name");
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(named->role, Role::Group);
  EXPECT_EQ(named->name, "Name");
  EXPECT_EQ(named->properties.description, "Shown to others");
  // An empty label leaves just the prefix as the id.
  EXPECT_TRUE(f.win->find("form-field:"));
}

TEST(FormField, LabelHintDescriptionErrorAndHelpShowByTheirRules) {
  struct Case {
    std::function<FormField()> make;
    std::vector<std::string> shown, hidden;
  };
  const Case cases[] = {
      {[] { return new_form_field("").with_hint("3 px").with_description("About it"); },
       {"About it"},
       {"3 px"}},
      {[] { return new_form_field("Gap").with_hint("3 px").with_required(true); },
       {"Gap", "3 px", "*"},
       {}},
      {[] { return new_form_field("Gap").with_error("Too wide").with_help("Pixels"); },
       {"Too wide"},
       {"Pixels"}},
      {[] { return new_form_field("Gap").with_help("Pixels"); }, {"Pixels"}, {}},
  };
  for (const auto& c : cases) {
    ActionWindow f([&] { return fw::AnyElement(c.make()); });
    for (const auto& text : c.shown) EXPECT_TRUE(field_shows_text(f, text)) << text;
    for (const auto& text : c.hidden) EXPECT_FALSE(field_shows_text(f, text)) << text;
  }
}

TEST(FormField, ErrorTextIsInTheErrorColourAndTheControlIsInvalid) {
  std::optional<FormFieldContext> seen;
  ActionWindow f([&] {
    return fw::AnyElement(new_form_field("Gap")
                              .with_error("Too wide.")
                              .with_hint("In px")
                              .with_help("Unused")
                              .with_required(true)
                              .with_control(field_recording_control(seen, std::nullopt)));
  });
  ASSERT_TRUE(seen);
  EXPECT_TRUE(seen->invalid);
  EXPECT_TRUE(seen->required);
  // The hidden help is still part of the description given to assistive technology, after the
  // error and hint.
  EXPECT_EQ(seen->described_by, "Too wide.. In px. Unused");
  EXPECT_EQ(seen->label, "Gap");
  // Only with_size marks the size as chosen.
  EXPECT_FALSE(seen->size);  // not set: the control keeps its own
  EXPECT_EQ(seen->form_flag, 0);
  EXPECT_FALSE(seen->path_flag);
  EXPECT_FALSE(seen->path_text);
  const auto colors = testing::text_colors(f.window());
  const auto& t = theme::current_resolved_theme(f.app());
  // Label, required mark, hint, control text, error.
  ASSERT_EQ(colors.size(), 5u);
  EXPECT_TRUE(testing::same_rgba8(colors[0], t.text_body));
  EXPECT_TRUE(testing::same_rgba8(colors[1], t.error));
  EXPECT_TRUE(testing::same_rgba8(colors[2], t.text_muted));
  EXPECT_TRUE(testing::same_rgba8(colors[4], t.error));
}

TEST(FormField, LabelClickFocusesTheControlOnlyWhenATargetIsKnown) {
  fw::FocusHandle handle;
  std::optional<FormFieldContext> seen;
  // Read on each render, so the refresh below turns the same field into one without a target.
  bool with_handle = true;
  ActionWindow f([&] {
    return fw::AnyElement(new_form_field("Zoom").with_control(
        field_recording_control(seen, with_handle ? std::optional(handle) : std::nullopt)));
  });
  f.win->click(f.win->center_of("label"));
  EXPECT_TRUE(handle.is_focused(f.window()));

  // Drops the focus from the first click, so that the last check can only see what the second
  // click does.
  f.window().blur();
  with_handle = false;
  f.refresh();
  f.win->click(f.win->center_of("label"));
  EXPECT_FALSE(f.window().focused());
}

TEST(FormField, SizeSetsTextAndLineHeight) {
  struct Case {
    ComponentSize size;
    float line;
  };
  for (const auto& c :
       {Case{ComponentSize::Xl, 24}, Case{ComponentSize::Sm, 16}, Case{ComponentSize::Md, 20}}) {
    std::optional<FormFieldContext> seen;
    ActionWindow f([&] {
      return fw::AnyElement(
          new_form_field("Gap").with_size(c.size).with_control(field_recording_control(seen, {})));
    });
    // The label is a single line, so its height is the line height the root passes down.
    EXPECT_FLOAT_EQ(f.win->find("label")->size.height, c.line);
    // The control gets the size this time because with_size was called.
    EXPECT_EQ(seen->size, c.size);
    EXPECT_EQ(f.win->style_of("form-field:Gap")->text.font_size,
              fw::px(form_field_text_size(c.size)));
  }
  // The largest step reaches the last entry of the size table.
  EXPECT_FLOAT_EQ(form_field_text_size(ComponentSize::Xl), 16);
}

TEST(FormField, HorizontalPutsLabelAtTheStartAndControlAtTheEnd) {
  std::optional<FormFieldContext> seen;
  ActionWindow f([&] {
    // The fixed 300 px leaves free space between label and control, without which both edge checks
    // could pass by chance.
    return fw::AnyElement(
        fw::div()
            .w(fw::px(300))
            .child(fw::AnyElement(new_form_field("Gap").with_vertical(false).with_control(
                field_recording_control(seen, {})))));
  });
  const auto root = *f.win->find("form-field:Gap");
  const auto label = *f.win->find("label");
  const auto control = *f.win->find("control");
  EXPECT_FLOAT_EQ(label.origin.x, root.origin.x);
  EXPECT_FLOAT_EQ(control.origin.x + control.size.width, root.origin.x + root.size.width);
  EXPECT_EQ(f.win->style_of("form-field:Gap")->layout.align_items, fw::layout::Align::Baseline);
}

TEST(FormField, SlotStylesApplyOverTheBaseStyles) {
  std::optional<FormFieldContext> seen;
  ActionWindow f([&] {
    return fw::AnyElement(new_form_field("Gap").with_control(field_recording_control(seen, {})));
  });
  // Positions before styling, so that the checks below measure shifts and do not depend on font
  // metrics.
  const float control_y = f.win->find("control")->origin.y;
  const float label_x = f.win->find("label")->origin.x;
  const float root_x = f.win->find("form-field:Gap")->origin.x;
  fw::StyleRefinement root, wrapper, container;
  root.padding.left = fw::px(5);
  wrapper.padding.left = fw::px(7);
  container.margin.top = fw::px(30);  // replaces the 0.25 rem the field sets
  set_component_slot_style<FormField>(f.app(), "root", root);
  set_component_slot_style<FormField>(f.app(), "wrapper", wrapper);
  set_component_slot_style<FormField>(f.app(), "container", container);
  // The slot styles are looked up during render, so they show only after a new one.
  f.refresh();
  // Padding moves the content of the root, not the root.
  EXPECT_FLOAT_EQ(f.win->find("form-field:Gap")->origin.x, root_x);
  // The root's 5 px and the wrapper's 7 px add up to 12.
  EXPECT_FLOAT_EQ(f.win->find("label")->origin.x, label_x + 12);
  // The 30 px margin replaces the default one of 0.25 rem, which is 4 px here, so the control
  // moves down by 26 px. Adding the two would give 30.
  EXPECT_FLOAT_EQ(f.win->find("control")->origin.y, control_y + 30 - 4);
}

struct BoundFieldFixture {
  // The members the callback reads come before the window, so they are built first and destroyed
  // last.
  std::shared_ptr<FieldRecordingForm> form = std::make_shared<FieldRecordingForm>();
  fw::FocusHandle control_focus;
  std::optional<FormFieldContext> seen;
  bool control_returns_focus = true;
  std::optional<ActionWindow> f;

  BoundFieldFixture() {
    // Captures `this`: tests change the members and refresh, and the fixture must not move.
    f.emplace([this] {
      FormField field =
          new_form_field("Name").with_form(form, field_items_path(), FormValueAccess{});
      // Set directly on the field, since there is no chained setter for it or for the two
      // forwarded values.
      field.form_key = "k";
      field.forwarded_value = ForwardedValue{9, 3};
      field.forwarded_flag = true;
      return fw::AnyElement(std::move(field).with_control(
          field_recording_control(seen, control_focus, control_returns_focus)));
    });
  }
};

TEST(FormFieldWithForm, ReadsTheFieldStateTrackedAndShowsTheFormMessage) {
  BoundFieldFixture x;
  ASSERT_TRUE(x.f->win->find("form-field:@items.2.name"));
  // The lookup carries the path, the label and the form key, in that order.
  EXPECT_EQ(x.form->asked.back(), "state items.2.name Name k");
  ASSERT_TRUE(x.seen);
  EXPECT_EQ(x.seen->path_text, "items.2.name");
  EXPECT_EQ(x.seen->form_flag, 7);
  EXPECT_TRUE(x.seen->path_flag);
  EXPECT_EQ(x.seen->forwarded_value, (ForwardedValue{9, 3}));
  // The form has no message yet, so the field starts out valid.
  EXPECT_FALSE(x.seen->invalid);

  const auto renders = x.f->renders();
  x.f->t.update([&](fw::App& app) {
    // Changes the form's signal and nothing in the fixture.
    x.form->state->set(FormFieldState{{"Name is taken"}, true, true}, app);
  });
  // A plain draw and not a refresh: the field is rendered again only because its tracked read of
  // the state noticed the change.
  x.f->win->draw();
  EXPECT_GT(x.f->renders(), renders);
  EXPECT_TRUE(x.seen->invalid);
  EXPECT_EQ(x.seen->described_by, "Name is taken");
  EXPECT_TRUE(field_shows_text(*x.f, "Name is taken"));
}

TEST(FormFieldWithForm, RegistersTheControlsFocusAndFallsBackToTheFormsTarget) {
  BoundFieldFixture x;
  ASSERT_FALSE(x.form->registered.empty());
  // The handle the control returned is registered under the path's text form.
  EXPECT_EQ(x.form->registered.back(),
            (std::pair<std::string, fw::FocusId>("items.2.name", x.control_focus.id())));

  // A control that returns no handle: the form's answer is the target of a label click.
  x.form->known_focus = x.control_focus;
  x.control_returns_focus = false;
  // Taken before the refresh, to show that a build without a handle registers nothing.
  const auto count = x.form->registered.size();
  x.f->refresh();
  EXPECT_EQ(x.form->registered.size(), count);
  // The click now goes through focus_for, the last choice for a target.
  x.f->win->click(x.f->win->center_of("label"));
  EXPECT_TRUE(x.control_focus.is_focused(x.f->window()));
}

TEST(FormFieldWithForm, ACheckboxInsideReportsFocusAndBlurWithTheForwardedValues) {
  auto form = std::make_shared<FieldRecordingForm>();
  ActionWindow f([&] {
    FormField field = new_form_field("Name").with_form(form, field_items_path(), {});
    field.forwarded_value = ForwardedValue{9, 3};
    field.forwarded_flag = true;
    return fw::AnyElement(std::move(field).with_control([](const FormFieldContext& cx, fw::App&) {
      // The builder returns no handle, so the registration checked below can only come from the
      // checkbox itself, through the context it was given.
      return FormControl{fw::AnyElement(new_checkbox("cb").with_label("Keep").with_field(cx)),
                         std::nullopt};
    }));
  });
  ASSERT_FALSE(form->registered.empty());
  // The checkbox makes its own focus handle, so the test learns its id from the form.
  const fw::FocusId box_focus = form->registered.back().second;
  EXPECT_EQ(form->registered.back().first, "items.2.name");

  // The click gives the checkbox the focus, which is the entry the form should hear about.
  f.win->click(f.win->center_of("cb"));
  EXPECT_EQ(f.window().focused(), box_focus);
  f.window().blur();
  // Drawing lets the loss of focus reach the form before the events are counted.
  f.win->draw();
  // Just focus and blur: the context route has no value getter, so no change is reported by the
  // focus listeners.
  ASSERT_EQ(form->events.size(), 2u);
  const FormFieldEvent focus = form->events[0];
  EXPECT_EQ(focus.code, static_cast<std::uint8_t>(FormFieldEventCode::focus));
  // The number in the path arrives as text.
  EXPECT_EQ(focus.key, (FormFieldKey{"items", "2", "name"}));
  // The forwarded flag travels as the value 1 in `flags`.
  EXPECT_EQ(focus.flags, 1);
  EXPECT_EQ(focus.forwarded_value, (ForwardedValue{9, 3}));
  EXPECT_EQ(form->events[1].code, static_cast<std::uint8_t>(FormFieldEventCode::blur));
}

}  // namespace
}  // namespace vorl::components
