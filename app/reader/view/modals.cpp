/*
 * Builds the settings slide-over, the page-jump dialog and the shortcuts dialog from the Reader's
 * current state. Each shell is built whether open or not and gets its open flag as a model, while
 * the settings and shortcuts bodies are added only when their flag is set. Keys and clicks in the
 * jump dialog go back to the Reader through a weak handle and end in handle_jump_key,
 * cancel_page_jump or submit_page_jump.
 */
#include "app/reader/view/modals.h"

#include <fmt/format.h>
#include <utility>

#include "app/reader/keys.h"
#include "app/reader/navigation.h"
#include "app/reader/settings/panel.h"
#include "app/reader/shortcuts.h"
#include "app/reader/view/handlers.h"
#include "framework/element/div.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/input/input.h"
#include "ui-library/components/overlay/modal.h"
#include "ui-library/components/overlay/slideover.h"
#include "ui-library/theme/design.h"

namespace velpra::ui::reader {

namespace c = vorl::components;

fw::AnyElement render_reader_settings_slideover(Reader& reader, fw::Window& window,
                                                fw::Context<Reader>& cx) {
  c::Slideover slideover(fw::ElementId("reader-settings-panel"));
  slideover.title = "Reader settings";
  // Every change here belongs to the open title; the defaults change only by the footer.
  slideover.description = "Changes apply right away to this series.";
  slideover.open_model = c::signal_value_callbacks(reader.settings_open);
  // The panel is built only while it can be seen.
  if (reader.settings_open.get(cx)) {
    slideover.body.push_back(render_reader_settings_panel(reader.settings,
                                                          reader.default_settings, true, window,
                                                          cx));
  }
  return std::move(slideover).render(window, cx);
}

fw::AnyElement render_jump_modal(Reader& reader, fw::Window& window, fw::Context<Reader>& cx) {
  // Stays 0 while nothing is open or the page list is absent; both are tested before the pages are
  // touched.
  const std::size_t count =
      reader.open && reader.open->page_list ? reader.open->page_list->pages.size() : 0;
  // The handlers below run after this function has returned, so they hold a weak handle instead of
  // the reader reference, and a handler left in the tree does not keep the Reader alive.
  const fw::WeakEntity<Reader> weak = cx.weak_entity();
  c::Modal modal(fw::ElementId("reader-jump-modal"));
  modal.title = "Go to page";
  modal.description = fmt::format("A page from 1 to {}.", count);
  modal.width = 360;
  modal.open_model = c::signal_value_callbacks(reader.jump_open);
  // The key handler sits on a div around the input, so a key pressed in the field passes here on
  // its way up to the reader's root.
  modal.body.push_back(fw::AnyElement(
      fw::div()
          .on_key_down([weak](const fw::KeyDownEvent& event, fw::Window& window, fw::App& app) {
            // Carries two answers: empty when the Reader could not be updated, otherwise whether
            // handle_jump_key took the key. Only a taken key is stopped; the others travel on to
            // the root.
            const auto handled = weak.update(app, [&](Reader& r, fw::Context<Reader>& cx) {
              return handle_jump_key(r, event, window, cx);
            });
            // Enter is the field's: it never reaches the reader's own keys.
            if (handled && *handled) window.stop_propagation();
          })
          .child(c::new_input(fw::ElementId("reader-jump-input"), reader.jump_input)
                     .with_placeholder(std::string(kJumpPlaceholder))
                     .with_aria_label("Page number")
                     .render(window, cx))));
  auto cancel = c::button_on_click(
      c::new_button("reader-jump-cancel", "Cancel")
          .with_color(vorl::theme::ColorRole::Neutral)
          .with_variant(vorl::theme::ColorVariant::Ghost),
      [weak](const fw::ClickEvent&, fw::Window&, fw::App& app) {
        // If the Reader is gone there is no jump left to cancel, so the result of the update is
        // dropped.
        static_cast<void>(weak.update(
            app, [](Reader& r, fw::Context<Reader>& cx) { cancel_page_jump(r, cx); }));
      });
  auto go = c::button_on_click(
      c::new_button("reader-jump-go", "Go"),
      [weak](const fw::ClickEvent&, fw::Window& window, fw::App& app) {
        // Window can be captured by reference because update runs this lambda before it returns.
        static_cast<void>(weak.update(app, [&](Reader& r, fw::Context<Reader>& cx) {
          submit_page_jump(r, window, cx);
        }));
      });
  modal.footer = fw::AnyElement(fw::div()
                                    .flex()
                                    .flex_row()
                                    .justify_end()
                                    .gap(fw::rems(0.5f))
                                    .w_full()
                                    .child(std::move(cancel).render(window, cx))
                                    .child(std::move(go).render(window, cx)));
  return std::move(modal).render(window, cx);
}

fw::AnyElement render_shortcuts_modal(Reader& reader, fw::Window& window,
                                      fw::Context<Reader>& cx) {
  c::Modal modal(fw::ElementId("reader-shortcuts-modal"));
  modal.title = "Keyboard shortcuts";
  modal.description = "Keys that work while reading.";
  modal.width = 720;
  modal.open_model = c::signal_value_callbacks(reader.shortcuts_open);
  if (reader.shortcuts_open.get(cx))
    modal.body.push_back(shortcut_list(vorl::theme::current_resolved_theme(cx).text_body));
  return std::move(modal).render(window, cx);
}

}  // namespace velpra::ui::reader
