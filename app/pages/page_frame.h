#pragma once
// The frames the route pages without a layout of their own are drawn in: the whole outlet on the
// theme's surface with the content centred, or a dashboard panel with a navbar over its body.

#include <string>
#include <string_view>

#include "framework/app/app.h"
#include "framework/element/element.h"
#include "framework/window/window.h"

namespace velpra::ui::pages {

fw::AnyElement page_frame(std::string_view id, fw::AnyElement content, fw::App& app);

// A dashboard panel `id` of the navbar titled `title` (with the sidebar collapse toggle when
// `collapse`, and the drawer toggle) over `content`, the panel's body.
fw::AnyElement navbar_page_frame(std::string_view id, std::string title, bool collapse,
                                 fw::AnyElement content, fw::Window& window, fw::App& app);

}  // namespace velpra::ui::pages
