#pragma once
// The click of one breadcrumb item: the breadcrumb's callback learns the item's index, then the
// item's link target is followed by the application's link navigator (or, for an outside address
// with no navigator, by the platform's URL opener). UI thread only.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

#include "framework/app/app.h"
#include "framework/window/window.h"
#include "ui-library/router/links.h"
#include "ui-library/router/location.h"

namespace vorl::components {

struct BreadcrumbItemClick {
  std::optional<router::LinkTarget> target;
  std::shared_ptr<const std::function<void(std::size_t index, fw::Window&, fw::App&)>> on_click;
  std::size_t index = 0;  // the item's place in the breadcrumb's items, from 0
};

// Runs the click of the item in `window` (where the pointer was; `window_id` is its router id).
void breadcrumb_item_click(const BreadcrumbItemClick& click, router::WindowId window_id,
                           fw::Window& window, fw::App& app);

}  // namespace vorl::components
