/*
 * Builds a form's error summary and places it above the form's fields. Rendering resolves the
 * title, then walks the error list with a cursor that yields one link button per error. The form
 * behind the source supplies each button's text and, on a click, moves the focus to the field.
 * Title and entries find their messages separately, so a catalogue set on the form element reaches
 * only the title.
 */
#include "ui-library/components/form_field/error_summary.h"

#include <string>
#include <utility>

#include "framework/element/div.h"
#include "framework/element/text.h"
#include "ui-library/components/providers.h"
#include "ui-library/theme/design.h"

namespace vorl::components {

// A catalogue passed in is returned as it is, without applying the current locale to it.
validate::ValidationMessages form_catalogue(
    const std::optional<validate::ValidationMessages>& messages, fw::App& app) {
  return messages
             ? *messages
             : validate::with_locale(validate::ValidationMessages{}, current_locale_tag(app).tag);
}

std::string form_error_text(const validate::FieldError& error,
                            const validate::ValidationMessages& catalogue) {
  return validate::field_path_text(error.path) + ": " + validate::format_message(catalogue, error);
}

std::string FormErrorSource::form_error_message(const validate::FieldError& error, fw::App& app) {
  // Passes no catalogue, so a source that has its own messages must override this method for its
  // entries to use them.
  return form_error_text(error, form_catalogue(std::nullopt, app));
}

std::optional<Button> next_error_summary_item(ErrorSummaryCursor& cursor,
                                              const std::shared_ptr<FormErrorSource>& form,
                                              const fw::ElementId& form_id, fw::App& app) {
  if (cursor.remaining.empty()) return std::nullopt;
  // Refers to the caller's list, not to the cursor, so it stays valid when the cursor moves on
  // below.
  const validate::FieldError& error = cursor.remaining.front();
  const std::size_t i = cursor.index;
  cursor.remaining = cursor.remaining.subspan(1);
  ++cursor.index;

  std::string text = form->form_error_message(error, app);
  // Copied because the click comes later, when the error list may have changed or gone.
  std::vector<validate::PathSegment> path(error.path.begin(), error.path.end());
  Button entry =
      new_button(fw::child_id(form_id, "error-summary-" + std::to_string(i)), std::move(text))
          .with_color(theme::ColorRole::Error)
          .with_variant(theme::ColorVariant::Link);
  return button_on_click(
      std::move(entry),
      [form, path = std::move(path)](const fw::ClickEvent&, fw::Window& window, fw::App& a) {
        form->focus_form_field(path, window, a);
      });
}

std::vector<Button> error_summary_items(std::span<const validate::FieldError> errors,
                                        const std::shared_ptr<FormErrorSource>& form,
                                        const fw::ElementId& form_id, fw::App& app) {
  std::vector<Button> out;
  ErrorSummaryCursor cursor{errors, 0};
  while (auto entry = next_error_summary_item(cursor, form, form_id, app)) {
    out.push_back(std::move(*entry));
  }
  return out;
}

std::string form_summary_title(const std::optional<std::string>& title,
                               const std::optional<validate::ValidationMessages>& messages,
                               fw::App& app) {
  if (title) return *title;
  const validate::ValidationMessages catalogue = form_catalogue(messages, app);
  // Only the message key matters for this lookup; the title has no field path.
  const validate::FieldError key{validate::MessageKey{"form.summary_title"}, {}, {}};
  return std::string(validate::message_template(catalogue, key));
}

// Consumes the form: the field elements are moved into the result, so a form can be rendered once.
fw::AnyElement Form::render(fw::Window&, fw::App& app) && {
  fw::Div root = fw::div().id(id).flex().flex_col().gap(fw::rems(1)).w_full();
  // Without a source the box is left out even when there are errors, since the entries take their
  // text and click action from it.
  if (!errors.empty() && source) {
    const theme::ResolvedTheme& theme = theme::current_resolved_theme(app);
    std::string heading = form_summary_title(title, messages, app);
    fw::Div box = fw::div()
                      .id(fw::child_id(id, "error-summary"))
                      .role(fw::accessibility::Role::Alert)
                      .accessible_name(heading)
                      .flex()
                      .flex_col()
                      .items_start()
                      .gap(fw::rems(0.5f))
                      .p(fw::rems(1))
                      .rounded(theme.radius_px)
                      .border(1)
                      .border_color(theme.error);
    // Moves the heading away, so the accessible name above has to be set first.
    box.child(fw::AnyElement(
        fw::div().font_weight(600).text_color(theme.text_strong).child(fw::text(std::move(heading)))));
    for (Button& entry : error_summary_items(errors, source, id, app)) {
      box.child(fw::AnyElement(std::move(entry)));
    }
    root.child(fw::AnyElement(std::move(box)));
  }
  // Added after the box, which keeps the summary on top of the column.
  for (fw::AnyElement& f : fields) root.child(std::move(f));
  return fw::AnyElement(std::move(root));
}

}  // namespace vorl::components
