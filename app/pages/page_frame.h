#pragma once
// The frame the route pages without a layout of their own are drawn in: the whole outlet on the
// theme's surface, the content centred.

#include <string_view>

#include "framework/app/app.h"
#include "framework/element/element.h"

namespace velpra::ui::pages {

fw::AnyElement page_frame(std::string_view id, fw::AnyElement content, fw::App& app);

}  // namespace velpra::ui::pages
