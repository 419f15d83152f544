#pragma once
// The page shown in place of the reader or the series page when their series could not be
// loaded: the load's error, a retry that loads the location again, and a way home.

#include <functional>
#include <memory>
#include <string_view>

#include "framework/app/app.h"
#include "framework/element/element.h"
#include "framework/window/view.h"
#include "ui-library/router/route.h"

namespace velpra::ui::pages {

using LoadRetry = std::function<void(fw::App&)>;

// The page's title, in its navbar and in the window's title.
inline constexpr std::string_view kLoadFailedTitle = "Could not load";

struct LoadFailed {
  vorl::router::RouteError error;
  std::shared_ptr<const LoadRetry> retry;  // shared by copies
  fw::AnyElement render(fw::Window& window, fw::Context<LoadFailed>& cx);
};

// The panel "load-failed": the load's error over a retry and a way home.
fw::AnyElement render_load_failed_page(LoadFailed& page, fw::Window& window,
                                       fw::Context<LoadFailed>& cx);

fw::AnyView new_load_failed_page(vorl::router::RouteError error, LoadRetry retry, fw::App& app);

}  // namespace velpra::ui::pages
