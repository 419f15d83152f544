#pragma once
// The rows of the settings page's "Library folders" section, and the library page's menu "Add
// series from your files". UI thread, inside render.

#include <cstddef>
#include <memory>
#include <string>

#include "app/library_folders/folder_scanner.h"
#include "framework/element/element.h"
#include "framework/style/style.h"
#include "framework/window/window.h"
#include "ui-library/router/router.h"

namespace velpra::ui::library_folders {

// One folder: its display name over "{folder} · {status}" in `muted`, and the forget button
// ("library-folder-forget", `index`).
fw::AnyElement render_library_folder_row(const std::string& folder, std::size_t index,
                                         const FolderScanState& state, fw::Hsla muted,
                                         fw::Window& window, fw::App& app);

// The section's body: the buttons "library-folder-add" and "library-folder-rescan", then a row
// per listed folder, or "No library folders yet.".
fw::AnyElement render_library_folders_section(fw::Window& window, fw::App& app);

// The menu "Add series from your files" (trigger "library-add-files-button"): a folder of
// chapters, CBZ or ZIP files, a library folder, and while a library folder is set, "Rescan
// library folders". Series pages open through `router`.
fw::AnyElement local_files_menu(std::weak_ptr<vorl::router::RouterState> router,
                                fw::Window& window, fw::App& app);

}  // namespace velpra::ui::library_folders
