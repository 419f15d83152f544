#pragma once
// The list-server sync's controller: when a pass over the user's Tamsel list runs, the live link
// (server address and API token), connecting, choosing the list, adding earlier series,
// disconnecting, and the status the settings page draws. At most one server task runs at a time
// (the launch check, a connect check or a pass). A cancelled pass is aborted and drained: the push
// ledger is not emptied and no other pass starts before its I/O work is gone, so an orphaned pass
// never pushes to an old list or records into an emptied ledger. UI thread only.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/credentials/credential_store.h"
#include "base/url/url.h"
#include "framework/app/app.h"
#include "framework/async/task.h"
#include "src/payloads/list_server.h"
#include "src/settings/prefs.h"
#include "src/tamsel/error.h"
#include "src/tamsel/sync_pass.h"
#include "ui-library/use/signal.h"

namespace velpra::ui::services {

inline constexpr std::string_view kTamselSyncFailedLog = "Tamsel sync failed";
inline constexpr std::string_view kTamselClearFailedLog = "could not clear what was pushed to Tamsel";
inline constexpr std::string_view kTamselBlankToken =
    "Paste a token from Tamsel's Settings > API Tokens";

// The live link, present while the server takes the token.
struct TamselLink {
  url::Url address;  // from parse_tamsel_address
  std::string token;
};

enum class TamselActivity { Idle, Connecting, Syncing, Failed, Expired };

struct TamselState {
  TamselActivity activity = TamselActivity::Idle;
  std::string text;  // for Failed
  friend bool operator==(const TamselState&, const TamselState&) = default;
};

struct TamselReport {
  std::uint64_t at = 0;  // Unix seconds; 0 before 1970
  std::uint64_t added = 0;
  std::uint64_t updated = 0;
  std::uint64_t not_found = 0;
  bool more = false;
  friend bool operator==(const TamselReport&, const TamselReport&) = default;
};

struct TamselStatus {
  std::vector<payloads::TamselList> lists;  // as last fetched
  TamselState state;
  std::optional<TamselReport> last;
  bool linked = false;  // the launch or a connect reached the server; cleared by disconnect
};
bool operator==(const TamselStatus& a, const TamselStatus& b);

// A list this program can keep manga on: "jikan" among its providers, and no media types or
// "manga" among them (whole, case-sensitive entries).
bool tamsel_list_qualifies(const payloads::TamselList& list);

using TamselListsResult = std::expected<std::vector<payloads::TamselList>, tamsel::TamselError>;
using TamselPassResult = std::expected<tamsel::SyncSummary, tamsel::TamselError>;

// The server jobs, run on the I/O runtime.
struct TamselJobs {
  std::function<fw::Task<TamselListsResult>(TamselLink link)> fetch_lists;
  std::function<fw::Task<TamselPassResult>(TamselLink link, std::uint64_t list,
                                           std::int64_t add_since, std::int64_t now)>
      pass;
};

// What the controller reaches beyond itself; the program's over the services hub, stand-ins in
// tests.
struct TamselSyncBackEnd {
  // The jobs over the hub's network side, or the text of why there is none.
  std::function<std::expected<TamselJobs, std::string>(fw::App&)> jobs;
  credentials::OpenCredentialStore open_credentials;
  // Unix seconds now (may be before 1970).
  std::function<std::int64_t()> now;
};

struct SyncJobIo;

struct TamselSync {
  std::optional<TamselLink> link;
  vorl::use::Signal<TamselStatus> status;
  fw::Task<void> running;  // the launch check, a connect check or a pass
  bool running_is_pass = false;
  std::shared_ptr<SyncJobIo> pass_io;  // the running pass's I/O job, to abort and drain
  fw::Task<void> pending;   // 30 s after the last change, 60 s after a pass that left work
  fw::Task<void> periodic;  // every 900 s
  bool again = false;
  // Counts connects and disconnects: a connect's lists that wait for a drain are dropped when
  // another connect or a disconnect came meanwhile.
  std::uint64_t link_changes = 0;
  // The I/O work of cancelled passes still being drained; no pass or ledger clear until it is 0.
  int draining = 0;
  std::vector<std::function<void(TamselSync&, fw::App&)>> after_drain;
  TamselSyncBackEnd back_end;
  std::shared_ptr<credentials::CredentialStore> credentials;
  fw::WeakEntity<TamselSync> self;
};

struct GlobalTamsel {
  fw::Entity<TamselSync> sync;
};

// The program's back end over the services hub and the desktop keyring.
TamselSyncBackEnd program_tamsel_back_end();

// Builds the controller and installs `GlobalTamsel`, its change listener and its connector; with
// `restore`, checks the saved server. UI thread, once, after the Cubari sync.
void install_tamsel_sync(fw::App& app, bool restore,
                         TamselSyncBackEnd back_end = program_tamsel_back_end());

// The controller, or a stop naming the global when it was never installed.
fw::Entity<TamselSync> global_tamsel_sync(fw::App& app);
// A new handle on the status signal (the launch installs it before any window).
vorl::use::Signal<TamselStatus> tamsel_sync_state(fw::App& app);

// ---- Operations (inside an update of the entity) ----
void sync_now(TamselSync& sync, fw::App& app);
void poke(TamselSync& sync, fw::App& app);
// A change of library data: a pass 30 s after the last one; nothing when not installed.
void poke_tamsel_sync(fw::App& app);
void fail(TamselSync& sync, const tamsel::TamselError& error, fw::App& app);
void connect(TamselSync& sync, std::string_view address, std::string_view token, fw::App& app);
void disconnect(TamselSync& sync, fw::App& app);
void choose_list(TamselSync& sync, std::uint64_t list, fw::App& app);
void set_add_earlier(TamselSync& sync, bool on, fw::App& app);

// ---- Commands of the settings page ----
void sync_tamsel_now(fw::App& app);
void connect_tamsel(fw::App& app, std::string address, std::string token);
void disconnect_tamsel(fw::App& app);
// `value` is the list select's option value: an unsigned decimal id, else ignored.
void choose_tamsel_list(fw::App& app, std::string_view value);
void set_tamsel_add_earlier(fw::App& app, bool on);

// The settings page's status line; `age` is the page's age text of the report's time.
std::string tamsel_status_line(const TamselStatus& status, const settings::TamselPrefs& prefs,
                               std::string_view age);

}  // namespace velpra::ui::services
