/*
 * Turns a failed load into a page that offers a way to try again. The factory moves the error and
 * the retry into an entity, whose render passes itself on to the free function that builds an
 * empty state with two actions. That element then becomes the body of the shared navbar frame.
 */
#include "app/pages/load_failed.h"

#include "app/pages/page_frame.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/feedback/empty_state.h"

namespace velpra::ui::pages {

fw::AnyElement LoadFailed::render(fw::Window& window, fw::Context<LoadFailed>& cx) {
  return render_load_failed_page(*this, window, cx);
}

fw::AnyElement render_load_failed_page(LoadFailed& page, fw::Window& window,
                                       fw::Context<LoadFailed>& cx) {
  fw::App& app = cx.app();
  // The handler holds its own share of the retry and no reference to the page, so it stays valid
  // however long the button's element lives.
  auto again = vorl::components::button_on_click(
      vorl::components::new_button("retry", "Try again").with_icon("i-lucide-rotate-cw"),
      [retry = page.retry](const fw::ClickEvent&, fw::Window&, fw::App& a) {
        // The pointer and the function inside it are tested separately: calling an empty
        // std::function throws, so a page made without a retry gets a button that does nothing.
        if (retry && *retry) (*retry)(a);
      });
  auto home = vorl::components::new_button("back-home", "Home")
                  .with_color(vorl::theme::ColorRole::Neutral)
                  .with_variant(vorl::theme::ColorVariant::Outline)
                  .with_link(vorl::router::Location{.path = "/"});
  auto empty = vorl::components::set_empty_state_icon(
                   vorl::components::new_empty_state("This series could not be loaded"),
                   "i-lucide-cloud-off")
                   .with_description(*vorl::router::route_error_message(page.error))
                   .with_action(std::move(again))
                   .with_action(std::move(home));
  return navbar_page_frame("load-failed", std::string(kLoadFailedTitle), true,
                           std::move(empty).render(window, app), window, app);
}

// The retry is wrapped once here, so copies of the page share one function object.
fw::AnyView new_load_failed_page(vorl::router::RouteError error, LoadRetry retry, fw::App& app) {
  return fw::AnyView(app.new_entity<LoadFailed>(
      LoadFailed{std::move(error), std::make_shared<const LoadRetry>(std::move(retry))}));
}

}  // namespace velpra::ui::pages
