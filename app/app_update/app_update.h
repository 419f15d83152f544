#pragma once
// The self-update service: one entity for the whole program holding what the updater is doing,
// running feed checks (on request and on a schedule), installations and the restart, and
// remembering the user's choices in "app-update-prefs". It is also the view of the update dialog,
// which the main window's root adds as a child. UI thread only.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_update/release.h"
#include "framework/app/app.h"
#include "framework/async/task.h"
#include "src/settings/prefs.h"
#include "src/update/swap.h"
#include "ui-library/use/signal.h"

namespace fw {
class Window;
class AnyElement;
}  // namespace fw

namespace velpra::ui::app_update {

inline constexpr std::string_view kFeedUnreachable = "The release feed couldn't be reached.";
inline constexpr std::string_view kDownloadUnfinished =
    "The download didn't finish. Check the connection and try again.";
inline constexpr std::int64_t kAutomaticCheckSpacing = 21'600;  // seconds

using SharedRelease = std::shared_ptr<const Release>;

// What the self-update is doing. `release` is set in Available, Downloading, ReadyToRestart and
// JustUpdated, and optionally in Failed.
struct UpdateState {
  enum class Kind : std::uint8_t {
    Idle,
    Checking,
    UpToDate,
    Available,
    Downloading,
    ReadyToRestart,
    JustUpdated,
    Failed,
  };
  Kind kind = Kind::Idle;
  SharedRelease release;
  std::uint64_t downloaded = 0;  // Downloading
  std::uint64_t total = 0;       // Downloading: the build's size
  std::string message;           // Failed, shown as it is

  static UpdateState of(Kind kind, SharedRelease release = nullptr) {
    return UpdateState{kind, std::move(release), 0, 0, {}};
  }
  static UpdateState failed(std::string message, SharedRelease release) {
    return UpdateState{Kind::Failed, std::move(release), 0, 0, std::move(message)};
  }
  static UpdateState downloading(SharedRelease release, std::uint64_t downloaded,
                                 std::uint64_t total) {
    return UpdateState{Kind::Downloading, std::move(release), downloaded, total, {}};
  }
};

// Two releases are equal field by field: version, date, notes, then the builds entry by entry.
bool release_eq(const Release& a, const Release& b);
// The same variant with equal payloads (Downloading: the counts first).
bool update_state_eq(const UpdateState& a, const UpdateState& b);
inline bool operator==(const UpdateState& a, const UpdateState& b) { return update_state_eq(a, b); }

// What the service reaches outside itself; the program's, or stand-ins in tests.
struct AppUpdateBackEnd {
  std::optional<ReleaseFeed> feed;                 // none: this build has no feed
  std::optional<std::filesystem::path> executable;  // as captured at launch
  net::HttpClientConfig http;                      // the program's; tests give the loopback policy
  std::string running_version;
  std::function<std::expected<void, std::string>(const std::filesystem::path&,
                                                 const std::vector<std::string>&)>
      spawn;
  std::function<void(fw::App&)> quit;
  update::SwapFiles* files = nullptr;  // the system's when null
};

// The program's: release_feed(), the path captured at launch, posix_spawn and quitting the app.
AppUpdateBackEnd program_app_update_back_end();

// The feed and HTTP configuration a test copy of the program (a test target, never the release
// build) is given as a global before the launch steps run.
struct TestCopyFeed {
  ReleaseFeed feed;
  net::HttpClientConfig http;
};
// The program's back end, with the test copy's feed in place of the build's when the app holds
// one.
AppUpdateBackEnd program_app_update_back_end(fw::App& app);

struct AppUpdate {
  vorl::use::Signal<UpdateState> state;
  vorl::use::Signal<bool> dialog_open;
  bool enabled = true;
  AppUpdateBackEnd back_end;
  fw::WeakEntity<AppUpdate> self;
  fw::Task<void> schedule;  // the automatic checks, for the entity's life
  fw::Task<void> installing;
  fw::Task<void> progress;
  fw::Task<void> notice;
  fw::Task<void> cleanup;

  // Looks for a newer release (nothing while Checking, Downloading or ReadyToRestart, or without
  // a feed). A manual check that finds one opens the dialog; an automatic one passes over the
  // skipped version.
  void check(bool manual, fw::App& app);
  // Downloads, verifies and puts in place the release the state carries.
  void install(fw::App& app);
  // Skips the release the state carries (when it carries one); the state becomes UpToDate.
  void skip_version(fw::App& app);
  // Opens the dialog; the sidebar entry closes the shell's drawer itself first.
  void open_dialog(fw::App& app);
  void close_dialog(fw::App& app);
  // Starts the captured executable with "--restart" and quits; a toast says so when it fails.
  void restart(fw::App& app);

  // The end of a feed check (the start-up's await_update_check hands it here).
  struct CheckRequest {
    bool manual = false;
  };
  void check_finished(std::expected<FeedOutcome, std::string> outcome, CheckRequest request,
                      fw::Context<AppUpdate>& cx);
  void apply_check_result(FeedOutcome outcome, bool manual, fw::App& app);
  void apply_install_result(std::expected<void, std::string> outcome, const SharedRelease& release,
                            fw::App& app);
  // The first launch of a newly installed version: the release as recorded at installation.
  void show_just_updated(const velpra::settings::Installed& installed, fw::App& app);

  // The update dialog.
  fw::AnyElement render(fw::Window& window, fw::Context<AppUpdate>& cx);
};

struct GlobalUpdate {
  fw::Entity<AppUpdate> entity;
};

// Creates the service and its global, removes a leftover download, shows the after-update
// notice on the first launch of a newly installed version, and starts the automatic checks
// when `enabled` and the build has a feed. Once, at launch.
void install_app_update(fw::App& app, bool enabled,
                        AppUpdateBackEnd back_end = program_app_update_back_end());

std::optional<fw::Entity<AppUpdate>> global_update(fw::App& app);
// The same where the service must be installed (the launch installs it before any window): its
// absence is a broken invariant and stops the program with a message naming `GlobalUpdate`.
fw::Entity<AppUpdate> required_global_update(fw::App& app);

// True while an update needs the user: Available, Downloading or ReadyToRestart (read tracked).
bool app_update_pending(fw::App& app);

// Copies `received` into the Downloading state every 250 ms until the state leaves Downloading or
// the entity goes; an unmoved count writes nothing.
fw::Task<void> track_download_progress(fw::AsyncApp cx, fw::WeakEntity<AppUpdate> self,
                                       std::shared_ptr<std::atomic<std::uint64_t>> received);

// The request's progress callback: the bytes received so far, for the UI thread to read.
void report_download_progress(std::atomic<std::uint64_t>& received, std::uint64_t bytes);

// Reads the build over a client of its own (1,800 s, 8 s) with a 300 MiB cap, storing the bytes
// received so far into `received`. The failure's text on any error. Runs on the I/O runtime.
fw::Task<std::expected<std::string, std::string>> download_build(
    url::Url url, std::shared_ptr<std::atomic<std::uint64_t>> received,
    net::HttpClientConfig config = {});

}  // namespace velpra::ui::app_update
