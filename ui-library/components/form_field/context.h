#pragma once
// What a form field hands to the control inside it: its label, the texts that describe it,
// whether it is required or invalid, its size when one was set, and, for a field bound to a form,
// the form, the field's place in the form's data and the accessors of its value. A control keeps
// the record as an optional value in its props (none: it stands outside any field) and copies the
// accessibility part onto its interactive element with `form_control_apply_field`.
//
// UI thread only.

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/element/div.h"
#include "framework/element/element_id.h"
#include "framework/window/focus.h"
#include "ui-library/components/form_field/focus_events.h"
#include "ui-library/components/forms/size.h"
#include "ui-library/use/signal.h"
#include "ui-library/validate/inline_list.h"
#include "ui-library/validate/messages.h"

namespace fw {
class App;
class Window;
}  // namespace fw

namespace vorl::components {

// A field's place in its form's data: names and list positions, four kept inline.
using FieldPath = validate::InlineList<validate::PathSegment, 4>;

// The segments joined by ".", positions in decimal ("items.2.name").
std::string field_path_text(const FieldPath& path);

// A pair of values passed with the focus and blur events of a control; their meaning is the
// form's.
using ForwardedValue = std::pair<std::uint64_t, std::uint32_t>;

// How a control reads and writes its field's value in the form; the value's type is the form's.
struct FormValueAccess {
  std::shared_ptr<const std::function<std::any(fw::App&)>> get;
  std::shared_ptr<const std::function<void(std::any, fw::App&)>> set;
};

// The form's record of one field, as a field reads it.
struct FormFieldState {
  std::vector<std::string> errors;
  bool touched = false;
  bool dirty = false;
  friend bool operator==(const FormFieldState&, const FormFieldState&) = default;
};

// A form that fields can be bound to. The focus registration of `FormInterface` lands in
// `register_focus`, so a form registers focus handles in one place whether a control reports by
// key (the text input) or by path (controls inside a form field).
class FormBinding : public FormInterface {
 public:
  // The field's state as a signal; the field reads it tracked and draws again when it changes.
  virtual use::Signal<std::optional<FormFieldState>> field_state(
      const FieldPath& path, const std::string& label, const std::optional<std::string>& form_key,
      const FormValueAccess& value_access, fw::App& app) = 0;
  // The message to show for the field in `state`, if any.
  virtual std::optional<std::string> error_message(const FieldPath& path,
                                                   const FormFieldState& state) = 0;
  virtual bool path_flag(const FieldPath& path, fw::App& app) = 0;
  // Remembers which handle focuses the field.
  virtual void register_focus(const FieldPath& path, const fw::FocusHandle& focus) = 0;
  // The handle that focuses the field; none when the form knows none.
  virtual std::optional<fw::FocusHandle> focus_for(const FieldPath& path) = 0;
  virtual std::uint8_t form_flag() = 0;

  void register_field(const FormFieldKey& key, const fw::FocusHandle& focus, fw::App& app) final;
};

// The field around a control. The first fields are the form field's; `disabled` and `id` are set
// by callers that place a text input in a field of their own.
struct FormFieldContext {
  std::optional<ForwardedValue> forwarded_value;
  std::optional<std::string> path_text;  // form-bound fields only
  std::optional<std::string> label;      // none for an empty label
  std::optional<std::string> described_by;
  std::shared_ptr<FormBinding> form;
  FormValueAccess value_access;
  FieldPath path;
  std::optional<FormValueAccess> extra_access;
  bool invalid = false;
  bool required = false;
  std::uint8_t form_flag = 0;  // 0 without a form
  bool forwarded_flag = false;
  bool path_flag = false;
  std::optional<ComponentSize> size;  // only when the field's size was set
  bool disabled = false;
  std::optional<std::string> id;
};

// The texts that exist among the shown error, the hint, the description and the help, in that
// order, joined by ". " whatever the texts end with; none when none exists.
std::optional<std::string> described_by(const std::optional<std::string>& error,
                                        const std::optional<std::string>& hint,
                                        const std::optional<std::string>& description,
                                        const std::optional<std::string>& help);

// Copies the field's accessibility settings onto a control's interactive element: the invalid
// state is replaced, required and disabled are OR-ed in (never cleared), the description becomes
// `described_by` when there is one (else the element's own stays), and `id` becomes the element's
// id. Without a field the element is unchanged.
fw::Div form_control_apply_field(fw::Div element, const std::optional<FormFieldContext>& field);

}  // namespace vorl::components
