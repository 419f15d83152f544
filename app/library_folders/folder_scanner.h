#pragma once
// The library folders, app side: the one `FolderScanner` that decides when the back end scans the
// folders of "library-folders", runs one job at a time (a scan or a removal of forgotten folders'
// series), keeps each folder's latest status for the settings page's rows and tells the user what
// a scan a person asked for found. Automatic checks (5 s after launch, and when a window becomes
// active) scan silently and at most once per 600 s. UI thread only; the jobs get copies.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "framework/app/app.h"
#include "framework/window/window.h"
#include "src/archives/folder_scanner.h"
#include "src/storage/database.h"
#include "ui-library/components/providers.h"
#include "ui-library/use/signal.h"

namespace velpra::ui::start {
struct LaunchContext;
}

namespace velpra::ui::library_folders {

// What the settings page's rows read: each folder's latest status since launch, and whether a
// scan runs.
struct FolderScanState {
  std::map<std::string, archives::FolderScanResult> results;
  bool scanning = false;
  friend bool operator==(const FolderScanState&, const FolderScanState&) = default;
};

// A scan asked for while a job ran: the folders to treat as just added, and whether a person
// asked (its end is then announced).
struct ScanRequest {
  std::set<std::string> folders;
  bool announce = false;
};

// Automatic scans wait this long after the last scan started.
inline constexpr std::int64_t kScanInterval = 600;

struct FolderScanner {
  std::shared_ptr<storage::LibraryDatabase> storage;
  std::shared_ptr<archives::FolderScanner> back_end;
  vorl::use::Signal<FolderScanState> statuses;
  std::vector<std::string> pending_removals;  // folder texts, in queue order
  std::optional<ScanRequest> pending_scan;
  bool busy = false;                   // a scan or a removal runs
  std::int64_t last_scan_started = 0;  // unix seconds
  fw::WeakEntity<FolderScanner> self;
};

// Creates the scanner over the installed services and offers its throttled check to the window
// shell; with `start_timer`, checks once 5 s later. Installed last among the app's globals.
void install_folder_scanner(fw::App& app, bool start_timer = true);
// The launch step.
void install_folder_scanner_step(fw::App& app, const start::LaunchContext& context);

std::optional<fw::Entity<FolderScanner>> global_folder_scanner(fw::App& app);
// The scanner's state signal (tracked reads redraw on a change); none without a scanner.
std::optional<vorl::use::Signal<FolderScanState>> folder_scan_state(fw::App& app);

// Silent scan of every folder unless a job runs or the last scan started under 600 s ago.
void check_for_scan(fw::App& app);
// The window shell's request: the check above, only while a library folder is set.
void request_folder_check(fw::App& app);
// Scan now or after the running job, requests merged (folders united, announce OR-ed). An empty
// folder list starts nothing.
void start_scan(ScanRequest request, fw::App& app);
// The announced rescan of the toolbar and the settings page; not throttled.
void rescan_library_folders(fw::App& app);
// Queues the removal of the folder's series from the library; runs before a waiting scan.
void queue_folder_removal(std::string folder, fw::App& app);

// Lists the picked folder (by its canonical text) when it is a folder that can be read and
// rescans it as just added, announced; else the toast "That folder can't be added". False then.
bool add_library_folder(const std::filesystem::path& picked, fw::App& app);
// Takes the folder off the list and the statuses; with `remove_series`, queues the removal of its
// series from the library.
void forget_library_folder(const std::string& folder, bool remove_series, fw::App& app);

// Asks the installed file picker for one folder ("Add as a library folder") and adds it.
void pick_library_folder(fw::Window& window, fw::App& app);
// Asks "Forget the library folder {}?", then, when the folder has series in the library, whether
// they go too, and forgets it.
void confirm_forget_library_folder(std::string folder, fw::App& app);

// The questions of forgetting a folder: whether to forget it, and whether its `count` series in
// the library go too.
vorl::components::ConfirmOptions forget_folder_question(std::string_view folder);
vorl::components::ConfirmOptions remove_folder_series_question(std::uint64_t count);

// The folder's last path component, else the whole text.
std::string folder_display_name(std::string_view folder);
// "1 series", else "{n} series".
std::string series_count_text(std::uint64_t count);
// A row's status: "{found} series[ · {missing} missing]", "Can't be read: {error}", "Scanning…"
// or "Not scanned yet"; a folder with more series than are read says "{read} of {found} series ·
// a folder is read up to 5000 series" in place of its count.
std::string folder_status_text(const std::string& folder, const FolderScanState& state);
// For the summary toast: "{name}: {read} of {found} series read" for each folder with more series
// than are read, joined by "; ", then " — a folder is read up to 5000 series"; none when every
// folder was read whole.
std::optional<std::string> unread_folders_text(const archives::FolderScanResultList& results);

}  // namespace velpra::ui::library_folders
