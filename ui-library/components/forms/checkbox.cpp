/*
 * Turns a Checkbox's settings into an element tree in a single pass. Rendering first settles size,
 * colour and variant from the caller, the form field and the providers, then resolves the focus
 * handle and the current state, since all later styling depends on them. It next builds the
 * indicator box and the text column, styles the root around them, and finally attaches the click
 * handler and the field. A click does not change the tree itself: it hands the next state to the
 * resolved setter.
 */
#include "ui-library/components/forms/checkbox.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>
#include <vector>

#include "framework/element/div.h"
#include "framework/element/text.h"
#include "ui-library/components/forms/shared.h"
#include "ui-library/components/icon.h"
#include "ui-library/components/layout/helpers.h"
#include "ui-library/components/providers.h"

namespace vorl::components {
namespace {

// checkbox_metrics uses the enum value as index, so the rows must stay in the order of
// ComponentSize.
constexpr std::array<CheckboxMetrics, 5> kCheckboxMetrics = {{
    {12, 10, 12, 16, 12},  // xs
    {14, 12, 12, 16, 14},  // sm
    {16, 14, 14, 20, 16},  // md
    {18, 16, 14, 20, 18},  // lg
    {20, 18, 16, 24, 20},  // xl
}};

// Scales the alpha instead of replacing it: a colour at 0.5 with factor 0.25 ends at 0.125.
fw::Hsla checkbox_alpha(fw::Hsla c, float factor) {
  c.a *= factor;
  return c;
}

fw::BoxShadow checkbox_focus_ring(fw::Hsla accent) {
  return fw::BoxShadow{.offset = {0, 0},
                       .blur = 0,
                       .spread = 3,
                       .color = checkbox_alpha(accent, 0.25f),
                       .inset = false};
}

}  // namespace

Checkbox new_checkbox(fw::ElementId id) { return Checkbox{.id = std::move(id)}; }

// Every state but Checked leads to Checked, so pressing an indeterminate box checks it, and no
// press leads back to indeterminate.
CheckState toggled_check_state(CheckState shown) {
  return shown == CheckState::Checked ? CheckState::Unchecked : CheckState::Checked;
}

CheckboxMetrics checkbox_metrics(ComponentSize size) {
  // A value past the last row is clamped to index 4, the xl row, so the read stays inside the
  // array.
  return kCheckboxMetrics[std::min<std::size_t>(static_cast<std::size_t>(size), 4)];
}

// Runs on an rvalue and overwrites its own members while settling them, so a Checkbox is rendered
// once and then spent.
fw::AnyElement Checkbox::render(fw::Window& window, fw::App& app) && {
  // What the field and the providers give, each only where the caller set nothing.
  if (field && field->size && !size_set) {
    size = *field->size;
    // Marks the field's size as chosen, so that the provider's size below cannot replace it.
    size_set = true;
  }
  std::optional<CheckboxVariant> given_variant;
  std::optional<ComponentSize> given_size;
  std::optional<theme::ColorRole> given_color;
  visit_component_defaults<CheckboxDefaults>(app, [&](const CheckboxDefaults& d) {
    // Each value is taken from the first visited provider that sets it; one provider may give the
    // size and another the colour.
    if (!given_variant) given_variant = d.variant;
    if (!given_size) given_size = d.size;
    if (!given_color) given_color = d.color;
  });
  // An invalid field also blocks the provider's colour, so the colour already set stays visible.
  if (given_color && !color_set && !(field && field->invalid)) color = *given_color;
  if (given_variant && !variant_set) variant = *given_variant;
  if (given_size && !size_set) size = *given_size;
  size = effective_size(size, app);
  const CheckboxMetrics m = checkbox_metrics(size);

  const fw::FocusHandle focus = use_keyed_focus_handle(fw::child_id(id, "focus"), window, app);
  if (field) use_form_focus_events(id, *field, focus, window, app);

  std::shared_ptr<const Controllable<CheckState>::OnChange> change;
  if (on_change) {
    // The caller hears a bool, so only Checked counts as true.
    change = std::make_shared<const Controllable<CheckState>::OnChange>(
        [told = on_change](const CheckState& s, fw::Window& w, fw::App& a) {
          (*told)(s == CheckState::Checked, w, a);
        });
  }
  auto [current, setter] = resolve_controllable_value<CheckState>(
      id, bound_value, checked, default_value, std::move(change), window, app);
  // Fixed when the frame is built: two clicks within one frame both ask for the same state instead
  // of cancelling out.
  const CheckState next = toggled_check_state(current);
  // Indeterminate counts as on and gets the filled look too.
  const bool on = current != CheckState::Unchecked;
  const bool card = variant != CheckboxVariant::List;
  const bool hidden = indicator == CheckboxIndicator::Hidden;
  const bool enabled = !disabled;
  // The ring is for keyboard users; focus gained by a pointer press shows none.
  const bool focus_visible =
      enabled && focus.is_focused(window) && window.last_input_kind() == fw::InputKind::Keyboard;

  const theme::ResolvedTheme& t = theme::current_resolved_theme(app);
  const bool neutral = color == theme::ColorRole::Neutral;
  const fw::Hsla accent = theme::role_color(t, color).value_or(t.text_strong);
  const fw::Hsla box_border = t.line_strong;
  const fw::Hsla card_border = t.line;
  const fw::Hsla label_color = t.text_body;
  const fw::Hsla description_color = t.text_muted;
  const fw::Hsla raised = t.surface_raised;
  const fw::Hsla on_accent = t.text_inverse;
  // Base for both corner sizes: with 6, the box gets 2 * 6 / 3 = 4 and a card 4 * 6 / 3 = 8.
  const float radius = t.radius_px;

  fw::Div root;
  root.id(id);
  (void)std::move(root).relative().flex().items_start();
  if (indicator == CheckboxIndicator::End) {
    (void)std::move(root).flex_row_reverse();
  } else {
    (void)std::move(root).flex_row();
  }
  fw::accessibility::Properties& props = root.accessibility_in_place();
  props.role = fw::accessibility::Role::Checkbox;
  if (accessible_label) {
    props.name = *accessible_label;
  } else if (!label.empty()) {
    props.name = label;
  } else if (field && field->label) {
    props.name = *field->label;
  } else {
    props.name = "Checkbox";
  }
  // The cast needs both enums to keep the same numeric values; reordering one of them would
  // announce wrong states.
  props.checked = static_cast<fw::accessibility::Toggle>(current);
  props.disabled = disabled;

  if (!hidden) {
    fw::Div box = fw::div()
                      .id("box")
                      .flex()
                      .items_center()
                      .justify_center()
                      .flex_none()
                      .size(fw::px(m.box))
                      .overflow_hidden()
                      .rounded(2 * radius / 3)
                      .border(1);
    // On a card the focus colour and ring go to the root instead of the box.
    fw::Hsla border = (focus_visible && !card) || highlight ? accent : box_border;
    if (on) {
      border = accent;
      (void)std::move(box).bg(accent);
    }
    (void)std::move(box).border_color(border);
    if (focus_visible && !card) (void)std::move(box).shadow({checkbox_focus_ring(accent)});
    if (disabled) (void)std::move(box).cursor(fw::Cursor::NotAllowed);
    if (on) {
      const std::string& glyph = current == CheckState::Checked
                                     ? (icon ? *icon : std::string("i-lucide-check"))
                                     : indeterminate_icon;
      box.child(fw::AnyElement(Icon(glyph).size(m.box_icon).color(on_accent)));
    }
    // The root aligns its children to the top, so this wrapper of fixed row height centres the box
    // beside the first line of text, even when the label wraps.
    root.child(fw::AnyElement(fw::div()
                                  .flex()
                                  .items_center()
                                  .flex_none()
                                  .h(fw::px(m.row))
                                  .child(fw::AnyElement(std::move(box)))));
  }

  // With the box hidden, an icon alone is enough to need the column, as it has no other place to
  // appear.
  if (!label.empty() || description || (hidden && icon)) {
    fw::Div column =
        fw::div()
            .flex_grow(1)
            .min_w(fw::px(0))
            .text_size(fw::px(m.text))
            .line_height({fw::LineHeight::Unit::Px, line_height_for_text_size(m.text)});
    // The margin lies on the side facing the box, which End has moved to the other side. Without a
    // box the content is stacked and centred.
    if (indicator == CheckboxIndicator::Start) {
      (void)std::move(column).margin_start(fw::rems(0.5f));
    } else if (indicator == CheckboxIndicator::End) {
      (void)std::move(column).margin_end(fw::rems(0.5f));
    } else {
      (void)std::move(column)
          .flex()
          .flex_col()
          .items_center()
          .gap(fw::rems(0.25f))
          .text_align(fw::TextAlign::Center);
    }
    if (hidden && icon) {
      column.child(fw::AnyElement(Icon(*icon).size(m.column_icon).color(label_color)));
    }
    if (!label.empty()) {
      fw::Div row = fw::div()
                        .id("label")
                        .flex()
                        .font_weight(500)
                        .text_color(label_color)
                        .child(fw::text(label));
      if (required) {
        row.child(fw::AnyElement(
            fw::div().margin_start(fw::rems(0.125f)).text_color(t.error).child(fw::text("*"))));
      }
      column.child(fw::AnyElement(std::move(row)));
    }
    if (description) {
      column.child(fw::AnyElement(
          fw::div().id("description").text_color(description_color).child(fw::text(*description))));
    }
    root.child(fw::AnyElement(std::move(column)));
  }

  // The root's own look.
  std::optional<fw::Hsla> card_border_color;
  if (card) {
    fw::Hsla border = card_border;
    if (on) {
      border = neutral ? checkbox_alpha(t.text_strong, 0.5f) : checkbox_alpha(accent, 0.5f);
      (void)std::move(root).bg(neutral ? raised : checkbox_alpha(accent, 0.1f));
    }
    // While the box is visible it carries the highlight itself, so the card border takes it over
    // only when the box is hidden.
    if (highlight && enabled && hidden) border = accent;
    // Comes last so that focus wins over the checked and highlighted borders.
    if (focus_visible) border = accent;
    card_border_color = border;
    (void)std::move(root)
        .p(fw::px(m.box_icon))
        .border(1)
        .rounded(4 * radius / 3)
        .border_color(border);
  } else if (hidden && highlight && enabled) {
    (void)std::move(root).border(1).border_color(accent);
  }
  if (focus_visible && (card || hidden))
    (void)std::move(root).shadow({checkbox_focus_ring(accent)});
  // Hovering must not paint over the checked fill or the focus border, so only a plain unchecked
  // card reacts. Requiring card also guarantees that card_border_color is set.
  if (card && current == CheckState::Unchecked && enabled && !focus_visible) {
    fw::StyleRefinement hover;
    hover.background = fw::Fill(checkbox_alpha(raised, 0.5f));
    hover.border_color = highlight ? *card_border_color : box_border;
    (void)std::move(root).hover(std::move(hover));
  }

  // A disabled checkbox gets neither focus tracking nor a click handler, so neither pointer nor
  // keyboard can change it.
  if (disabled) {
    (void)std::move(root).opacity(0.75f).cursor(fw::Cursor::NotAllowed);
  } else {
    (void)std::move(root)
        .cursor(theme::pointer_cursor_enabled(app) ? fw::Cursor::PointingHand : fw::Cursor::Arrow)
        .track_focus(focus.tab_stop(true))
        .on_click(
            [setter = std::move(setter), next](const fw::ClickEvent&, fw::Window& w, fw::App& a) {
              set_controllable_value(setter, next, w, a);
            });
  }
  return fw::AnyElement(form_control_apply_field(std::move(root), field));
}

}  // namespace vorl::components
