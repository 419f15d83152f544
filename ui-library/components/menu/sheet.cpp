/*
 * Draws a menu's level inside a bottom drawer and keeps one flag in the menu's root state,
 * `sheet_shown`, telling whether the sheet was already up at the last render. Rendering sets the
 * flag and forgetting clears it, so a run of sheet frames starts with one closed frame.
 */
#include "ui-library/components/menu/sheet.h"

#include <utility>

#include "framework/element/div.h"
#include "ui-library/components/layout/breakpoints.h"
#include "ui-library/components/overlay/drawer.h"

namespace vorl::components {

bool menu_uses_sheet(std::optional<bool> sheet, fw::Window& window, fw::App& app) {
  // Tests whether the option is set, not its value: an explicit false keeps the menu floating even
  // in a narrow window.
  if (sheet) return *sheet;
  return viewport_below_menu_width(window, app);
}

void forget_menu_sheet(const fw::Entity<MenuRootState>& root, fw::App& app) {
  root.update(app, [](MenuRootState& s, fw::Context<MenuRootState>&) { s.sheet_shown = false; });
}

fw::AnyElement render_menu_sheet(const fw::ElementId& menu_id, bool open, OpenSetter set_open,
                                 const fw::Entity<MenuRootState>& root, MenuLevel level,
                                 fw::Window& window, fw::App& app) {
  const bool was_shown = root.update(app, [](MenuRootState& s, fw::Context<MenuRootState>& cx) {
    const bool was = std::exchange(s.sheet_shown, true);
    // The drawer mounts closed in this frame; the next one opens it.
    if (!was) cx.notify();
    return was;
  });
  if (!was_shown) window.request_animation_frame();

  level.sheet = true;
  Drawer drawer{fw::child_id(menu_id, "sheet")};
  // With `open` true, the first sheet frame gives false && true, closed; the second gives true &&
  // true, open.
  drawer.open = was_shown && open;
  drawer.default_open = false;
  if (set_open) drawer.on_open_change = std::move(set_open);
  // The level moves the focus into itself (or its search field).
  drawer.autofocus = false;
  drawer.content = fw::AnyElement(fw::div()
                                      .w_full()
                                      .px_(fw::rems(0.5f))
                                      .pb(fw::rems(1))
                                      .child(fw::AnyElement(std::move(level))));
  return fw::AnyElement(std::move(drawer));
}

}  // namespace vorl::components
