#pragma once
// What a page's pictures are drawn in (header only): the window frame's surface, body text colour
// and font around the page, as the program's window gives them.

#include "framework/element/div.h"
#include "framework/window/view.h"
#include "ui-library/theme/design.h"

namespace velpra::ui::testing {

struct ThemedFrame {
  fw::AnyView page;

  fw::AnyElement render(fw::Window&, fw::Context<ThemedFrame>& cx) {
    const auto& theme = vorl::theme::current_resolved_theme(cx.app());
    return fw::AnyElement(fw::div()
                              .flex()
                              .flex_col()
                              .size_full()
                              .bg(fw::Fill(theme.surface))
                              .text_color(theme.text_body)
                              .font_family(theme.sans_font)
                              .child(fw::AnyView(page).into_element()));
  }
};

// `page` inside the frame, as a view to set as a window's root.
inline fw::AnyView themed_frame(fw::AnyView page, fw::App& app) {
  return fw::AnyView(app.new_entity<ThemedFrame>(ThemedFrame{std::move(page)}));
}

}  // namespace velpra::ui::testing
