/*
 * Turns an alert's settings into one flex row: an optional leading image or icon, the text column,
 * and an optional side group with actions and the close button. Rendering first fills an unset
 * colour and variant from the enclosing providers, then derives the colours, then builds the parts
 * and assembles them in reading order. The parts are moved out of the alert, so an alert is
 * rendered once. The helpers for colours and the accessible label are plain functions of their
 * arguments.
 */
#include "ui-library/components/feedback/alert.h"

#include <algorithm>

#include "framework/element/div.h"
#include "framework/element/text.h"
#include "ui-library/components/icon.h"
#include "ui-library/components/providers.h"

namespace vorl::components {

// A role with a colour of its own tints everything from that colour; a role for which `role_color`
// gives none falls through to the second switch, built from the theme's surface, text and line
// colours.
AlertColors alert_colors(const theme::ResolvedTheme& t, theme::ColorRole role,
                         AlertVariant variant) {
  // Scales the alpha the colour already has instead of replacing it: 0.1 of a colour at alpha 0.8
  // gives 0.08.
  const auto at = [](fw::Hsla c, float f) { return fw::with_alpha(c, c.a * f); };
  if (const std::optional<fw::Hsla> c = theme::role_color(t, role)) {
    switch (variant) {
      case AlertVariant::Solid:
        return {*c, t.text_inverse, std::nullopt};
      case AlertVariant::Outline:
        return {at(*c, 0), *c, at(*c, 0.25f)};
      case AlertVariant::Soft:
        return {at(*c, 0.1f), *c, std::nullopt};
      case AlertVariant::Subtle:
        return {at(*c, 0.1f), *c, at(*c, 0.25f)};
    }
  }
  switch (variant) {
    case AlertVariant::Solid:
      return {t.surface_inverse, t.text_inverse, std::nullopt};
    case AlertVariant::Outline:
      return {t.surface, t.text_strong, t.line};
    case AlertVariant::Soft:
      return {at(t.surface_raised, 0.5f), t.text_strong, std::nullopt};
    case AlertVariant::Subtle:
      // Leaves the switch for the return below, which thereby also ends the function for a value
      // outside the enum.
      break;
  }
  return {at(t.surface_raised, 0.5f), t.text_strong, t.line_strong};
}

std::string alert_accessible_label(const std::string& title,
                                   const std::optional<std::string>& description) {
  if (!description) return title;
  // Avoids a name that starts with a bare ": ".
  if (title.empty()) return *description;
  return title + ": " + *description;
}

Alert alert_with_close_button(Alert alert, bool on) {
  if (!on) {
    alert.close.reset();
    return alert;
  }
  CloseButton b;
  // Derived from the alert's id at this moment, and the button keeps its pointer state under it.
  // Set the alert's final id before calling this.
  b.id = fw::child_id(alert.id, "close");
  b.label = {"alert.close", true};
  b.icon = "i-lucide-x";
  b.color = theme::ColorRole::Neutral;
  b.variant = theme::ColorVariant::Link;
  b.size = ButtonSize::Md;
  b.round = false;
  b.flush = true;
  alert.close = std::move(b);
  return alert;
}

fw::AnyElement Alert::render(fw::Window&, fw::App& app) && {
  if (!color_set || !variant_set) {
    std::optional<theme::ColorRole> given_color;
    std::optional<AlertVariant> given_variant;
    // Keeps the first value met for each field separately, so one provider can supply the colour
    // and another the variant.
    visit_component_defaults<AlertDefaults>(app, [&](const AlertDefaults& d) {
      if (!given_color) given_color = d.color;
      if (!given_variant) given_variant = d.variant;
    });
    // Checked again per field: a caller who set just the variant still gets the provider's colour
    // and keeps the variant.
    if (!color_set && given_color) color = *given_color;
    if (!variant_set && given_variant) variant = *given_variant;
  }
  const theme::ResolvedTheme& t = theme::current_resolved_theme(app);
  const AlertColors colors = alert_colors(t, color, variant);
  const bool horizontal = orientation == Orientation::Horizontal;

  std::optional<fw::Div> action_row;
  if (!actions.empty()) {
    action_row = fw::div().flex().flex_wrap().flex_none().gap(fw::rems(0.375f));
    for (Button& b : actions) {
      // Replaces whatever size the caller gave the button and marks it as explicitly set.
      b.size = ButtonSize::Xs;
      b.size_set = true;
      action_row->child(fw::AnyElement(std::move(b)));
    }
  }

  std::optional<fw::Div> leading;
  if (avatar) {
    // Takes the element out of the shared pointer, which copies of the alert hold too, so one
    // avatar serves one render.
    leading = fw::div().flex_none().child(std::move(*avatar));
  } else if (icon) {
    leading = fw::div().flex_none().child(
        fw::AnyElement(Icon(*icon).size(std::max(icon_size, 1.0f)).color(colors.text)));
  }

  // The zero minimum width lets this column shrink below the width of its text, so long text wraps
  // instead of pushing the side group out.
  fw::Div content = fw::div()
                        .flex_1()
                        .min_w(fw::px(0))
                        .flex()
                        .flex_col()
                        .text_size(fw::rems(0.875f))
                        .line_height({fw::LineHeight::Unit::Rem, 1.25f});
  if (!title.empty()) {
    content.child(fw::div().id("title").font_weight(500).child(fw::text(title)));
  }
  if (description) {
    fw::Div line = fw::div().id("description").opacity(0.9f);
    // The gap separates the description from a title, so a description standing alone gets none.
    if (!title.empty()) line.mt(fw::rems(0.25f));
    content.child(std::move(line).child(fw::text(*description)));
  }
  if (!horizontal && action_row) {
    content.child(std::move(*action_row).mt(fw::rems(0.625f)).items_start());
    // A moved-from optional still counts as filled. Without the reset, the side group below would
    // be created for an action row already placed under the text.
    action_row.reset();
  }

  std::optional<fw::Div> side;
  if (action_row || close) {
    side = fw::div().flex().flex_wrap().flex_none().items_center().gap(fw::rems(0.375f));
    if (action_row) side->child(std::move(*action_row).items_center());
    if (close) {
      if (close_icon) close->icon = *close_icon;
      // With `on_close` set, it replaces any click handler the button had; otherwise the button's
      // own handler stays. The adapter drops the click event and shares ownership of the callback,
      // keeping it alive after this alert is gone.
      if (on_close) {
        close->on_click = std::make_shared<const CloseClick>(
            [f = on_close](const fw::ClickEvent&, fw::Window& w, fw::App& a) { (*f)(w, a); });
      }
      side->child(fw::AnyElement(std::move(*close)));
    }
  }

  // The corner radius is four thirds of the theme's, so a 6 px theme radius gives 8 px.
  fw::Div root = fw::div()
                     .id(id)
                     .role(fw::accessibility::Role::Alert)
                     .accessible_name(alert_accessible_label(title, description))
                     .relative()
                     .w(fw::layout::percent(100))
                     .overflow_hidden()
                     .flex()
                     .flex_row()
                     .gap(fw::rems(0.625f))
                     .p(fw::rems(1))
                     .rounded(t.radius_px * 4 / 3)
                     .bg(colors.background)
                     .text_color(colors.text);
  if (horizontal) {
    root.items_center();
  } else {
    root.items_start();
  }
  // Drawn inside the box as a shadow, so the ring takes no room in the layout. The caller's style
  // comes after it and can override it.
  if (colors.ring) root.shadow({fw::BoxShadow{{0, 0}, 0, 1, *colors.ring, true}});
  if (style) root.refine_style(*style);
  if (leading) root.child(std::move(*leading));
  root.child(std::move(content));
  if (side) root.child(std::move(*side));
  return root;
}

}  // namespace vorl::components
