/*
 * Builds the shared pieces of the floating controls as elements and callbacks that the reader's
 * views put together. The bar passes itself through the hover wrapper, which reports hover changes
 * to the reader, and the click factories run a given action inside an update of the reader entity.
 * These callbacks hold the reader weakly, so an element that outlives it neither keeps it alive
 * nor acts on it.
 */
#include "app/reader/view/floating_bar.h"

#include "app/reader/actions.h"
#include "app/reader/pointer.h"
#include "ui-library/components/layout/breakpoints.h"
#include "ui-library/theme/design.h"

namespace velpra::ui::reader {

bool controls_shown(const Reader& reader) {
  return reader.controls_visible && !reader.distraction_free;
}

// At t = 0.5 the rest is 0.5 and its fifth power 0.03125, so the result is already 0.96875. t is
// not clamped: t = 2 gives 2, so a caller keeps it within 0 to 1.
float ease_out_quint(float t) {
  const float rest = 1.0f - t;
  return 1.0f - rest * rest * rest * rest * rest;
}

fw::Div reader_floating_bar(fw::ElementId id, fw::Context<Reader>& cx) {
  const auto& theme = vorl::theme::current_resolved_theme(cx.app());
  // Copies, so the shared theme keeps its own colours. The factor scales the theme's alpha: 0.8
  // becomes 0.72.
  fw::Hsla surface = theme.surface;
  surface.a *= 0.9f;
  fw::Hsla border = theme.line;
  border.a *= 0.6f;
  return keep_controls_while_hovered(
      std::move(fw::div()
                    .id(std::move(id))
                    .flex()
                    .flex_row()
                    .items_center()
                    .gap(fw::px(2))
                    .p(fw::px(4))
                    .rounded(9999)
                    .border(1)
                    .border_color(border)
                    .bg(surface)
                    .flex_none()
                    // Presses on the controls are not the stage's clicks.
                    .block_mouse_except_scroll()),
      cx);
}

fw::Div keep_controls_while_hovered(fw::Div surface, fw::Context<Reader>& cx) {
  return std::move(surface).on_hover(
      [weak = cx.weak_entity()](bool hovered, fw::Window&, fw::App& app) {
        // The result is dropped on purpose: with the reader gone there is no hover state left to
        // keep.
        static_cast<void>(weak.update(app, [&](Reader& reader, fw::Context<Reader>& cx) {
          on_controls_hover(reader, hovered, cx);
        }));
      });
}

vorl::components::ButtonClick reader_click(fw::WeakEntity<Reader> reader, ReaderAction action) {
  return [reader, action = std::move(action)](const fw::ClickEvent&, fw::Window& window,
                                              fw::App& app) {
    static_cast<void>(reader.update(app, [&](Reader& r, fw::Context<Reader>& cx) {
      // The action comes first, so the return of the focus follows any focus change the action
      // makes at once. An action that must place the focus itself belongs in
      // reader_click_keep_focus.
      action(r, window, cx);
      focus_reader_root(r, window);
    }));
  };
}

vorl::components::ButtonClick reader_click_keep_focus(fw::WeakEntity<Reader> reader,
                                                      ReaderAction action) {
  return [reader, action = std::move(action)](const fw::ClickEvent&, fw::Window& window,
                                              fw::App& app) {
    static_cast<void>(
        reader.update(app, [&](Reader& r, fw::Context<Reader>& cx) { action(r, window, cx); }));
  };
}

vorl::components::Button reader_icon_button(fw::ElementId id, std::string icon,
                                            std::string tooltip, std::vector<std::string> keys,
                                            fw::App& app) {
  auto button = vorl::components::new_button(std::move(id), "")
                    .with_icon(std::move(icon))
                    .with_color(vorl::theme::ColorRole::Neutral)
                    .with_variant(vorl::theme::ColorVariant::Ghost)
                    .with_size(vorl::components::touch_layout(app)
                                   ? vorl::components::ComponentSize::Lg
                                   : vorl::components::ComponentSize::Sm)
                    .with_tooltip(std::move(tooltip));
  button.tooltip_keys = std::move(keys);
  button.square = true;
  // The button has no text, so the tooltip also names it for assistive technology. This copy has
  // to follow with_tooltip, which fills the field.
  button.accessible_label = button.tooltip;
  return button;
}

}  // namespace velpra::ui::reader
