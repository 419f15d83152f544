/*
 * Runs the scans of the library folders and the removals of forgotten folders' series, one job at
 * a time, and brings their outcome back as row statuses and toasts. A request goes through
 * `start_scan_in` or the removal queue; a coroutine does the slow work in the background and
 * returns to the app to call `finish_scan` or `finish_removal`, which clears `busy` and starts
 * whatever waits. The flag and the queues are touched on the UI thread alone, so they need no
 * lock. The scanner is an app global: until `install_folder_scanner` has run, requests are dropped
 * silently.
 */
#include "app/library_folders/folder_scanner.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "app/data/observed_queries.h"
#include "app/data/queries.h"
#include "app/save/pick_paths.h"
#include "app/settings/persisted.h"
#include "app/shell/service_reads.h"
#include "app/start/launch.h"
#include "app/start/services.h"
#include "base/text/utf8.h"
#include "framework/log/log.h"
#include "src/records/time.h"
#include "ui-library/components/confirm/confirm.h"
#include "ui-library/components/feedback/toast.h"
#include "ui-library/components/providers.h"
#include "ui-library/components/toasts/store.h"

namespace velpra::ui::library_folders {
namespace {

namespace vc = vorl::components;
using vorl::theme::ColorRole;

constexpr std::string_view kScannerLog = "velpra::ui::library_folders";
constexpr auto kStartUpCheckDelay = std::chrono::seconds(5);

// The handle through which `with_scanner` and the accessors below find the one scanner.
struct GlobalScanner {
  fw::Entity<FolderScanner> scanner;
};

// Without a `color` the toast keeps its default one.
void scanner_toast(std::string title, std::optional<std::string> description, std::string icon,
                   std::optional<ColorRole> color, fw::App& app) {
  auto toast = vc::toast_titled_owned("", std::move(title));
  if (description)
    toast = vc::toast_with_description_owned(std::move(toast), std::move(*description));
  toast.icon = std::move(icon);
  if (color) toast.color = *color;
  vc::add_toast(std::move(toast), app);
}

// Goes through the app's clock, the same one that stamps the scans, so throttling and stamps
// agree.
std::int64_t scanner_now(fw::App& app) { return records::unix_seconds(app.wall_now()); }

// Runs `f(scanner, app)` inside an update of the installed scanner; nothing without one.
template <class F>
void with_scanner(fw::App& app, F f) {
  const auto* global = app.try_global<GlobalScanner>();
  // A request without a scanner is dropped, not kept for later.
  if (global == nullptr) return;
  global->scanner.update(
      app, [&](FolderScanner& scanner, fw::Context<FolderScanner>& cx) { f(scanner, cx.app()); });
}

// Declared early because the two finish functions call `start_next_job`, which in turn starts the
// jobs that end in them.
void start_scan_in(FolderScanner& scanner, ScanRequest request, fw::App& app);
void start_next_job(FolderScanner& scanner, fw::App& app);

void finish_scan(FolderScanner& scanner, const archives::FolderScanResultList& results,
                 bool announce, fw::App& app) {
  // Must be cleared before `start_next_job` below, which does nothing while a job is marked as
  // running.
  scanner.busy = false;
  // Read again here, not taken from the job, since folders may have been added or forgotten while
  // it ran.
  const auto listed = settings::persisted_library_folders(app).get_untracked(app);
  // Starts from the current state, so a folder without a new result keeps its earlier one.
  FolderScanState state = scanner.statuses.get_untracked(app);
  for (const auto& [folder, status] : results) {
    // A folder forgotten while the scan ran keeps no status.
    if (std::find(listed.begin(), listed.end(), folder) != listed.end())
      state.results[folder] = status;
  }
  state.scanning = false;
  // The new results and the end of scanning are published in one change, so no row is drawn with
  // one but not the other.
  scanner.statuses.set(std::move(state), app);

  std::uint64_t added = 0;
  std::uint64_t updated = 0;
  for (const auto& [folder, status] : results) {
    added += status.added;
    updated += status.updated;
  }
  // Like the local import, a folder job only marks the library's queries stale (done before the
  // end, in the job): the syncs are not told.
  if (announce) {
    // One toast at most: the loop stops at the first folder that failed. The others show their
    // errors in their rows.
    for (const auto& [folder, status] : results) {
      if (!status.error) continue;
      scanner_toast(fmt::format("{} can't be read", folder_display_name(folder)), *status.error,
                    "i-lucide-circle-alert", ColorRole::Error, app);
      break;
    }
    std::string title;
    // With 2 added and 3 updated this reads "Added 2 series, new files in 3 more"; with just the 3
    // updated, "New files in 3 series".
    if (added > 0 && updated > 0) {
      title = fmt::format("Added {}, new files in {} more", series_count_text(added), updated);
    } else if (added > 0) {
      title = fmt::format("Added {}", series_count_text(added));
    } else if (updated > 0) {
      title = fmt::format("New files in {}", series_count_text(updated));
    } else {
      title = "Nothing new in your library folders";
    }
    scanner_toast(std::move(title), unread_folders_text(results), "i-lucide-folder-sync",
                  std::nullopt, app);
  }
  // Last, so that this scan's statuses and toasts are out before a waiting job changes the state
  // again.
  start_next_job(scanner, app);
}

void finish_removal(FolderScanner& scanner, const std::expected<std::size_t, std::string>& removed,
                    fw::App& app) {
  scanner.busy = false;
  // Done before the outcome is looked at, so the library is read again after a failure too.
  data::invalidate_db_queries(app);
  if (!removed) {
    // The user asked for the removal and waits for it: a failure is said, not only logged.
    fw::log::warn(kScannerLog, "could not remove a library folder's series error={}",
                  removed.error());
    scanner_toast("Could not remove the folder's series", removed.error(), "i-lucide-circle-alert",
                  ColorRole::Error, app);
  } else if (*removed > 0) {
    // Removing zero series shows no toast, as nothing in the library changed.
    scanner_toast(fmt::format("Removed {}", series_count_text(*removed)),
                  std::string("Their reading progress and history stay."), "i-lucide-trash-2",
                  std::nullopt, app);
  }
  start_next_job(scanner, app);
}

// The parameters are taken by value because the coroutine outlives its caller. `folders` are the
// ones to scan; `requested` marks those to treat as just added. The clock comes as a function so
// that the background thread can ask for the time without touching the app.
fw::Task<void> run_scan_job(fw::AsyncApp cx, std::shared_ptr<archives::FolderScanner> back_end,
                            std::vector<std::string> folders, std::set<std::string> requested,
                            std::function<fw::WallTime()> clock, bool announce) {
  // Each folder's series are stamped with the time its own scan began.
  auto scanning = cx.background().spawn([back_end, folders, requested, clock] {
    return back_end->scan_folders(folders, requested,
                                  [&] { return records::unix_seconds(clock()); });
  });
  auto scanned = co_await std::move(scanning).join();
  archives::FolderScanResultList results;
  if (scanned) {
    // A folder that could not be read has its error within its own result; the branch below is for
    // the whole job failing.
    results = std::move(*scanned);
  } else {
    // The job itself failed: every folder says why, none counts.
    const std::string why = fw::display(scanned.error());
    for (const std::string& folder : folders) {
      results.emplace_back(folder, archives::FolderScanResult{.error = why});
    }
  }
  // The library is read again before the scan ends, so that its statuses and toasts come in the
  // frame that shows the series it added.
  auto reread =
      cx.update([](fw::App& app) { return data::invalidate_db_queries_awaiting_library(app); });
  if (!reread) co_return;
  co_await std::move(*reread);
  // The captures are references into this coroutine's frame, which lives until the update returns.
  static_cast<void>(cx.update([&](fw::App& app) {
    // The scanner is looked up anew after the waits, not held across them.
    with_scanner(app, [&](FolderScanner& scanner, fw::App& a) {
      finish_scan(scanner, results, announce, a);
    });
  }));
}

// Removes the series of all the given folders in one job. A database error and a failure of the
// job itself both end up as a text in `removed`, so `finish_removal` has one kind of failure to
// report.
fw::Task<void> run_removal_job(fw::AsyncApp cx, std::shared_ptr<storage::LibraryDatabase> db,
                               std::vector<std::string> folders) {
  auto removing = cx.background().spawn([db, folders]() -> std::expected<std::size_t, std::string> {
    auto removed = archives::remove_folder_series(*db, folders);
    if (!removed) return std::unexpected(storage::display(removed.error()));
    return *removed;
  });
  auto joined = co_await std::move(removing).join();
  const std::expected<std::size_t, std::string> removed =
      joined ? std::move(*joined) : std::unexpected(fw::display(joined.error()));
  static_cast<void>(cx.update([&](fw::App& app) {
    with_scanner(app,
                 [&](FolderScanner& scanner, fw::App& a) { finish_removal(scanner, removed, a); });
  }));
}

// Starts a scan at once or folds the request into the waiting one. Callers already hold the
// scanner inside an update, so it is passed along and not looked up again.
void start_scan_in(FolderScanner& scanner, ScanRequest request, fw::App& app) {
  if (scanner.busy) {
    // However many requests come in while a job runs, one scan follows. A silent request for A and
    // an announced one for B become a single announced scan with A and B as just added.
    if (!scanner.pending_scan) scanner.pending_scan = ScanRequest{};
    scanner.pending_scan->folders.merge(request.folders);
    scanner.pending_scan->announce = scanner.pending_scan->announce || request.announce;
    return;
  }
  // The list is read when the scan starts, not when it was asked for, so a waiting scan covers
  // folders added since and skips those forgotten.
  auto folders = settings::persisted_library_folders(app).get_untracked(app);
  // Returns before the time and the state are touched: an empty list neither delays the next
  // automatic check nor leaves the rows scanning.
  if (folders.empty()) return;
  const std::int64_t now = scanner_now(app);
  // Set for scans of either kind, so a rescan by hand also holds back the automatic checks for the
  // next 600 seconds.
  scanner.last_scan_started = now;
  FolderScanState state = scanner.statuses.get_untracked(app);
  state.scanning = true;
  scanner.statuses.set(std::move(state), app);
  // Set before the job is spawned, so that a second request is merged rather than started beside
  // it.
  scanner.busy = true;
  app.foreground()
      .spawn(run_scan_job(app.to_async(), scanner.back_end, std::move(folders),
                          std::move(request.folders), app.wall_clock(), request.announce))
      .detach();
}

// Called after each job and after a removal is queued; does nothing while a job runs. With both
// kinds waiting, the removal goes first, and its `finish_removal` comes back here for the scan.
void start_next_job(FolderScanner& scanner, fw::App& app) {
  if (scanner.busy) return;
  if (!scanner.pending_removals.empty()) {
    // Takes the whole queue, so several forgotten folders share one job, and leaves it empty for
    // those forgotten meanwhile.
    auto folders = std::exchange(scanner.pending_removals, {});
    scanner.busy = true;
    app.foreground()
        .spawn(run_removal_job(app.to_async(), scanner.storage, std::move(folders)))
        .detach();
    return;
  }
  if (scanner.pending_scan) {
    ScanRequest request = std::move(*scanner.pending_scan);
    // Emptied before the scan starts, so that the same request is not run again when that scan
    // ends.
    scanner.pending_scan.reset();
    start_scan_in(scanner, std::move(request), app);
  }
}

fw::Task<void> start_up_check(fw::AsyncApp cx) {
  co_await cx.foreground().timer(kStartUpCheckDelay);
  static_cast<void>(cx.update([](fw::App& app) { check_for_scan(app); }));
}

fw::Task<void> await_library_folder_pick(
    fw::AsyncApp cx, fw::Task<std::optional<std::vector<std::filesystem::path>>> picking) {
  auto picked = co_await std::move(picking);
  // Nothing picked, or the picker dismissed: no change and no toast.
  if (!picked || picked->empty()) co_return;
  const std::filesystem::path first = picked->front();
  static_cast<void>(cx.update([&](fw::App& app) { add_library_folder(first, app); }));
}

using FolderCount = std::expected<std::vector<std::string>, storage::StorageError>;

// Asks up to two questions, then forgets the folder. `first` is the answer still being waited for
// to the question whether to forget it at all. The folder stays listed until everything is
// answered.
fw::Task<void> forget_folder_task(fw::AsyncApp cx, fw::Task<bool> first, std::string folder,
                                  std::shared_ptr<storage::LibraryDatabase> db) {
  fw::Task<bool> asking = std::move(first);
  const bool forget = co_await std::move(asking);
  if (!forget) co_return;
  // The count reads the database, so it runs in the background; the UI stays responsive between
  // the two questions.
  auto counting = cx.background().spawn([db, folder]() -> FolderCount {
    return archives::library_series_in_folder(*db, archives::library_folder_path(folder));
  });
  auto counted = co_await std::move(counting).join();
  // Two layers can fail: the outer one is the job, the inner one the database. Either leaves the
  // count at 0, which also skips the second question.
  const std::uint64_t count = counted && *counted ? (*counted)->size() : 0;
  if (!counted || !*counted) {
    // The folder is still forgotten; its series stay, and the user is told why nobody asked.
    const std::string why =
        counted ? storage::display(counted->error()) : fw::display(counted.error());
    static_cast<void>(cx.update([&](fw::App& app) {
      fw::log::warn(kScannerLog, "could not count a library folder's series error={}", why);
      scanner_toast("Could not count the folder's series", why, "i-lucide-circle-alert",
                    ColorRole::Error, app);
    }));
  }
  // Stays false unless the user agrees, so series are not removed without an answer.
  bool remove_series = false;
  if (count > 0) {
    auto second = cx.update([&](fw::App& app) {
      return vc::await_confirmation(vc::confirm(app, remove_folder_series_question(count)), app);
    });
    if (!second) co_return;
    fw::Task<bool> answering = std::move(*second);
    // Answering no here keeps the series but does not call off forgetting the folder.
    remove_series = co_await std::move(answering);
  }
  static_cast<void>(
      cx.update([&](fw::App& app) { forget_library_folder(folder, remove_series, app); }));
}

}  // namespace

void install_folder_scanner(fw::App& app, bool start_timer) {
  const start::Services services = start::app_services(app);
  auto state = vorl::use::Signal<FolderScanState>(FolderScanState{}, app);
  auto entity = app.new_entity<FolderScanner>([&](fw::Context<FolderScanner>& cx) {
    // The back end is built on the same database that the removal jobs use, and the struct shares
    // ownership of it.
    FolderScanner scanner{.storage = services.storage,
                          .back_end = std::make_shared<archives::FolderScanner>(
                              *services.storage, services.local_folder),
                          .statuses = state};
    scanner.self = cx.weak_entity();
    return scanner;
  });
  // The global must be set for the check offered to the shell on the next line to find a scanner.
  app.set_global(GlobalScanner{entity});
  shell::set_folder_scan_request(app, [](fw::App& a) { check_for_scan(a); });
  // The timer's check is the throttled one: a scan started within the first seconds makes it do
  // nothing.
  if (start_timer) app.foreground().spawn(start_up_check(app.to_async())).detach();
}

void install_folder_scanner_step(fw::App& app, const start::LaunchContext&) {
  install_folder_scanner(app, true);
}

std::optional<fw::Entity<FolderScanner>> global_folder_scanner(fw::App& app) {
  if (const auto* global = app.try_global<GlobalScanner>()) return global->scanner;
  return std::nullopt;
}

// Returns the signal, not its value, so the caller chooses between a tracked read in a render and
// an untracked one elsewhere.
std::optional<vorl::use::Signal<FolderScanState>> folder_scan_state(fw::App& app) {
  const auto* global = app.try_global<GlobalScanner>();
  if (global == nullptr) return std::nullopt;
  return global->scanner.read(app).statuses;
}

void check_for_scan(fw::App& app) {
  with_scanner(app, [](FolderScanner& scanner, fw::App& a) {
    // An automatic check is dropped while a job runs, not queued as a request through `start_scan`
    // would be.
    if (scanner.busy) return;
    // Signed: a clock set back runs no scan until it passes the last start again.
    if (scanner_now(a) - scanner.last_scan_started < kScanInterval) return;
    start_scan_in(scanner, ScanRequest{}, a);
  });
}

void request_folder_check(fw::App& app) { static_cast<void>(shell::scan_folders_if_due(app)); }

void start_scan(ScanRequest request, fw::App& app) {
  with_scanner(app, [&](FolderScanner& scanner, fw::App& a) {
    start_scan_in(scanner, std::move(request), a);
  });
}

// Names no folder as just added, though all the listed ones are scanned.
void rescan_library_folders(fw::App& app) { start_scan(ScanRequest{.announce = true}, app); }

void queue_folder_removal(std::string folder, fw::App& app) {
  with_scanner(app, [&](FolderScanner& scanner, fw::App& a) {
    scanner.pending_removals.push_back(std::move(folder));
    // Starts the removal right away when idle; otherwise the running job picks it up when it ends.
    start_next_job(scanner, a);
  });
}

// True means that the folder is listed and its scan asked for, not that the scan has ended or
// found anything.
bool add_library_folder(const std::filesystem::path& picked, fw::App& app) {
  const std::optional<std::string> text = archives::library_folder_text(picked);
  if (!text) {
    scanner_toast("That folder can't be added", std::string("It isn't a folder Velpra can read."),
                  "i-lucide-circle-alert", ColorRole::Error, app);
    return false;
  }
  const auto setting = settings::persisted_library_folders(app);
  auto folders = setting.get_untracked(app);
  // A folder already listed is not added twice, but it is still rescanned below, so the user gets
  // an answer.
  if (std::find(folders.begin(), folders.end(), *text) == folders.end()) {
    folders.push_back(*text);
    setting.set(std::move(folders), app);
  }
  // Comes after the setting is written: the scan reads the list from there, and for a first folder
  // it would find it empty and not start.
  start_scan(ScanRequest{.folders = {*text}, .announce = true}, app);
  return true;
}

void forget_library_folder(const std::string& folder, bool remove_series, fw::App& app) {
  const auto setting = settings::persisted_library_folders(app);
  auto folders = setting.get_untracked(app);
  std::erase(folders, folder);
  setting.set(std::move(folders), app);
  // Dropping the old result keeps a folder that is added again later from showing a status of its
  // earlier time.
  if (auto state = folder_scan_state(app)) {
    FolderScanState value = state->get_untracked(app);
    value.results.erase(folder);
    state->set(std::move(value), app);
  }
  // Queued once the folder is off the list, so that a scan following the removal does not bring
  // its series back.
  if (remove_series) queue_folder_removal(folder, app);
}

void pick_library_folder(fw::Window& window, fw::App& app) {
  vc::FileBrowserOptions options;
  options.directories = true;
  options.confirm_label = "Add as a library folder";
  options.preview = true;
  auto picking = save::pick_paths(std::move(options), window, app);
  // The picker is awaited in a coroutine, so this call returns while it is still open.
  app.foreground().spawn(await_library_folder_pick(app.to_async(), std::move(picking))).detach();
}

void confirm_forget_library_folder(std::string folder, fw::App& app) {
  // The question is built from `folder` here, before the text is moved into the task below.
  auto asked = vc::await_confirmation(vc::confirm(app, forget_folder_question(folder)), app);
  app.foreground()
      .spawn(forget_folder_task(app.to_async(), std::move(asked), std::move(folder),
                                start::app_services(app).storage))
      .detach();
}

vc::ConfirmOptions forget_folder_question(std::string_view folder) {
  vc::ConfirmOptions options;
  options.title = fmt::format("Forget the library folder {}?", folder_display_name(folder));
  options.description = "Velpra stops looking in it for series. The files stay where they are.";
  options.confirm_label = "Forget folder";
  options.cancel_label = "Cancel";
  return options;
}

vc::ConfirmOptions remove_folder_series_question(std::uint64_t count) {
  vc::ConfirmOptions options;
  options.title = fmt::format("Also remove its {} from your library?", series_count_text(count));
  options.description =
      "Their reading progress, history and bookmarks stay, and the files are not touched.";
  options.confirm_label = "Remove series";
  options.cancel_label = "Keep them";
  options.colour = ColorRole::Error;
  return options;
}

// A trailing separator leaves the file name empty, so the loop steps up to the parent first:
// "/comics/manga/" becomes "/comics/manga" and gives "manga". The root "/" has no relative part,
// which ends the loop, and its empty name falls back to the whole text.
std::string folder_display_name(std::string_view folder) {
  std::filesystem::path path = archives::library_folder_path(folder);
  while (path.has_relative_path() && path.filename().empty()) path = path.parent_path();
  const std::string name = text::to_valid_utf8(path.filename().native());
  return name.empty() ? std::string(folder) : name;
}

std::string series_count_text(std::uint64_t count) {
  return count == 1 ? std::string("1 series") : fmt::format("{} series", count);
}

namespace {

// "5000 of 10000 series": how many of the folder's series were read, when not all were.
std::string read_of_found_text(const archives::FolderScanResult& status) {
  // `found` holds the series that were read, so the folder's total is `found` plus `unread`.
  return fmt::format("{} of {}", status.found, series_count_text(status.found + status.unread));
}

std::string read_limit_text() {
  return fmt::format("a folder is read up to {}",
                     series_count_text(archives::kMaxLibraryCandidates));
}

}  // namespace

// The first matching case wins, and a known result comes before the scanning flag: during a rescan
// a row keeps its last status, and "Scanning…" shows for folders without one.
std::string folder_status_text(const std::string& folder, const FolderScanState& state) {
  const auto found = state.results.find(folder);
  if (found == state.results.end()) return state.scanning ? "Scanning\u2026" : "Not scanned yet";
  const archives::FolderScanResult& status = found->second;
  if (status.error) return fmt::format("Can't be read: {}", *status.error);
  std::string text =
      status.unread > 0 ? fmt::format("{} \u00b7 {}", read_of_found_text(status), read_limit_text())
                        : series_count_text(status.found);
  // Added to either form of the count: 12 found and 2 missing give "12 series · 2 missing".
  if (status.missing > 0) text += fmt::format(" \u00b7 {} missing", status.missing);
  return text;
}

std::optional<std::string> unread_folders_text(const archives::FolderScanResultList& results) {
  std::string text;
  for (const auto& [folder, status] : results) {
    // Skips folders that failed, which have an error to show instead, and those read whole.
    if (status.error || status.unread == 0) continue;
    if (!text.empty()) text += "; ";
    text += fmt::format("{}: {} read", folder_display_name(folder), read_of_found_text(status));
  }
  if (text.empty()) return std::nullopt;
  // The limit is the same for each folder, so it is said once at the end.
  return fmt::format("{} \u2014 {}", text, read_limit_text());
}

}  // namespace velpra::ui::library_folders
