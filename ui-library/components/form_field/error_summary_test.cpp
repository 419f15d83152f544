/*
 * Tests the list of a form's validation errors, from a single entry up to the titled box above the
 * fields. Two small forms feed it: one supplies its own text and records the paths it is asked to
 * focus, the other falls back to the default wording. The window tests draw the entries, check
 * their place, name and look, and click them to follow control back to the form. The cursor tests
 * call the item function directly inside an app update. Data captured by reference is read again
 * on a refresh, which is how one window can show several states.
 */
#include "ui-library/components/form_field/error_summary.h"

#include <gtest/gtest.h>

#include "ui-library/components/action/testing/button_window.h"
#include "ui-library/components/providers.h"
#include "ui-library/testing/frames.h"

namespace vorl::components {
namespace {

using testing::ActionWindow;

// A form that names each error by its path and records which fields it was asked to focus.
class RecordingForm final : public FormErrorSource {
 public:
  std::vector<std::string> focused;
  std::string form_error_message(const validate::FieldError& error, fw::App&) override {
    return "Check " + validate::field_path_text(error.path);
  }
  void focus_form_field(std::span<const validate::PathSegment> path, fw::Window&,
                        fw::App&) override {
    focused.push_back(validate::field_path_text(path));
  }
};

// The path is taken by value so that its segments can be moved into the error. The fixed text
// "bad" stands for the message where a test does not look at it.
validate::FieldError error_at(std::vector<validate::PathSegment> path) {
  validate::FieldError e{validate::FixedText{"bad"}, {}, {}};
  for (auto& s : path) e.path.push_back(std::move(s));
  return e;
}

// The entries in a column, built when drawn (the form's texts need the app).
struct EntryList {
  // A view only: the vector behind it must outlive the drawing of this element.
  std::span<const validate::FieldError> errors;
  std::shared_ptr<FormErrorSource> form;
  fw::ElementId form_id;
  fw::AnyElement render(fw::Window&, fw::App& app) && {
    fw::Div list = fw::div().flex().flex_col().gap(fw::px(4));
    // Items are moved into the column in the order they come back, so the vertical order on screen
    // is the list order that the first test checks.
    for (Button& b : error_summary_items(errors, form, form_id, app)) {
      list.child(fw::AnyElement(std::move(b)));
    }
    return fw::AnyElement(std::move(list));
  }
};

TEST(ErrorSummary, EntriesAreErrorLinksInListOrderThatFocusTheirField) {
  auto form = std::make_shared<RecordingForm>();
  const std::vector<validate::FieldError> errors = {
      error_at({std::string("title")}),
      error_at({std::string("chapters"), std::uint32_t{2}, std::string("name")}),
      error_at({std::string("gone")}),  // a field the form no longer has
  };
  const fw::ElementId form_id = "settings-form";
  ActionWindow f([&] {
    // Other button defaults around the form must not reach its entries.
    auto entry = std::make_shared<ProviderEntry>();
    entry->defaults.set(ButtonDefaults{theme::ColorRole::Primary, theme::ColorVariant::Solid});
    return with_provider_scope(std::move(entry), nullptr,
                               fw::AnyElement(fw::div().id(form_id).child(
                                   fw::AnyElement(EntryList{errors, form, form_id}))));
  });
  const theme::ResolvedTheme th = theme::resolve_theme(theme::default_theme(), false);
  // Starts below zero so that a first entry at y = 0 still passes the strict comparison.
  float last_y = -1;
  const char* labels[] = {"Check title", "Check chapters.2.name", "Check gone"};
  for (int i = 0; i < 3; ++i) {
    // Entry ids are built from the form's id and the position in the list, so they depend on the
    // order of the errors and not on their paths.
    const fw::ElementId id = fw::child_id(form_id, "error-summary-" + std::to_string(i));
    const auto bounds = f.win->find(id);
    ASSERT_TRUE(bounds) << i;
    EXPECT_GT(bounds->origin.y, last_y) << i;
    last_y = bounds->origin.y;
    EXPECT_EQ(f.node(id)->name, labels[i]);
    const fw::Style s = *f.win->style_of(id);
    // Only the hue is compared. The Primary default set above would show here if an entry left its
    // colour open.
    EXPECT_NEAR(s.text.color->h, th.error.h, 1e-4) << i;              // error colour
    // An alpha under 1/255 is less than one step of an 8-bit channel, so the background counts as
    // transparent; a Solid look would fail this.
    EXPECT_LT(std::get<fw::Hsla>(*s.background).a, 1.0f / 255) << i;  // link look
  }
  // Clicking the last entry and then the first shows that each click carries its own path: the
  // form hears "gone", then "title", and nothing for the middle one.
  for (int i : {2, 0}) {
    f.win->click(f.win->center_of(fw::child_id(form_id, "error-summary-" + std::to_string(i))));
  }
  EXPECT_EQ(form->focused, (std::vector<std::string>{"gone", "title"}));
  EXPECT_TRUE(vorl::testing::frames_until_quiescent(*f.win));
}

TEST(ErrorSummary, NextItemStopsWhenTheListIsExhausted) {
  fw::TestApp t;
  auto form = std::make_shared<RecordingForm>();
  const std::vector<validate::FieldError> errors = {error_at({std::string("a")})};
  ErrorSummaryCursor cursor{errors, 0};
  t.update([&](fw::App& app) {
    auto first = next_error_summary_item(cursor, form, "f", app);
    // Inside a lambda a failed ASSERT returns from the lambda only, which is enough here to keep
    // the lines below from reading an empty optional.
    ASSERT_TRUE(first);
    EXPECT_EQ(first->id, fw::child_id("f", "error-summary-0"));
    // Both flags must be set, not just hold the right values: they mark the colour and variant as
    // the entry's own choice.
    EXPECT_TRUE(first->color_set && first->variant_set);
    // The first call has moved the cursor from 0 to 1, the size of the list, so this call has
    // nothing left to return.
    EXPECT_FALSE(next_error_summary_item(cursor, form, "f", app));
  });
}

// A form that gives no text of its own: its errors read as path, ": " and message.
class PlainForm final : public FormErrorSource {
 public:
  // Focus is of no interest here. form_error_message is left alone so that the base class's
  // wording is what gets tested.
  void focus_form_field(std::span<const validate::PathSegment>, fw::Window&, fw::App&) override {}
};

TEST(ErrorSummary, AnErrorReadsAsItsPathAndItsMessage) {
  fw::TestApp t;
  auto form = std::make_shared<PlainForm>();
  validate::FieldError required =
      error_at({std::string("items"), std::uint32_t{0}, std::string("first_name")});
  // Replaces the fixed text with a key, so the message now comes from a catalogue lookup.
  required.message = validate::MessageKey{"required"};
  const std::vector<validate::FieldError> errors = {required};
  ErrorSummaryCursor cursor{errors, 0};
  t.update([&](fw::App& app) {
    auto first = next_error_summary_item(cursor, form, "f", app);
    ASSERT_TRUE(first);
    // The path prefix keeps the underscore, while the field name within the message has it turned
    // into a space.
    EXPECT_EQ(first->label, "items.0.first_name: The items.0.first name field is required.");
  });
  // A form's own catalogue: its templates come first.
  const validate::ValidationMessages own{{{"*.*.first_name.required", "Give a first name."}}, {}};
  EXPECT_EQ(form_error_text(required, own), "items.0.first_name: Give a first name.");
}

TEST(ErrorSummary, FormShowsTheTitledBoxAboveItsFieldsOnlyWhileItHasErrors) {
  auto form = std::make_shared<RecordingForm>();
  // The render callback reads this vector and the three optionals below by reference; each change
  // needs a refresh before it is checked.
  std::vector<validate::FieldError> errors = {error_at({std::string("title")})};
  std::optional<std::string> title;
  std::optional<validate::ValidationMessages> messages;
  std::optional<LocaleSetting> locale;
  const fw::ElementId box = fw::child_id("settings-form", "error-summary");
  ActionWindow f([&] {
    Form shown{.id = "settings-form", .source = form, .errors = errors};
    shown.title = title;
    shown.messages = messages;
    auto entry = std::make_shared<ProviderEntry>();
    entry->locale = locale;
    return with_provider_scope(
        std::move(entry), nullptr,
        fw::AnyElement(
            std::move(shown).field(fw::AnyElement(fw::div().id("title-field").h(fw::px(20))))));
  });
  ASSERT_TRUE(f.node(box));
  EXPECT_EQ(f.node(box)->name, "There is a problem");
  const auto entry = f.win->find(fw::child_id("settings-form", "error-summary-0"));
  ASSERT_TRUE(entry);
  const auto box_bounds = f.win->find(box);
  EXPECT_TRUE(box_bounds->contains(entry->center()));
  EXPECT_LT(box_bounds->bottom(), f.win->find("title-field")->origin.y + 0.5f);  // above the fields

  // The title: the current locale's translation, the form's own catalogue, the form's own title.
  locale = LocaleSetting{"ru", false};
  f.refresh();
  EXPECT_EQ(f.node(box)->name, "Возникла проблема");
  messages = validate::ValidationMessages{{{"form.summary_title", "Please check"}}, {}};
  f.refresh();
  EXPECT_EQ(f.node(box)->name, "Please check");
  title = "Some answers need a look";
  f.refresh();
  EXPECT_EQ(f.node(box)->name, "Some answers need a look");

  // The title and catalogue are still set here, so it is the empty error list alone that removes
  // the box.
  errors.clear();
  f.refresh();
  EXPECT_FALSE(f.win->find(box));
  EXPECT_TRUE(f.win->find("title-field"));
}

}  // namespace
}  // namespace vorl::components
