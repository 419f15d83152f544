#pragma once
// Opening a file dialog. Any view asks the user for files, folders or a place to save through
// `open_file_browser` or `open_save_file_browser` with a `FileBrowserOptions`; the request goes to
// the desktop's own file chooser, or to the library's dialog when it asks for that, brings its own
// file system, or the desktop has no chooser that can serve it. The returned task resolves to the
// chosen paths, or to nothing when the user cancelled or nothing could ask. UI thread only; the
// tasks run on the foreground executor.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/async/channel.h"
#include "framework/async/task.h"
#include "framework/platform/file_chooser.h"
#include "ui-library/components/files/request.h"

namespace fw {
class App;
class Window;
}  // namespace fw

namespace vorl::components {

// An open request's answer: a non-empty list of paths, or nothing.
using ChosenPaths = std::optional<std::vector<std::filesystem::path>>;
// A save request's answer: one path, or nothing.
using ChosenPath = std::optional<std::filesystem::path>;

// The desktop chooser the dialogs ask. Until one is installed, the desktop's own
// (`fw::platform::desktop_file_chooser`); null: there is none, and requests go to the library's
// dialog.
void install_file_chooser(fw::App& app, std::shared_ptr<fw::platform::FileChooser> chooser);
std::shared_ptr<fw::platform::FileChooser> file_chooser(fw::App& app);

enum class DialogRoute : std::uint8_t { Platform, InApp };

// Which dialog serves the request: the library's when the request brings a file system other than
// the app's (the desktop's chooser cannot browse it); else by `backend`: `InApp` the library's,
// `System` the desktop's, `Auto` the library's only when `InAppDialogPreference` is set.
DialogRoute choose_dialog_route(const FileBrowserOptions& options, fw::App& app);

// The extensions tried against a MIME filter item, in this order.
inline constexpr std::array<std::string_view, 28> kMimeProbeExtensions = {
    "png", "jpg",  "jpeg", "gif", "webp", "svg", "bmp", "ico",  "avif", "pdf",
    "json", "zip", "doc",  "docx", "xls", "xlsx", "txt", "md",  "csv",  "html",
    "htm", "css",  "js",   "mjs", "mp3", "wav",  "mp4", "webm"};

// The desktop chooser's type list for the request's filters: "Supported files" with one glob in
// any letter case per extension item and per probe extension a MIME item matches, then "All
// files" ("*"); empty when no pattern was formed or an item is "*" or "*/*".
std::vector<fw::platform::ChooserFilter> platform_filters(std::span<const std::string> filters);

// The library's dialog for a request the desktop's chooser does not serve.
using InAppFallback = std::function<fw::Task<ChosenPaths>()>;

// The desktop chooser's pending answer as the entry points give it: a non-empty list of paths;
// nothing for a cancel, an empty list, a chooser that ended the request (logged) or a dropped
// answer. An unavailable chooser (logged) hands the request to `fallback`, whose answer counts.
fw::Task<ChosenPaths> platform_open_task(fw::OneshotReceiver<fw::platform::ChooserAnswer> answer,
                                         InAppFallback fallback);
// The same for a save: the first path, or nothing.
fw::Task<ChosenPath> platform_save_task(fw::OneshotReceiver<fw::platform::ChooserAnswer> answer,
                                        InAppFallback fallback);

// Asks for files or folders to open, over `window`.
fw::Task<ChosenPaths> open_file_browser(FileBrowserOptions options, fw::Window& window,
                                        fw::App& app);
// Asks for the path of a new file, over `window`: in the folder `start_dir`, else the first
// default place, with the suggested name `file_name` (none when it is empty or absent).
fw::Task<ChosenPath> open_save_file_browser(FileBrowserOptions options, fw::Window& window,
                                            fw::App& app);

// The app's file picker (`set_file_picker`): save requests go to `open_save_file_browser`, the
// others to `open_file_browser`.
void install_file_dialogs(fw::App& app);

}  // namespace vorl::components
