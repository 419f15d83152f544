/*
 * Draws a form field by gathering the form's view of it, building the control from that, and
 * laying the pieces out around it. The error to show is settled first, because the control's
 * context, the message line and the colours depend on it. The control is built before the label,
 * since the label's click needs the focus handle that the control may return. The layout is a root
 * holding a wrapper for the texts and a container for the control, further children and message.
 * Slot styles go on after the built-in ones, so they win. Rendering consumes the field.
 */
#include "ui-library/components/form_field/form_field.h"

#include <array>
#include <cstddef>
#include <utility>

#include "framework/element/div.h"
#include "framework/element/text.h"
#include "ui-library/components/form_field/slot_styles.h"
#include "ui-library/components/forms/shared.h"
#include "ui-library/components/layout/helpers.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

constexpr std::array<float, 5> kFieldTextSizes = {12, 12, 14, 14, 16};

fw::AnyElement field_text(std::string text, fw::Hsla color) {
  return fw::AnyElement(fw::div().text_color(color).child(fw::text(std::move(text))));
}

// A slot with no style set yields null and leaves the element alone.
void apply_field_slot(fw::Div& element, std::string_view slot, fw::App& app) {
  if (const fw::StyleRefinement* s = component_slot_style<FormField>(slot, app)) {
    element.refine_style(*s);
  }
}

}  // namespace

FormField new_form_field(std::string label) {
  FormField f;
  f.label = std::move(label);
  return f;
}

float form_field_text_size(ComponentSize size) {
  // A size past the end of the table takes the last entry, 16 px.
  return kFieldTextSizes[std::min<std::size_t>(static_cast<std::size_t>(size), 4)];
}

fw::AnyElement FormField::render(fw::Window&, fw::App& app) && {
  const theme::ResolvedTheme& t = theme::current_resolved_theme(app);
  const fw::Hsla text_color = t.text_body;
  const fw::Hsla muted = t.text_muted;
  const fw::Hsla error_color = t.error;

  // The form's view of the field, read tracked so that a change draws the field again.
  std::optional<std::string> form_message;
  std::uint8_t form_flag = 0;
  bool path_flag = false;
  std::optional<std::string> path_text;
  if (form) {
    const std::optional<FormFieldState> state =
        form->field_state(path, label, form_key, value_access, app).get(app);
    // No state yet means no message, and the field is drawn as valid.
    if (state) form_message = form->error_message(path, *state);
    form_flag = form->form_flag();
    path_flag = form->path_flag(path, app);
    path_text = field_path_text(path);
  }
  // The field's own error outranks the form's message: with "Too wide" set and "Name is taken"
  // from the form, "Too wide" is shown. The reference points at one of the two, so neither may
  // change below.
  const std::optional<std::string>& shown_error = error ? error : form_message;

  if (control) {
    FormFieldContext context;
    context.forwarded_value = forwarded_value;
    context.path_text = path_text;
    if (!label.empty()) context.label = label;
    // Takes all four texts, including a help text that an error hides on screen and a hint that is
    // not drawn without a label.
    context.described_by = described_by(shown_error, hint, description, help);
    context.form = form;
    if (form) {
      context.value_access = value_access;
      context.path = path;
      context.extra_access = extra_access;
    }
    context.invalid = shown_error.has_value();
    context.required = required;
    context.form_flag = form_flag;
    context.forwarded_flag = forwarded_flag;
    context.path_flag = path_flag;
    // Left empty unless the size was set, so the control can tell a choice from a default.
    if (size_set) context.size = size;

    FormControlBuilder build = std::move(*control);
    // Moving out of an optional leaves it engaged, so it is reset to show that the builder has
    // been used.
    control.reset();
    FormControl built = build(context, app);
    // At the front, so children added by the caller follow the control.
    children.insert(children.begin(), std::move(built.element));
    // Must come before the next line, which moves the handle out.
    if (form && built.focus) form->register_focus(path, *built.focus);
    // The click target is the caller's handle, else the control's, else whatever the form knows
    // for this path.
    if (!focus_target) focus_target = std::move(built.focus);
    if (!focus_target && form) focus_target = form->focus_for(path);
  }

  const float text_size = form_field_text_size(size);
  fw::Div root;
  // The "@" sets paths apart from labels: a bound field gets "form-field:@items.2.name", an
  // unbound one "form-field:Name".
  root.id(path_text ? fw::ElementId("form-field:@" + *path_text)
                    : fw::ElementId("form-field:" + label));
  fw::accessibility::Properties props;
  props.role = fw::accessibility::Role::Group;
  props.name = label;
  if (description) props.description = *description;
  (void)std::move(root)
      .accessibility(std::move(props))
      .flex()
      .text_size(fw::px(text_size))
      .line_height({fw::LineHeight::Unit::Px, line_height_for_text_size(text_size)});
  if (vertical) {
    (void)std::move(root).flex_col();
  } else {
    (void)std::move(root)
        .flex_row()
        .items(fw::layout::Align::Baseline)
        .justify_between()
        .gap(fw::rems(0.5f));
  }

  fw::Div wrapper;
  if (!label.empty()) {
    fw::Div name =
        fw::div().id("label").flex().font_weight(500).text_color(text_color).child(fw::text(label));
    if (required) {
      name.child(
          fw::AnyElement(fw::div().ml(fw::px(2)).text_color(error_color).child(fw::text("*"))));
    }
    if (focus_target) (void)std::move(name).on_click(focus_form_control(*focus_target));
    fw::Div row = fw::div()
                      .flex()
                      .flex_row()
                      .items_center()
                      .justify_between()
                      .gap(fw::rems(0.25f))
                      .child(fw::AnyElement(std::move(name)));
    // Inside the label branch, so a hint needs a label to be seen.
    if (hint) row.child(field_text(*hint, muted));
    wrapper.child(fw::AnyElement(std::move(row)));
  }
  if (description) wrapper.child(field_text(*description, muted));
  apply_field_slot(wrapper, "wrapper", app);

  fw::Div container = fw::div().flex().flex_col();
  if (vertical) {
    // The gap separates the container from the texts above it; with neither label nor description
    // there is nothing to separate.
    if (!label.empty() || description) (void)std::move(container).mt(fw::rems(0.25f));
  } else {
    (void)std::move(container).min_w(fw::px(0));
  }
  apply_field_slot(container, "container", app);
  for (auto& c : children) container.child(std::move(c));
  children.clear();
  // One line for both texts: an error takes the place of the help.
  if (shown_error || help) {
    container.child(fw::AnyElement(fw::div()
                                       .mt(fw::rems(0.5f))
                                       .text_color(shown_error ? error_color : muted)
                                       .child(fw::text(shown_error ? *shown_error : *help))));
  }

  root.child(fw::AnyElement(std::move(wrapper)));
  root.child(fw::AnyElement(std::move(container)));
  apply_field_slot(root, "root", app);
  return fw::AnyElement(std::move(root));
}

}  // namespace vorl::components
