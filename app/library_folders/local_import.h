#pragma once
// Adding series from the user's files: each picked CBZ or ZIP archive, or folder of chapters,
// becomes one series of the "local" source in the library. The reading and writing run on the
// background executor, one path after another; the UI thread opens the picker and reports: one
// series added opens its page in the window the import started from, more show "Added {n}",
// failures show "{n} couldn't be added" with the first one's reason.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "framework/app/app.h"
#include "framework/async/task.h"
#include "framework/window/window.h"
#include "src/storage/database.h"
#include "ui-library/router/router.h"

namespace velpra::ui::library_folders {

// What became of one picked path: the series it was added as, or why it was not.
struct Added {
  std::string id;  // of the "local" series
  friend bool operator==(const Added&, const Added&) = default;
};
struct ImportFailed {
  std::string message;  // "{name}: {reason}"
  friend bool operator==(const ImportFailed&, const ImportFailed&) = default;
};
using ImportOutcome = std::variant<Added, ImportFailed>;

// Reads the path as one series and stores it with its library row (a row already there keeps its
// status, favourite, pin and dates), stamped with `now()` (Unix seconds) once the item is read.
// Blocking.
ImportOutcome import_local_path(storage::LibraryDatabase& db,
                                const std::filesystem::path& covers_root,
                                const std::filesystem::path& path,
                                const std::function<std::int64_t()>& now);

// Imports the paths off the UI thread and reports; a series page opens through `router`. The
// task ends once the report is shown.
fw::Task<void> spawn_local_import(std::vector<std::filesystem::path> paths,
                                  std::weak_ptr<vorl::router::RouterState> router, fw::App& app);

// Asks the installed file picker ("Add to the library", several items, folders only with
// `folders`, else files only, no type filter) and imports what was picked.
void pick_local_files(bool folders, fw::Window& window,
                      std::weak_ptr<vorl::router::RouterState> router, fw::App& app);

}  // namespace velpra::ui::library_folders
