/*
 * Fits the shared library folders view to the settings sections' signature; the page itself isn't
 * needed, so it stays unnamed.
 */
#include "app/library_folders/folder_rows.h"
#include "app/pages/settings/sections.h"

namespace velpra::ui::pages::settings {

fw::AnyElement render_settings_library_folders(Settings&, fw::Window& window,
                                               fw::Context<Settings>& cx) {
  return library_folders::render_library_folders_section(window, cx.app());
}

}  // namespace velpra::ui::pages::settings
