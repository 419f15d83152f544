#include "ui-library/components/form_field/error_summary.h"

#include <string>
#include <utility>

namespace vorl::components {

std::optional<Button> next_error_summary_item(ErrorSummaryCursor& cursor,
                                              const std::shared_ptr<FormErrorSource>& form,
                                              const fw::ElementId& form_id, fw::App& app) {
  if (cursor.remaining.empty()) return std::nullopt;
  const validate::FieldError& error = cursor.remaining.front();
  const std::size_t i = cursor.index;
  cursor.remaining = cursor.remaining.subspan(1);
  ++cursor.index;

  std::string text = form->form_error_message(error, app);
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

}  // namespace vorl::components
