/*
 * Draws a fixed empty state inside the shared navbar frame; with no data to keep, the entity
 * exists to give the router a view to show.
 */
#include "app/pages/not_found.h"

#include "app/pages/page_frame.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/feedback/empty_state.h"

namespace velpra::ui::pages {

fw::AnyElement NotFound::render(fw::Window& window, fw::Context<NotFound>& cx) {
  return render_not_found_page(*this, window, cx);
}

fw::AnyElement render_not_found_page(NotFound&, fw::Window& window, fw::Context<NotFound>& cx) {
  fw::App& app = cx.app();
  // The button carries a location and no click handler, so going home is a navigation to "/".
  auto home = vorl::components::new_button("go-home", "Go home")
                  .with_icon("i-lucide-house")
                  .with_link(vorl::router::Location{.path = "/"});
  auto empty = vorl::components::set_empty_state_icon(
                   vorl::components::new_empty_state("Page not found"), "i-lucide-map-pin-off")
                   .with_description("There is nothing at this address.")
                   .with_action(std::move(home));
  // The false leaves out the sidebar collapse toggle; the frame adds the drawer toggle whatever
  // this flag says.
  return navbar_page_frame("not-found", "Not found", false, std::move(empty).render(window, app),
                           window, app);
}

fw::AnyView new_not_found_page(fw::App& app) {
  return fw::AnyView(app.new_entity<NotFound>(NotFound{}));
}

}  // namespace velpra::ui::pages
