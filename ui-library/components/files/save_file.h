#pragma once
// Saving a file the program has already written (its source) where the user chooses: a device
// that saves files itself takes it, else the save dialog asks for the place and the source is
// copied there. A copy never cuts an existing file short: it is written beside it and renamed
// over it, and choosing the source itself copies nothing. UI thread; the outcome arrives there.

#include <filesystem>
#include <memory>

#include "framework/async/task.h"
#include "framework/window/window_host.h"
#include "ui-library/components/files/dialog.h"
#include "ui-library/components/files/request.h"
#include "ui-library/use/device.h"

namespace fw {
class App;
}

namespace vorl::components {

class FileSystem;

// The path saved to as text (ill-formed UTF-8 replaced), none when the user cancelled, or the
// failure's text.
using SaveFileOutcome = use::DeviceSaveOutcome;

// Awaits the dialog's `answer`, then saves `source` there: on the app's file system by the local
// copy on the blocking-I/O threads, else through `fs`'s `read` and `write`. The chosen place being
// the source itself (the same file; on another file system, the same path) is success with nothing
// copied.
fw::Task<SaveFileOutcome> save_to_chosen_path(std::filesystem::path source,
                                              fw::Task<ChosenPath> answer,
                                              std::shared_ptr<FileSystem> fs,
                                              bool fs_is_app_wide);

// The save-file service. With no file system of the options' own and a device that saves files,
// the device's outcome ("saving to a document is not supported here" when its task ends without
// one). Otherwise `open_save_file_browser` in the active window asks, suggesting the options'
// name, else the source's file name, and `save_to_chosen_path` copies.
fw::Task<SaveFileOutcome> device_save_file(std::filesystem::path source,
                                           FileBrowserOptions options, fw::App& app);
// The same, asking in `window` ("window not found" once it has closed).
fw::Task<SaveFileOutcome> device_save_file_in(std::filesystem::path source,
                                              FileBrowserOptions options, fw::WindowHandle window,
                                              fw::App& app);

}  // namespace vorl::components
