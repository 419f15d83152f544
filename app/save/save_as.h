#pragma once
// Where the CBZ export and the backup save their file: `save_file_as` asks the desktop's file
// chooser (`vorl::components::file_chooser`; the library's own dialog in the window when none
// serves), gives the chosen path with the extension added when its name has none, and asks before
// that new name replaces a file. Cancelling, or a dialog that fails, gives nothing; a failed dialog
// also shows a toast with its reason. UI thread only.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "framework/async/task.h"
#include "framework/window/window_host.h"

namespace velpra::ui::save {

struct SaveRequest {
  std::filesystem::path start_folder;
  std::string suggested_name;  // extension included
  std::string extension;       // without the dot; a chosen name without one gets it
  std::string title;           // the dialog's heading
  std::string filter_label;    // the file type's name in the dialog's filter
};

// The path, with "." and `extension` added when its file name has no extension (no "." after its
// first character): "chapter" → "chapter.cbz", ".cbz" → ".cbz.cbz", "chapter.zip" stays. A path
// without a file name (its last part "..") is returned as it is.
std::filesystem::path with_extension_if_missing(const std::filesystem::path& path,
                                                std::string_view extension);

// Asks where to save, in `window`. The task runs on the UI thread; dropping it drops the answer.
fw::Task<std::optional<std::filesystem::path>> save_file_as(SaveRequest request,
                                                            fw::WindowHandle window, fw::App& app);

// Where a save ends: a path the dialog chose (the caller has written the file there), or a file
// the caller prepared that the library's dialog in `window` saves where the user says.
struct ChosenTarget {
  std::filesystem::path path;
};
struct DeferredTarget {
  std::filesystem::path prepared;
  fw::WindowHandle window;
  std::string suggested_name;
};
using SaveTarget = std::variant<ChosenTarget, DeferredTarget>;

// Whether a file was saved, or the text of why the save failed.
using SaveOutcome = std::expected<bool, std::string>;

inline constexpr std::string_view kWindowNotFound = "window not found";
// The title of the toast of a desktop dialog that failed (not one the user cancelled).
inline constexpr std::string_view kDialogFailure = "Couldn't ask where to save";

// Finishes a save: a chosen target is saved already; a deferred one goes to the save-file service
// in its window ("window not found" when it is gone): a device that saves files, else the save
// dialog and a copy that never cuts an existing file short. Once offered, the prepared file is
// deleted afterwards whatever the answer, unless the user chose it itself as the place; with the
// window gone it is left to the caller.
fw::Task<SaveOutcome> save_prompt_task(SaveTarget target, fw::App& app);

// Start folders: the CBZ export opens in the desktop's downloads folder (else the home folder when
// it is one, else the temporary folder),
// the backup in the home folder when it is one (else the data folder's "backups").
std::filesystem::path cbz_export_start_folder();
std::filesystem::path backup_start_folder(const std::filesystem::path& data_folder);

// "Velpra backup 2025-03-05.velpra-backup".
std::string backup_file_name(int year, unsigned month, unsigned day);

}  // namespace velpra::ui::save
