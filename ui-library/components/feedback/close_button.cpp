/*
 * Resolves a role and variant into rest and active colours, picks from them by pointer state, and
 * draws a single icon in a clickable box. The pointer state lives in the window under a key made
 * from the button's id, so it outlasts the element, which is consumed by rendering. Mouse handlers
 * write that state and notify when it changes; the next render reads it back to choose the
 * colours. The two colour functions touch no window or app state.
 */
#include "ui-library/components/feedback/close_button.h"

#include "framework/element/div.h"
#include "ui-library/components/icon.h"
#include "ui-library/components/providers.h"

namespace vorl::components {

namespace {

fw::Hsla times_alpha(fw::Hsla c, float f) { return fw::with_alpha(c, c.a * f); }

// Indexed by the enum's value, so the table needs one entry per `ButtonSize`, in the enum's order;
// the same holds for the icon sizes below.
float close_padding(ButtonSize size) {
  static constexpr float kPadding[] = {4, 6, 6, 8, 8};
  return kPadding[static_cast<std::size_t>(size)];
}

// Together with the padding this gives the side of the box: 16 + 2 * 4 = 24 at index 0, up to 24 +
// 2 * 8 = 40 at index 4. A flush button is just as large as its icon.
float close_icon_size(ButtonSize size) {
  static constexpr float kIcon[] = {16, 16, 20, 20, 24};
  return kIcon[static_cast<std::size_t>(size)];
}

}  // namespace

// The initializer lists below follow the field order: background, text and ring at rest, the same
// three when active, then the focus ring. That last one is left empty and filled after the switch,
// as it doesn't depend on the variant. `factor` isn't listed and keeps its default.
StateColors resolve_state_colors(const theme::ResolvedTheme& t, theme::ColorRole role,
                                 theme::ColorVariant variant) {
  using V = theme::ColorVariant;
  StateColors s;
  if (const std::optional<fw::Hsla> role_colour = theme::role_color(t, role)) {
    const fw::Hsla c = *role_colour;
    const auto at = [&](float f) { return times_alpha(c, f); };
    switch (variant) {
      case V::Solid:
        s = {c, t.text_inverse, c, at(0.75f), t.text_inverse, at(0.75f), {}};
        break;
      case V::Outline:
        s = {at(0), c, at(0.5f), at(0.1f), c, c, {}};
        break;
      case V::Soft:
        s = {at(0.1f), c, at(0), at(0.15f), c, at(0), {}};
        break;
      case V::Subtle:
        s = {at(0.1f), c, at(0.25f), at(0.15f), c, at(0.25f), {}};
        break;
      case V::Ghost:
        s = {at(0), c, at(0), at(0.1f), c, at(0), {}};
        break;
      case V::Link:
        // A link shows no background or ring in either state; its text fading to 75% is the whole
        // feedback.
        s = {at(0), c, at(0), at(0), at(0.75f), at(0), {}};
        break;
    }
    s.focus_ring = at(0.25f);
    return s;
  }
  // Fully transparent, for the neutral backgrounds and rings that should not show.
  const fw::Hsla clear = fw::with_alpha(t.text_strong, 0);
  switch (variant) {
    case V::Solid:
      s = {t.surface_inverse,
           t.text_inverse,
           t.surface_inverse,
           times_alpha(t.surface_inverse, 0.9f),
           t.text_inverse,
           times_alpha(t.surface_inverse, 0.9f),
           {}};
      break;
    case V::Outline:
      s = {t.surface,     t.text_body, t.line_strong, t.surface_raised, t.text_strong,
           t.line_strong, {}};
      break;
    case V::Soft:
      s = {t.surface_raised, t.text_body, clear, times_alpha(t.surface_emphasis, 0.75f),
           t.text_strong,    clear,       {}};
      break;
    case V::Subtle:
      s = {t.surface_raised,
           t.text_body,
           t.line_strong,
           times_alpha(t.surface_emphasis, 0.75f),
           t.text_strong,
           t.line_strong,
           {}};
      break;
    case V::Ghost:
      s = {clear, t.text_body, clear, t.surface_raised, t.text_strong, clear, {}};
      break;
    case V::Link:
      s = {clear, t.text_muted, clear, clear, t.text_body, clear, {}};
      break;
  }
  s.focus_ring = times_alpha(t.surface_inverse, 0.25f);
  return s;
}

CloseButtonColors close_button_colors(const CloseButton& b, const StateColors& colors,
                                      PointerState state) {
  // Hovered and pressed look the same; either one selects the active colours.
  const bool active = state.hovered || state.pressed;
  CloseButtonColors out;
  out.background =
      active ? b.hover_background.value_or(colors.active_background) : colors.rest_background;
  if (!active) {
    out.icon = b.color_override.value_or(colors.rest_text);
  } else if (b.color_override) {
    // An overridden icon colour on an active link fades to 75%, so alpha 1 becomes 0.75. In the
    // other variants the override lasts through hover only if a hover background was given with
    // it; otherwise the icon takes the active text colour.
    if (b.variant == theme::ColorVariant::Link) {
      out.icon = times_alpha(*b.color_override, 0.75f);
    } else {
      out.icon = b.hover_background ? *b.color_override : colors.active_text;
    }
  } else {
    out.icon = colors.active_text;
  }
  // The state colours carry a ring value for every variant, solid included, but it is passed on
  // for these two alone.
  if (b.variant == theme::ColorVariant::Outline || b.variant == theme::ColorVariant::Subtle) {
    out.ring = active ? colors.active_ring : colors.rest_ring;
  }
  return out;
}

fw::AnyElement CloseButton::render(fw::Window& window, fw::App& app) && {
  const theme::ResolvedTheme& t = theme::current_resolved_theme(app);
  auto pointer = window.with_keyed_state<PointerState>(
      fw::child_id(id, "pointer"), app, [](fw::Context<PointerState>&) { return PointerState{}; });
  const CloseButtonColors colors =
      close_button_colors(*this, resolve_state_colors(t, color, variant), pointer.read(app));
  // Used as the accessible name, since the button draws no text.
  const std::string name =
      label.locale_key ? translate_in_current_locale(label.text, {}, app).str() : label.text;

  // Notifies only when a flag really changed, so a repeated event with the same value asks for no
  // new render. The handlers hold copies of the state's handle because they run after this
  // function has returned.
  const auto change = [pointer](fw::App& a, auto&& modify) {
    pointer.update(a, [&](PointerState& s, fw::Context<PointerState>& cx) {
      const PointerState before = s;
      modify(s);
      if (before.hovered != s.hovered || before.pressed != s.pressed) cx.notify();
    });
  };
  // The radius of 9999 exceeds half of any real box, which rounds the ends fully.
  fw::Div box =
      fw::div()
          .id(id)
          .flex()
          .items_center()
          .justify_center()
          .flex_none()
          .p(fw::px(flush ? 0 : close_padding(size)))
          .rounded(round ? 9999 : t.radius_px)
          .bg(colors.background)
          .cursor(theme::pointer_cursor_enabled(app) ? fw::Cursor::PointingHand : fw::Cursor::Arrow)
          .role(fw::accessibility::Role::Button)
          .accessible_name(name);
  if (colors.ring) box.shadow({fw::BoxShadow{{0, 0}, 0, 1, *colors.ring, true}});
  std::move(box)
      .on_hover([change](bool over, fw::Window&, fw::App& a) {
        change(a, [over](PointerState& s) {
          s.hovered = over;
          // The button may be released outside the box, where the mouse-up handler below can miss
          // it. Clearing the flag on leaving keeps the box from looking pressed afterwards.
          if (!over) s.pressed = false;
        });
      })
      .on_mouse_down(fw::MouseButton::Left,
                     [change](const fw::MouseDownEvent&, fw::Window&, fw::App& a) {
                       change(a, [](PointerState& s) { s.pressed = true; });
                     })
      .on_mouse_up(fw::MouseButton::Left,
                   [change](const fw::MouseUpEvent&, fw::Window&, fw::App& a) {
                     change(a, [](PointerState& s) { s.pressed = false; });
                   })
      .on_click([click = on_click](const fw::ClickEvent& e, fw::Window& w, fw::App& a) {
        // A button without a handler still reacts to the pointer, but its click does nothing.
        if (click) (*click)(e, w, a);
      });
  box.child(fw::AnyElement(Icon(icon).size(close_icon_size(size)).color(colors.icon)));
  return box;
}

}  // namespace vorl::components
