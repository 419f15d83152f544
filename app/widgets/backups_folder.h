#pragma once
// The settings page's "Open backups folder": the data folder's "backups", created when no backup
// was written yet, shown with the desktop's handler for folders. UI thread.

#include <filesystem>

#include "framework/app/app.h"

namespace velpra::ui::widgets {

// The folder the automatic backups go to.
std::filesystem::path backups_folder(fw::App& app);

// Creates the folder with its parents and opens it; a folder that cannot be created opens
// nothing and shows nothing (one warning in the log).
void open_backups_folder(fw::App& app);

}  // namespace velpra::ui::widgets
