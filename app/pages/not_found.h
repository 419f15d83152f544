#pragma once
// The page of a location that names nothing: "Page not found" with a way home. It holds nothing.

#include "framework/app/app.h"
#include "framework/element/element.h"
#include "framework/window/view.h"

namespace velpra::ui::pages {

struct NotFound {
  fw::AnyElement render(fw::Window& window, fw::Context<NotFound>& cx);
};

// The panel "not-found": the navbar with the drawer toggle over the empty state that leads home.
fw::AnyElement render_not_found_page(NotFound& page, fw::Window& window, fw::Context<NotFound>& cx);

fw::AnyView new_not_found_page(fw::App& app);

}  // namespace velpra::ui::pages
