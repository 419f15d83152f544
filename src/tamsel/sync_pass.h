#pragma once
// One run of the list-server sync: every series the user has read or keeps is given its
// MyAnimeList id (from the look-up cache, the MangaDex series' links or a title search on the
// server), and the chosen list is brought up to the user's progress, status and dates, within a
// budget of requests per run. The look-up cache (mal_matches) and the ledger of what was pushed
// (tamsel_pushed) carry the work from run to run.

#include <asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/mangadex/client.h"
#include "src/records/library_status.h"
#include "src/storage/database.h"
#include "src/storage/error.h"
#include "src/storage/tamsel_candidate.h"
#include "src/tamsel/client.h"

namespace velpra::tamsel {

// One series group as the run handles it: its linked copies, its record (whose title is
// searched), its last activity, the whole chapters read over the group, and its library status
// (none when no copy is in the library).
using TrackedSeries = storage::TamselCandidate;

// What one MyAnimeList id is pushed with.
struct PushTarget {
  std::uint64_t mal_id = 0;
  std::uint32_t progress = 0;
  std::optional<records::LibraryStatus> status;
  std::int64_t last_activity = 0;
  friend bool operator==(const PushTarget&, const PushTarget&) = default;
};

struct SyncSummary {
  std::uint64_t added = 0;      // items created
  std::uint64_t updated = 0;    // items changed
  std::uint64_t unmatched = 0;  // series groups without a MyAnimeList id in this run
  bool incomplete = false;      // the run stopped early or left work for the next run
  friend bool operator==(const SyncSummary&, const SyncSummary&) = default;
};

// Requests a run may spend: a MangaDex look-up, a search and an update cost 1, an addition 2;
// reading the list's items costs nothing.
inline constexpr int kRequestBudget = 25;
// The pause before each title search, which the server forwards to a rate-limited service.
inline constexpr std::chrono::nanoseconds kSearchPause = std::chrono::milliseconds(1100);
// How long a look-up that found nothing is trusted.
inline constexpr std::int64_t kUnmatchedTrustSeconds = 7 * 24 * 60 * 60;

// A warning of the run, for the log under the target "velpra::tamsel".
struct SyncWarning {
  std::string_view message;  // "Tamsel refused an item", …
  std::string_view field;    // "error" or "mal"
  std::string value;
};

// Waits for a duration; the real one is a timer on the awaiting executor.
using Sleeper = std::function<asio::awaitable<void>(std::chrono::nanoseconds)>;
asio::awaitable<void> sleep_on_timer(std::chrono::nanoseconds duration);

// Logs the warning under "velpra::tamsel", its field named as the warning says.
void log_sync_warning(const SyncWarning& warning);

struct SyncInputs {
  TamselClient client;
  std::shared_ptr<mangadex::MangaDexClient> mangadex;  // reads a series' links only
  std::uint64_t list = 0;                              // the list the series are kept on
  std::int64_t add_since = 0;  // series last active before this are never added
  std::int64_t now = 0;        // Unix seconds, read once when the run starts (0 before 1970)
  Sleeper sleep = sleep_on_timer;
  std::function<void(const SyncWarning&)> warn = log_sync_warning;
};

// The series the run handles, in this order: the history newest first, then the library's
// series newest first that no earlier group holds. Holds the database lock once for all groups.
std::expected<std::vector<TrackedSeries>, storage::StorageError> gather_tamsel_candidates(
    storage::LibraryDatabase& db);

// One run; `db` must outlive it. Requests go one after the other. A search answered 429, or
// an item listing or push answered 429, and a spent budget leave the run incomplete; a 422 or 404
// to an update or addition is logged and the target recorded as pushed; a refused token, an
// answer of the wrong form, an unusable address and database failures end the run with their
// error (rows written until then stay).
asio::awaitable<std::expected<SyncSummary, TamselError>> run_tamsel_sync(
    storage::LibraryDatabase& db, SyncInputs inputs);

}  // namespace velpra::tamsel
