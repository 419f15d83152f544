#pragma once
// Small pieces the settings sections share: texts in the page's sizes, the neutral outline
// button, the button that runs a page action, and the row of a title and description beside one
// button. UI thread, inside render.

#include <concepts>
#include <string>
#include <string_view>

#include "app/pages/settings/settings.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "ui-library/components/action/button.h"

namespace velpra::ui::pages::settings {

// Text of 0.875 rem on a 1.25 rem line.
inline fw::Div section_text_block(std::string text, fw::Hsla colour, std::uint16_t weight = 400) {
  return fw::div()
      .text_size(fw::rems(0.875f))
      .line_height(fw::LineHeight{fw::LineHeight::Unit::Rem, 1.25f})
      .font_weight(weight)
      .text_color(colour)
      .child(fw::AnyElement(fw::text(std::move(text))));
}

// Small text of 0.75 rem on a 1 rem line.
inline fw::Div small_line(std::string id, std::string text, fw::Hsla colour) {
  return fw::div()
      .id(fw::ElementId(std::move(id)))
      .text_size(fw::rems(0.75f))
      .line_height(fw::LineHeight{fw::LineHeight::Unit::Rem, 1.0f})
      .text_color(colour)
      .child(fw::AnyElement(fw::text(std::move(text))));
}

inline vorl::components::Button neutral_button(std::string id, std::string label) {
  return vorl::components::new_button(fw::ElementId(std::move(id)), std::move(label))
      .with_color(vorl::theme::ColorRole::Neutral)
      .with_variant(vorl::theme::ColorVariant::Outline);
}

// `button` running `action` on the page, with (page, context) or (page, window, context), while
// the page exists; a press after the page closed does nothing.
template <class F>
vorl::components::Button page_button(vorl::components::Button button,
                                     const fw::WeakEntity<Settings>& page, F action) {
  return vorl::components::button_on_click(
      std::move(button), [page, action](const fw::ClickEvent&, fw::Window& w, fw::App& a) {
        on_settings_page(page, a, [&](Settings& s, fw::Context<Settings>& c) {
          if constexpr (std::invocable<const F&, Settings&, fw::Window&, fw::Context<Settings>&>) {
            action(s, w, c);
          } else {
            action(s, c);
          }
        });
      });
}

// A title above a description at the left, `end` pushed to the right, centred.
inline fw::Div settings_action_row(std::string title, std::string description, fw::AnyElement end,
                                   fw::Hsla title_colour, fw::Hsla description_colour) {
  return fw::div()
      .flex()
      .items_center()
      .justify_between()
      .gap(fw::rems(1.0f))
      .child(fw::div()
                 .flex()
                 .flex_col()
                 .gap(fw::rems(0.125f))
                 .min_w(fw::px(0))
                 .child(section_text_block(std::move(title), title_colour, 500))
                 .child(fw::div()
                            .text_size(fw::rems(0.75f))
                            .line_height(fw::LineHeight{fw::LineHeight::Unit::Rem, 1.0f})
                            .text_color(description_colour)
                            .child(fw::AnyElement(fw::text(std::move(description))))))
      .child(fw::div().flex_none().child(std::move(end)));
}

}  // namespace velpra::ui::pages::settings
