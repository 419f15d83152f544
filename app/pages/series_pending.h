#pragma once
// The series page's view while its series loads: the page's frame with its navbar titled
// "Opening the series…" and skeletons of fixed sizes where the head and the chapters go. It holds
// nothing.

#include "framework/app/app.h"
#include "framework/element/element.h"
#include "framework/window/view.h"

namespace velpra::ui::pages::series {

struct SeriesPending {
  fw::AnyElement render(fw::Window& window, fw::Context<SeriesPending>& cx);
};

fw::AnyView new_series_pending_page(fw::App& app);

}  // namespace velpra::ui::pages::series
