#pragma once
// What ties a form control to the form around it, and the focus events a control reports to it:
// focus when the focus enters the control, change (when its value differs from the value it had
// on entry) and blur when it leaves. The form's handling is deferred to the end of the current
// update, in call order, so the form always sees change before blur. UI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/element/element_id.h"
#include "framework/window/focus.h"
#include "ui-library/components/input/state.h"

namespace vorl::components {

// The path of a field in its form.
using FormFieldKey = std::vector<std::string>;

enum class FormFieldEventCode : std::uint8_t { change = 1, blur = 2, focus = 3 };

// One event as the form receives it.
struct FormFieldEvent {
  FormFieldKey key;
  std::uint8_t code = 0;
  std::uint8_t second_code = 0;
  std::uint8_t flags = 0;
  std::optional<std::string> id;
  std::optional<std::pair<std::uint64_t, std::uint32_t>> forwarded_value;
  friend bool operator==(const FormFieldEvent&, const FormFieldEvent&) = default;
};

// The form's side: field registration and event handling.
class FormInterface {
 public:
  virtual ~FormInterface() = default;
  // Called on every render of the control.
  virtual void register_field(const FormFieldKey& key, const fw::FocusHandle& focus,
                              fw::App& app) = 0;
  virtual void handle_field_event(const FormFieldEvent& event, fw::App& app) = 0;
};

// The part of a control's properties that ties it to a form; copied whole.
struct FormFieldBinding {
  std::shared_ptr<FormInterface> form;  // none: the control is in no form
  FormFieldKey key;
  std::uint8_t flags = 0;
  std::optional<std::string> id;
  std::optional<std::pair<std::uint64_t, std::uint32_t>> forwarded_value;  // passed on as is
};

// Queues the form's handling of one event to the end of the current update; nothing without a
// form.
void queue_form_field_event(const FormFieldBinding& binding, std::uint8_t code,
                            std::uint8_t second_code, fw::App& app);

// Reads the control's current value (the text input's text).
using FormValueGetter = std::shared_ptr<const std::function<SharedText(fw::App&)>>;

// Called by a control's render on every frame it is shown: registers the field and keeps the
// focus listeners (element state "form-focus-events" under `id`) up to date with this render's
// binding and getter. A binding without a form does nothing.
void use_form_focus_events(const fw::ElementId& id, const fw::FocusHandle& focus,
                           const FormFieldBinding& binding, FormValueGetter value,
                           fw::Window& window, fw::App& app);

// The same for a control inside a form field (context.h): with the field's form, the control's
// focus handle is registered under the field's path (`FormBinding::register_focus`) on every
// render, and focus and blur go to the form with the field's forwarded value and flag. Without a
// form it does nothing.
struct FormFieldContext;
void use_form_focus_events(const fw::ElementId& id, const FormFieldContext& field,
                           const fw::FocusHandle& focus, fw::Window& window, fw::App& app);

}  // namespace vorl::components
