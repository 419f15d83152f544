#pragma once
// Menus as bottom sheets: on narrow windows (or when the menu asks) a dropdown or context menu
// draws its root level inside a modal bottom `Drawer` with a drag handle instead of a floating
// panel; sub-levels then replace the level in place under a Back row. The sheet closes by its
// backdrop, Escape and dragging down, all reaching the menu through its open setter. UI thread
// only.

#include <optional>

#include "framework/element/element.h"
#include "framework/window/window.h"
#include "ui-library/components/menu/level.h"
#include "ui-library/components/menu/root.h"
#include "ui-library/components/overlay/building_blocks.h"

namespace vorl::components {

// An explicit option decides; unset, the app's `MenuSheetWidth` does (never without it).
bool menu_uses_sheet(std::optional<bool> sheet, fw::Window& window, fw::App& app);

// The sheet of the menu `menu_id`: a drawer "sheet" under it holding `level` (drawn as a sheet).
// The first sheet frame after floating or closed mounts the drawer closed and asks for the next
// frame, in which it opens with its enter animation.
fw::AnyElement render_menu_sheet(const fw::ElementId& menu_id, bool open, OpenSetter set_open,
                                 const fw::Entity<MenuRootState>& root, MenuLevel level,
                                 fw::Window& window, fw::App& app);

// Floating renders (and a closed menu) forget the sheet, so the next one enters anew.
void forget_menu_sheet(const fw::Entity<MenuRootState>& root, fw::App& app);

}  // namespace vorl::components
