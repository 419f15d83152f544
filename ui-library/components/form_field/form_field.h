#pragma once
// `FormField`: the frame of one form control. A label row (label, required mark, hint), a
// description, the control with any further children, and under them the error or the help
// text; vertical (label above) or horizontal (label beside the control, on the first baseline).
// The whole field is an accessible group named by its label; a click on the label focuses the
// control. The control is built by a callback that receives the field's context (context.h), so
// it can mark itself required or invalid, describe itself with the field's texts and, for a field
// bound to a form, reach its value through the form. Keeps no state of its own. UI thread only.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/element/element.h"
#include "framework/window/focus.h"
#include "ui-library/components/form_field/context.h"
#include "ui-library/components/forms/size.h"

namespace vorl::components {

// What a control builder hands back: its element and, optionally, the handle that focuses it.
struct FormControl {
  fw::AnyElement element;
  std::optional<fw::FocusHandle> focus;
};
using FormControlBuilder = std::move_only_function<FormControl(const FormFieldContext&, fw::App&)>;

struct FormField {
  std::vector<fw::AnyElement> children;  // after the control
  std::optional<ForwardedValue> forwarded_value;
  std::optional<fw::FocusHandle> focus_target;
  std::string label;  // empty: no label row
  std::optional<std::string> hint, description, help, error;
  std::shared_ptr<FormBinding> form;
  FormValueAccess value_access;  // with `form`
  FieldPath path;                // with `form`
  std::optional<FormValueAccess> extra_access;
  std::optional<std::string> form_key;
  std::optional<FormControlBuilder> control;  // called once per render
  bool required = false;
  bool size_set = false;
  bool forwarded_flag = false;
  bool vertical = true;
  ComponentSize size = ComponentSize::Md;

  FormField&& with_hint(std::string text) && { return (hint = std::move(text), std::move(*this)); }
  FormField&& with_description(std::string text) && {
    return (description = std::move(text), std::move(*this));
  }
  FormField&& with_help(std::string text) && { return (help = std::move(text), std::move(*this)); }
  FormField&& with_error(std::string text) && {
    return (error = std::move(text), std::move(*this));
  }
  FormField&& with_required(bool on) && { return (required = on, std::move(*this)); }
  FormField&& with_vertical(bool on) && { return (vertical = on, std::move(*this)); }
  FormField&& with_size(ComponentSize s) && {
    return (size = s, size_set = true, std::move(*this));
  }
  FormField&& with_focus_target(fw::FocusHandle handle) && {
    return (focus_target = std::move(handle), std::move(*this));
  }
  FormField&& with_control(FormControlBuilder build) && {
    return (control = std::move(build), std::move(*this));
  }
  // Binds the field to `form` at `path`, its value reached through `access`.
  FormField&& with_form(std::shared_ptr<FormBinding> f, FieldPath p, FormValueAccess access) && {
    form = std::move(f);
    path = std::move(p);
    value_access = std::move(access);
    return std::move(*this);
  }
  FormField&& child(fw::AnyElement c) && {
    children.push_back(std::move(c));
    return std::move(*this);
  }

  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

// A field with this label and every other property at its default.
FormField new_form_field(std::string label);

// Text size of a field size step, in px: 12, 12, 14, 14, 16.
float form_field_text_size(ComponentSize size);

}  // namespace vorl::components
