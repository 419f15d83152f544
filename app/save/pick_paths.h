#pragma once
// Asking the installed file picker for paths to open (the settings page's restore and download
// folder, the library folders, adding series from files). UI thread only.

#include <filesystem>
#include <optional>
#include <vector>

#include "framework/async/task.h"
#include "framework/window/window.h"
#include "ui-library/components/files/request.h"

namespace velpra::ui::save {

// The picked paths; nothing when the picker was cancelled or none is installed.
fw::Task<std::optional<std::vector<std::filesystem::path>>> pick_paths(
    vorl::components::FileBrowserOptions options, fw::Window& window, fw::App& app);

}  // namespace velpra::ui::save
