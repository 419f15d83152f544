#pragma once
// The Cubari sync's controller: when the Cubari pass and the own-documents pass run, the live
// link to the remoteStorage account, the sign-in, disconnect and the status the settings page
// draws. At most one remote task runs at a time (the launch restore, a sign-in or a run). A
// cancelled run is aborted and drained: nothing empties a mirror or starts another run before its
// I/O work is gone, so an orphaned pass never writes into emptied mirrors. UI thread only.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/credentials/credential_store.h"
#include "app/sync/cubari_tasks.h"
#include "framework/app/app.h"
#include "framework/async/task.h"
#include "src/sync/sync_outcome.h"
#include "ui-library/use/signal.h"

namespace velpra::ui::services {

inline constexpr std::string_view kCubariSyncFailedLog = "Cubari sync failed";
inline constexpr std::string_view kCubariClearFailedLog = "could not clear the sync state";

// The live connection, present only while signed in.
struct CubariLink {
  std::string address;  // as the user typed it, trimmed
  url::Url storage_root;
  url::Url auth_endpoint;
  std::string token;
};

enum class CubariActivity { Idle, SigningIn, Syncing, Failed, Expired };

struct CubariState {
  CubariActivity activity = CubariActivity::Idle;
  std::string text;  // for Failed
  friend bool operator==(const CubariState&, const CubariState&) = default;
};

enum class OwnDataAccess { Unchecked, Granted, Missing };

struct CubariReport {
  std::uint64_t at = 0;  // Unix seconds; 0 before 1970
  std::uint64_t updated_here = 0;
  std::uint64_t sent = 0;
  friend bool operator==(const CubariReport&, const CubariReport&) = default;
};

struct CubariStatus {
  std::optional<CubariReport> last;
  std::optional<std::string> account;
  CubariState state;
  OwnDataAccess own_data = OwnDataAccess::Unchecked;
  friend bool operator==(const CubariStatus&, const CubariStatus&) = default;
};

// What a run that got through the Cubari pass hands back.
struct SyncOutcome {
  std::uint64_t cubari_updated_here = 0;
  std::uint64_t cubari_sent = 0;
  std::expected<velpra::sync::SyncCounts, velpra::sync::SyncError> own;
};
// The Cubari pass's error, or both passes' outcome.
using CubariRunResult = std::expected<SyncOutcome, velpra::sync::SyncError>;

// One run of both passes over a link, run on the I/O runtime.
using CubariPasses = std::function<fw::Task<CubariRunResult>(CubariLink link, bool allow_adult)>;

// What the controller reaches beyond itself; the program's over the services hub, stand-ins in
// tests.
struct CubariSyncBackEnd {
  // The passes over the hub's network side, or the text of why there is none.
  std::function<std::expected<CubariPasses, std::string>(fw::App&)> passes;
  std::function<std::expected<ui::sync::CubariSteps, std::string>(fw::App&)> steps;
  ui::sync::SignInContext sign_in_context;
  credentials::OpenCredentialStore open_credentials;
  // Unix seconds now (may be before 1970).
  std::function<std::int64_t()> now;
};

class CubariSyncHandlerImpl;
struct SyncJobIo;

struct CubariSync {
  std::optional<CubariLink> link;
  vorl::use::Signal<CubariStatus> status;
  fw::Task<void> running;   // the launch restore, a sign-in or a run
  bool running_is_run = false;
  std::shared_ptr<SyncJobIo> run_io;  // the running run's I/O job, to abort and drain
  fw::Task<void> pending;   // 15 s after the last change notice
  fw::Task<void> periodic;  // every 300 s
  bool again = false;
  // The I/O work of cancelled runs still being drained; nothing clears or starts until it is 0.
  int draining = 0;
  std::vector<std::function<void(CubariSync&, fw::App&)>> after_drain;
  // Moved on by a cancel or disconnect: a sign-in result still waiting for a drain is then dropped.
  std::uint64_t sign_in_turn = 0;
  CubariSyncBackEnd back_end;
  std::shared_ptr<credentials::CredentialStore> credentials;
  std::shared_ptr<CubariSyncHandlerImpl> handler;
  fw::WeakEntity<CubariSync> self;
};

struct GlobalSync {
  fw::Entity<CubariSync> sync;
};

// The program's back end over the services hub and the desktop keyring.
CubariSyncBackEnd program_cubari_back_end();

// Builds the controller and installs `GlobalSync` and its change listener; with `restore`, brings
// back the account of the saved address. UI thread, once, after the download queue.
void install_cubari_sync(fw::App& app, bool restore,
                         CubariSyncBackEnd back_end = program_cubari_back_end());

std::optional<fw::Entity<CubariSync>> global_cubari_sync(fw::App& app);
// A new handle on the status signal (the launch installs it before any window): its absence stops the program with a message
// naming the global.
vorl::use::Signal<CubariStatus> cubari_sync_state(fw::App& app);

// ---- Operations (inside an update of the entity) ----
void sync_now(CubariSync& sync, fw::App& app);
void schedule_sync(CubariSync& sync, fw::App& app);
void fail(CubariSync& sync, std::string text, fw::App& app);
void sign_in(CubariSync& sync, std::string address, fw::App& app);
void cancel_sign_in(CubariSync& sync, fw::App& app);
void finish_sign_in(CubariSync& sync, ui::sync::SignInResult result, fw::App& app);
void disconnect(CubariSync& sync, fw::App& app);

// ---- Commands of the settings page (nothing when the controller is not installed) ----
void cubari_sync_now(fw::App& app);
void cubari_sign_in(fw::App& app, std::string address);
void cubari_sync_cancel_sign_in(fw::App& app);
void cubari_sync_disconnect(fw::App& app);

}  // namespace velpra::ui::services
