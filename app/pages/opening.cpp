/*
 * Draws a waiting screen: a muted spinner over a line of text, centred by the plain page frame.
 * The column itself is a free function taking an id and a label, so that other pages can show the
 * same status while they wait; the entity here supplies its own label.
 */
#include "app/pages/opening.h"

#include "app/pages/page_frame.h"
#include "framework/accessibility/accessibility.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "ui-library/components/icon.h"
#include "ui-library/theme/design.h"

namespace velpra::ui::pages {

fw::AnyElement Opening::render(fw::Window& window, fw::Context<Opening>& cx) {
  return pending_status("opening", label, window, cx.app());
}

fw::AnyView new_opening_page(fw::App& app) {
  return fw::AnyView(app.new_entity<Opening>(Opening{}));
}

fw::AnyElement pending_status(std::string_view id, std::string label, fw::Window& window,
                              fw::App& app) {
  const vorl::theme::ResolvedTheme& theme = vorl::theme::current_resolved_theme(app);
  fw::accessibility::Properties status;
  status.role = fw::accessibility::Role::Status;
  // The name takes a copy because the label is moved into the visible text further down; this has
  // to stay ahead of that move.
  status.name = label;
  // The spin key is derived from the page's id, "opening" giving "opening-spinner", so statuses
  // with different ids do not share a key.
  auto spinner = vorl::components::Icon("i-lucide-loader-circle")
                     .size(32)
                     .color(theme.text_muted)
                     .spin_key(std::string(id) + "-spinner")
                     .render(window, app);
  auto column = fw::div()
                    .flex()
                    .flex_col()
                    .items_center()
                    .gap(fw::rems(0.75f))
                    .text_color(theme.text_muted)
                    .child(std::move(spinner))
                    .child(fw::AnyElement(fw::text(std::move(label))))
                    .accessibility(std::move(status));
  return page_frame(id, fw::AnyElement(std::move(column)), app);
}

}  // namespace velpra::ui::pages
