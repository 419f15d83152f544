#pragma once
// A form's error summary: above its fields, a titled box with one link-styled button per
// validation error, in the order of the form's error list, each taking the user to the field in
// error when clicked. UI thread only.

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "framework/element/element_id.h"
#include "ui-library/components/action/button.h"
#include "ui-library/validate/messages.h"

namespace vorl::components {

// What an entry needs of its form.
class FormErrorSource {
 public:
  virtual ~FormErrorSource() = default;
  // The text an error is shown with; by default `form_error_text` in the built-in catalogue of
  // the current locale. A form with a catalogue of its own gives its own text.
  virtual std::string form_error_message(const validate::FieldError& error, fw::App& app);
  // Moves focus to the field of `path`; what happens when there is none is the form's business.
  virtual void focus_form_field(std::span<const validate::PathSegment> path, fw::Window& window,
                                fw::App& app) = 0;
};

// The catalogue a form's texts come from: `messages` when the form has its own, else the built-in
// one of the current locale, without overrides.
validate::ValidationMessages form_catalogue(
    const std::optional<validate::ValidationMessages>& messages, fw::App& app);

// An error as the summary names it: its field's path, ": " and its message.
std::string form_error_text(const validate::FieldError& error,
                            const validate::ValidationMessages& catalogue);

// The remaining errors of a summary being filled, with the index of the next one.
struct ErrorSummaryCursor {
  std::span<const validate::FieldError> remaining;
  std::size_t index = 0;
};

// The entry for the next error ("error-summary-<index>" under `form_id`, labelled by the form's
// text, error colour and link look set explicitly, a click focusing the error's field), or none
// when the list is exhausted.
std::optional<Button> next_error_summary_item(ErrorSummaryCursor& cursor,
                                              const std::shared_ptr<FormErrorSource>& form,
                                              const fw::ElementId& form_id, fw::App& app);

// Every entry, in list order.
std::vector<Button> error_summary_items(std::span<const validate::FieldError> errors,
                                        const std::shared_ptr<FormErrorSource>& form,
                                        const fw::ElementId& form_id, fw::App& app);

// The summary's title: `title` when the form gives one, else the text of "form.summary_title" in
// the form's catalogue, or, without one, in the built-in catalogue of the current locale.
std::string form_summary_title(const std::optional<std::string>& title,
                               const std::optional<validate::ValidationMessages>& messages,
                               fw::App& app);

// A form: its fields in a column under the error summary box ("error-summary" under `id`), which
// shows only while the error list holds an error.
struct Form {
  fw::ElementId id;
  std::shared_ptr<FormErrorSource> source;
  std::vector<validate::FieldError> errors;  // the current error list, in order
  std::optional<std::string> title;
  std::optional<validate::ValidationMessages> messages;  // the form's own catalogue
  std::vector<fw::AnyElement> fields;

  Form&& with_title(std::string text) && { return (title = std::move(text), std::move(*this)); }
  Form&& with_messages(validate::ValidationMessages m) && {
    return (messages = std::move(m), std::move(*this));
  }
  Form&& field(fw::AnyElement element) && {
    fields.push_back(std::move(element));
    return std::move(*this);
  }

  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

}  // namespace vorl::components
