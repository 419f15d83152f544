#pragma once
// The pieces every page's navbar shares: a Back button (touch mode only, with an earlier history
// entry), the sidebar drawer toggle and the sidebar collapse toggle (both left out in touch
// mode), and the padded row of a page's toolbar. UI thread, inside render.

#include <optional>

#include "framework/app/app.h"
#include "framework/element/element.h"
#include "framework/window/window.h"

namespace velpra::ui::shell {

// "back": one step back in the window's history; none without a navigator, outside touch mode,
// or without an earlier entry (read tracked).
std::optional<fw::AnyElement> navbar_back_button(fw::Window& window, fw::App& app);

// "menu": opens and closes the sidebar drawer; an empty element in touch mode.
fw::AnyElement navbar_menu_button(fw::Window& window, fw::App& app);

// "collapse": collapses and expands the sidebar, kept in "sidebar-collapsed"; an empty element
// in touch mode.
fw::AnyElement navbar_collapse_button(fw::Window& window, fw::App& app);

// `content` in a row padded 1.5 rem left and right and 1 rem on top.
fw::AnyElement padded_toolbar_row(fw::AnyElement content);

}  // namespace velpra::ui::shell
