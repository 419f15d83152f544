#pragma once
// The Mihon or Tachiyomi import as the settings page runs it: the user picks a backup in the
// file browser, it is read and written into the library on the background executor, the "db"
// queries are refreshed (after a failure too) and a toast tells what came over. Nothing marks an
// import as running: a second press starts a second import beside the first. UI thread, but for
// `run_mihon_import`.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "framework/async/task.h"
#include "framework/window/window.h"
#include "src/imports/mihon/import.h"

namespace fw {
class App;
}

namespace velpra::ui::import {

// The import's outcome: its summary, or the text of why it failed.
using MihonImportResult = std::expected<imports::mihon::MihonImportSummary, std::string>;

// Opens the file browser for one existing file; a chosen file is imported, a cancel ends it all
// without a word.
void pick_mihon_backup(fw::Window& window, fw::App& app);

// Imports the backup at `path` on the background executor, then reports on the UI thread.
void start_mihon_import(std::filesystem::path path, fw::App& app);

// Reads and imports on the calling (background) thread, as of the system clock's now.
MihonImportResult run_mihon_import(const std::filesystem::path& path, storage::LibraryDatabase& db,
                                   const imports::mihon::ImportOptions& options = {});

// The success toast's description: "2 series added (1 already in the library), 5 chapters read,
// 1 shelf. Not on a source Velpra reads: A (Other), B (Source 4) and 3 more."
std::string mihon_import_description(const imports::mihon::MihonImportSummary& summary);

// Refreshes the "db" queries and shows the toast of the outcome.
void finish_mihon_import(const MihonImportResult& result, fw::App& app);

}  // namespace velpra::ui::import
