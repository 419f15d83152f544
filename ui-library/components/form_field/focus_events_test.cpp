/*
 * Drives the focus listeners through a real test window and compares what a recording form hears.
 * The fixture draws a control with a focusable child and a second focusable element outside it, so
 * focus can enter, move within and leave. Its render callback reads the fixture's binding, getter
 * switch and value, and the tests alter these between focus moves. After a focus move the window
 * is drawn before the events are checked. The last test is separate and covers how field
 * properties are merged into an element.
 */
#include "ui-library/components/form_field/focus_events.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/window/testing/test_window.h"
#include "framework/window/window.h"
#include "ui-library/components/form_field/context.h"

namespace vorl::components {
namespace {

// A form that records what it hears.
struct FocusEventsForm final : FormInterface {
  std::vector<std::string> events;
  int registrations = 0;
  void register_field(const FormFieldKey&, const fw::FocusHandle&, fw::App&) override {
    ++registrations;
  }
  void handle_field_event(const FormFieldEvent& e, fw::App&) override {
    // Indexed by the event code, which starts at 1; the empty string fills slot 0.
    static const char* names[] = {"", "change", "blur", "focus"};
    // Keeps only the first key segment, enough for the one-segment keys used here.
    events.push_back(std::string(names[e.code]) + ":" + (e.key.empty() ? "" : e.key.front()));
  }
};

// A control (with an element inside it that can take the focus) and a button outside.
struct FormFixture {
  // Declared before `win`, so the window is destroyed first, while the app and the values its
  // callback reads still exist.
  fw::TestApp t;
  std::shared_ptr<FocusEventsForm> form = std::make_shared<FocusEventsForm>();
  FormFieldBinding binding{form, {"name"}, 0, std::nullopt};
  bool with_getter = true;
  std::string value = "old";
  fw::FocusHandle control, inner, outside;
  std::optional<fw::testing::TestWindow> win;

  FormFixture() {
    // The callback holds `this`, so a fixture must stay where it was built.
    win.emplace(t, fw::Size{200, 100}, [this](fw::Window& window, fw::App& app) -> fw::AnyElement {
      FormValueGetter getter;
      if (with_getter) {
        // Reads `value` when called, not when drawn, so a test can edit it without a refresh and
        // the next exit sees the new text.
        getter = std::make_shared<const std::function<SharedText(fw::App&)>>(
            [this](fw::App&) { return shared_text(value); });
      }
      use_form_focus_events("control", control, binding, getter, window, app);
      return fw::div()
          .size_full()
          .child(fw::div()
                     .id("control")
                     .w(fw::layout::px(50))
                     .h(fw::layout::px(20))
                     .track_focus(control)
                     .child(fw::div().size_full().track_focus(inner)))
          .child(fw::div().w(fw::layout::px(50)).h(fw::layout::px(20)).track_focus(outside));
    });
  }
  void focus(const fw::FocusHandle& h) {
    win->window().focus(h);
    win->draw();
  }
};

TEST(FormFocusEvents, FocusChangeAndBlurInOrder) {
  FormFixture f;
  EXPECT_GT(f.form->registrations, 0);
  f.focus(f.control);
  f.focus(f.outside);
  // The value was "old" on entry and on exit, so there is no change event between the two.
  EXPECT_EQ(f.form->events, (std::vector<std::string>{"focus:name", "blur:name"}));

  f.form->events.clear();
  f.focus(f.control);
  f.value = "new";
  f.focus(f.inner);  // inside the control: nothing
  f.focus(f.outside);
  EXPECT_EQ(f.form->events, (std::vector<std::string>{"focus:name", "change:name", "blur:name"}));

  f.form->events.clear();
  f.focus(f.control);
  // Only the values at entry and exit count: "new" to "edited" and back to "new" is no change.
  f.value = "edited";
  f.value = "new";
  f.focus(f.outside);
  EXPECT_EQ(f.form->events, (std::vector<std::string>{"focus:name", "blur:name"}));

  // A change from code while unfocused reports nothing; the window losing the focus is a blur.
  f.form->events.clear();
  f.value = "from code";
  f.win->refresh();
  EXPECT_TRUE(f.form->events.empty());
  f.focus(f.control);
  f.value = "typed";
  // Leaves no focused element at all, so the control is missing from the new focus path just as
  // when another element takes over.
  f.win->window().blur();
  f.win->draw();
  EXPECT_EQ(f.form->events, (std::vector<std::string>{"focus:name", "change:name", "blur:name"}));
}

TEST(FormFocusEvents, WithoutAGetterNeverChange) {
  FormFixture f;
  f.with_getter = false;
  // The getter is chosen during render, so the switch takes effect only after this.
  f.win->refresh();
  f.focus(f.control);
  f.value = "toggled";
  f.focus(f.outside);
  EXPECT_EQ(f.form->events, (std::vector<std::string>{"focus:name", "blur:name"}));
}

TEST(FormFocusEvents, NoFormNoStateAndTheLatestBindingWins) {
  FormFixture f;
  f.binding.form = nullptr;
  f.win->refresh();
  // Counted while the binding has no form, to show below that the listeners' element state exists
  // only with one.
  const auto without = f.win->window().element_state_count();
  f.focus(f.control);
  f.focus(f.outside);
  EXPECT_TRUE(f.form->events.empty());

  f.binding.form = f.form;
  f.win->refresh();
  EXPECT_GT(f.win->window().element_state_count(), without);
  f.focus(f.control);
  // Changed while the control has the focus: the entry was reported as "name", and the exit must
  // use the key of the latest render.
  f.binding.key = {"renamed"};
  f.win->refresh();
  f.focus(f.outside);
  EXPECT_EQ(f.form->events, (std::vector<std::string>{"focus:name", "blur:renamed"}));
}

TEST(FormFocusEvents, ApplyFieldMergesFlagsAndId) {
  // Without a field the element's own properties stay as they were.
  auto plain = form_control_apply_field(fw::div().accessible_name("x"), std::nullopt);
  EXPECT_FALSE(plain.accessibility_properties()->invalid);
  auto field =
      form_control_apply_field(fw::div().accessibility({.disabled = false}),
                               FormFieldContext{.invalid = true, .disabled = true, .id = "email"});
  EXPECT_TRUE(field.accessibility_properties()->invalid);
  EXPECT_TRUE(field.accessibility_properties()->disabled);
  ASSERT_NE(field.id(), nullptr);
  EXPECT_EQ(*field.id(), fw::ElementId("email"));
}

}  // namespace
}  // namespace vorl::components
