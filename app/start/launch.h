#pragma once
// The launch callback: the data folder, the library database and the application's globals,
// installed in one fixed order on the UI thread before the main window opens.

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "src/storage/database.h"

namespace fw {
class App;
}

namespace velpra::ui::start {

// Where this run keeps its files.
struct DataFolder {
  std::filesystem::path path;
  // No home and no portable folder: a private folder of this run, removed at quit.
  bool temporary = false;
};

// `data_folder` (the process's by default), or without one a new private folder (mkdtemp under
// $TMPDIR or /tmp, mode 0700), with one warning that nothing of this run is kept. None when even
// that cannot be made.
std::optional<DataFolder> choose_data_folder(std::optional<std::filesystem::path> data_folder);
std::optional<DataFolder> choose_data_folder();

// Removes a temporary data folder when the app quits.
void remove_at_quit(fw::App& app, const DataFolder& folder);

// Closes `database` at quit, after the background work queued before quitting has ended and
// every other global has gone; installed as a global, so call it before any other is installed.
void close_database_at_quit(fw::App& app, std::shared_ptr<storage::LibraryDatabase> database);

// The settings folder in portable mode: "settings" in the portable data folder.
std::optional<std::filesystem::path> settings_folder_override();

// What every installer gets.
struct LaunchContext {
  std::shared_ptr<storage::LibraryDatabase> database;
  std::filesystem::path data_folder;
  std::optional<std::filesystem::path> settings_folder;
};

// One step of the installation; a step whose service has not been built yet has no installer
// and is passed over (its readers treat the service as absent).
struct InstallStep {
  std::string_view name;
  void (*install)(fw::App& app, const LaunchContext& context) = nullptr;
};

// The sixteen steps in their order.
std::span<const InstallStep> app_install_steps();

// Runs `steps` in order, each once. UI thread.
void install_app_globals(fw::App& app, const LaunchContext& context,
                         std::span<const InstallStep> steps = app_install_steps());

// Opens the database (an in-memory one when the file cannot be opened, logged as
// "failed to open persistent database; using memory storage"), chooses the data folder and
// installs the globals; the database is closed at quit, after every other global has gone. Runs
// once, on the UI thread, before the main window opens.
void on_app_launch(fw::App& app);

// Logs each later start of the program that handed its arguments over, for the whole run.
void log_second_starts(fw::App& app);

}  // namespace velpra::ui::start
