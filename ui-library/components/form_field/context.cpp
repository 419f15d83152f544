/*
 * Prepares what a form field passes to its control: path text, one combined description, and the
 * accessibility settings merged into the control's element. It also turns registrations by key
 * into registrations by path.
 */
#include "ui-library/components/form_field/context.h"

#include <span>
#include <utility>

namespace vorl::components {

std::string field_path_text(const FieldPath& path) {
  return validate::field_path_text(std::span<const validate::PathSegment>(path));
}

void FormBinding::register_field(const FormFieldKey& key, const fw::FocusHandle& focus, fw::App&) {
  FieldPath path;
  // Each part of the key becomes a name segment, so a path made here holds no list positions.
  for (const auto& name : key) path.push_back(name);
  register_focus(path, focus);
}

std::optional<std::string> described_by(const std::optional<std::string>& error,
                                        const std::optional<std::string>& hint,
                                        const std::optional<std::string>& description,
                                        const std::optional<std::string>& help) {
  std::optional<std::string> out;
  for (const auto* text : {&error, &hint, &description, &help}) {
    // Tests presence, not length: an empty error followed by the hint "Help" gives ". Help".
    if (!*text) continue;
    if (out) {
      *out += ". ";
      *out += **text;
    } else {
      out = **text;
    }
  }
  return out;
}

fw::Div form_control_apply_field(fw::Div element, const std::optional<FormFieldContext>& field) {
  if (!field) return element;
  const fw::accessibility::Properties* had = element.accessibility_properties();
  // Starts from a copy of the element's own properties, so those the field does not set survive
  // the replacement below.
  auto props = had ? *had : fw::accessibility::Properties{};
  props.invalid = field->invalid;
  props.required = props.required || field->required;
  props.disabled = props.disabled || field->disabled;
  if (field->described_by) props.description = *field->described_by;
  std::move(element).accessibility(std::move(props));
  if (field->id) std::move(element).id(fw::ElementId(*field->id));
  return element;
}

}  // namespace vorl::components
