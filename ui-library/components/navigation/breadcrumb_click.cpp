/*
 * Runs the item's callback first and then follows its link target; either may be absent without
 * stopping the other.
 */
#include "ui-library/components/navigation/breadcrumb_click.h"

namespace vorl::components {

void breadcrumb_item_click(const BreadcrumbItemClick& click, router::WindowId window_id,
                           fw::Window& window, fw::App& app) {
  if (click.on_click) (*click.on_click)(click.index, window, app);
  if (click.target) router::activate_link_target(*click.target, nullptr, window_id, app);
}

}  // namespace vorl::components
