#pragma once
// Saving a finished chapter download as one CBZ file where the user says: its page files are
// listed and written off the UI thread, the save dialog suggests "{series} - {chapter}.cbz" in
// the downloads folder, and a toast says how it went ("Saved as CBZ" with "Show in folder", or
// "Could not save the CBZ"). UI thread only.

#include <filesystem>
#include <string>

#include "framework/app/app.h"
#include "framework/async/task.h"
#include "framework/window/window.h"
#include "src/records/library_records.h"

namespace velpra::ui::library_folders {

// "{series title} - {chapter title}" made safe for a file name, then ".cbz".
std::string cbz_suggested_name(const records::DownloadRecord& record);

// Asks where to save the download as CBZ in `window` and writes it there. The task ends once the
// outcome is shown.
fw::Task<void> export_chapter_cbz(records::DownloadRecord record, fw::Window& window, fw::App& app);

// Shows the file selected in the desktop's file manager (its folder, without one).
void show_in_folder(const std::filesystem::path& file, fw::App& app);

}  // namespace velpra::ui::library_folders
