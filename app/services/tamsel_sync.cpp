/*
 * Runs the list-server sync as a small state machine around one `running` task. Library changes,
 * timers, a new list choice and the settings page lead to `sync_now`, which starts a pass or,
 * while something runs or drains, sets `again`. A pass comes back through the weak handle into
 * `finish_pass`, a connect into `finish_connect`. A connect checks its input, cancels what runs,
 * fetches the lists, and swaps link, settings and stored token once a cancelled pass is drained.
 * Link, saved settings and push ledger describe the same server and list, so a step that changes
 * one has to think of the others.
 */
#include "app/services/tamsel_sync.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <utility>

#include "app/credentials/keyring.h"
#include "app/data/mutations.h"
#include "app/services/list_server_connect.h"
#include "app/services/sync_job.h"
#include "app/services/sync_notice.h"
#include "app/settings/persisted.h"
#include "app/start/services.h"
#include "base/text/case_mapping.h"
#include "base/text/white_space.h"
#include "framework/diag/panic.h"
#include "framework/log/log.h"
#include "src/records/time.h"
#include "src/storage/list_server_ledger.h"
#include "src/tamsel/client_async.h"

namespace velpra::ui::services {

namespace {

using namespace std::chrono_literals;

constexpr std::string_view kTamselLog = "velpra::ui::tamsel";
constexpr auto kTamselNoticeDelay = 30s;
constexpr auto kTamselMoreDelay = 60s;
constexpr auto kTamselPeriod = 900s;

std::string tamsel_service() { return std::string(credentials::kTamselService); }

settings::TamselPrefs tamsel_prefs(fw::App& app) {
  return settings::persisted_tamsel_prefs(app).get_untracked(app);
}

// Changes a copy and sets it whole, so that a change of several fields, such as new lists together
// with Idle, reaches the signal as one value.
void tamsel_set_status(TamselSync& sync, fw::App& app,
                       const std::function<void(TamselStatus&)>& change) {
  TamselStatus copy = sync.status.get_untracked(app);
  change(copy);
  sync.status.set(std::move(copy), app);
}

// Replaces activity and text together, so an old failure text does not outlive the failure. Lists,
// last report and `linked` stay as they were.
void tamsel_set_state(TamselSync& sync, fw::App& app, TamselState state) {
  tamsel_set_status(sync, app, [&](TamselStatus& s) { s.state = std::move(state); });
}

// Logs the error's own text; the status shows it with a capital first letter.
void tamsel_fail_text(TamselSync& sync, const std::string& text, fw::App& app) {
  fw::log::warn(kTamselLog, "{} error={}", kTamselSyncFailedLog, text);
  tamsel_set_state(sync, app, TamselState{TamselActivity::Failed, text::uppercase_first(text)});
}

// A clock before 1970 gives a negative number. `finish_pass` casts the result to an unsigned type,
// where -1 would turn into 18446744073709551615.
std::int64_t tamsel_now_or_zero(const TamselSync& sync) {
  const std::int64_t now = sync.back_end.now();
  return now < 0 ? 0 : now;
}

// The error goes back to the caller because the answers differ: a connect gives up the move, a
// list choice shows the text, a disconnect logs it.
std::expected<void, storage::StorageError> clear_tamsel_ledger(fw::App& app) {
  return storage::clear_tamsel_pushed(*start::app_services(app).storage);
}

// Empties `running`; a pass in it is aborted and drained. A check only loses its result.
void empty_tamsel_running(TamselSync& sync, fw::App& app) {
  // The task goes first: its coroutine can then no longer come back with a result, so
  // `finish_pass` does not run for a cancelled pass.
  sync.running = fw::Task<void>();
  if (sync.running_is_pass && sync.pass_io) {
    start_sync_drain(sync, app, std::move(sync.pass_io));
  }
  sync.pass_io.reset();
  sync.running_is_pass = false;
}

// For a task that already has its result, so there is nothing to abort or drain. It comes before
// any `sync_now`: while `running` is valid, that would just set `again` and start nothing.
void end_tamsel_task(TamselSync& sync) {
  sync.running = fw::Task<void>();
  sync.running_is_pass = false;
  sync.pass_io.reset();
}

// Waits, then asks for a pass through the weak handle. With `repeat` it is the periodic tick and
// goes on until the controller is gone; without, it is the single wait held in `pending`.
fw::Task<void> tamsel_timer(fw::AsyncApp cx, fw::WeakEntity<TamselSync> self, fw::Duration delay,
                            bool repeat) {
  do {
    co_await cx.foreground().timer(delay);
    auto alive = self.update(cx, [repeat](TamselSync& sync, fw::Context<TamselSync>& c) {
      // `sync_now` empties `pending` just when it starts a pass, so a spent wait is cleared here
      // for the cases where it returns early.
      if (!repeat) sync.pending = fw::Task<void>();
      sync_now(sync, c.app());
    });
    if (!alive) co_return;
  } while (repeat);
}

// The result has two layers. The outer error is a ready text from the job wrapper and is shown as
// it is; the inner one goes through `fail`, which may drop the link. Both return before `again` is
// looked at, so no pass follows a failure at once.
void finish_pass(TamselSync& sync, std::expected<TamselPassResult, std::string> result,
                 fw::App& app) {
  end_tamsel_task(sync);
  if (!result) {
    tamsel_set_state(sync, app, TamselState{TamselActivity::Failed, std::move(result.error())});
    return;
  }
  if (!*result) {
    fail(sync, result->error(), app);
    return;
  }
  const tamsel::SyncSummary& summary = **result;
  const auto at = static_cast<std::uint64_t>(tamsel_now_or_zero(sync));
  tamsel_set_status(sync, app, [&](TamselStatus& s) {
    s.state = TamselState{TamselActivity::Idle, {}};
    s.last =
        TamselReport{at, summary.added, summary.updated, summary.unmatched, summary.incomplete};
  });
  // One slot serves both kinds of wait: this replaces a 30 s wait begun during the pass, and a
  // change noted later replaces this one in turn.
  if (summary.incomplete) {
    sync.pending = app.to_async().foreground().spawn(
        tamsel_timer(app.to_async(), sync.self, kTamselMoreDelay, false));
  }
  // However many requests came during the pass, they give one more. The flag is cleared here
  // because `sync_now` does not clear it; left set, each pass would be followed by another. The
  // pass started now also drops the 60 s wait set above.
  if (sync.again) {
    sync.again = false;
    sync_now(sync, app);
  }
}

// `drain` is shared with the controller's `pass_io`: when this frame is dropped, that other owner
// still reaches the I/O work to abort it.
fw::Task<void> run_tamsel_pass(fw::AsyncApp cx, fw::WeakEntity<TamselSync> self,
                               fw::Task<TamselPassResult> pass, std::shared_ptr<SyncJobIo> drain) {
  auto result = co_await run_sync_job(std::move(pass), drain->io);
  static_cast<void>(self.update(cx, [&](TamselSync& sync, fw::Context<TamselSync>& c) {
    finish_pass(sync, std::move(result), c.app());
  }));
}

// The launch check: with a token, the server's lists; none when no token is stored.
fw::Task<void> run_launch_check(fw::AsyncApp cx, fw::WeakEntity<TamselSync> self,
                                fw::Task<std::optional<std::string>> token, url::Url address,
                                TamselJobs jobs) {
  // The fetch can be built only once the token is read, hence the jobs as a parameter and not a
  // started fetch as in `run_connect_check`.
  std::optional<std::string> secret = co_await std::move(token);
  if (!secret) {
    // No request is sent. `link` stays empty, so timers and changes start nothing, while the saved
    // address and list stay for the next connect.
    static_cast<void>(self.update(cx, [](TamselSync& sync, fw::Context<TamselSync>& c) {
      end_tamsel_task(sync);
      tamsel_set_state(sync, c.app(), TamselState{TamselActivity::Expired, {}});
    }));
    co_return;
  }
  TamselLink link{address, *secret};
  fw::io::IoAbort unused;
  auto result = co_await run_sync_job(jobs.fetch_lists(link), unused);
  static_cast<void>(self.update(cx, [&](TamselSync& sync, fw::Context<TamselSync>& c) {
    end_tamsel_task(sync);
    if (!result) {
      tamsel_set_state(sync, c.app(),
                       TamselState{TamselActivity::Failed, std::move(result.error())});
    } else if (!*result) {
      fail(sync, result->error(), c.app());
    } else {
      // The link appears only now that the server took the token, and `sync_now` below needs it.
      // The saved list is not compared with the lists just fetched.
      sync.link = std::move(link);
      tamsel_set_status(sync, c.app(), [&](TamselStatus& s) {
        s.lists = std::move(**result);
        s.state = TamselState{TamselActivity::Idle, {}};
      });
      sync_now(sync, c.app());
    }
  }));
}

// The one list to take when exactly one qualifies.
std::optional<std::uint64_t> pick_tamsel_list(const std::vector<payloads::TamselList>& lists) {
  // With list 1 for anime alone and list 2 for manga this gives 2; with two lists that qualify it
  // gives none, and the user has to choose.
  std::optional<std::uint64_t> picked;
  for (const auto& list : lists) {
    if (!tamsel_list_qualifies(list)) continue;
    if (picked) return std::nullopt;
    picked = list.id;
  }
  return picked;
}

// Takes over the new server or shows why not. Until the step after the drain runs, link, settings
// and stored token are still the old ones, so a failed fetch leaves a working link in place.
void finish_connect(TamselSync& sync, TamselLink link,
                    std::expected<TamselListsResult, std::string> result, fw::App& app) {
  end_tamsel_task(sync);
  if (!result) {
    tamsel_set_state(sync, app, TamselState{TamselActivity::Failed, std::move(result.error())});
    return;
  }
  if (!*result) {
    // The refused token is the one just typed. `fail` would drop the current link and delete the
    // saved server's stored token, about which this refusal says nothing.
    if (std::holds_alternative<tamsel::errors::Token>(result->error())) {
      tamsel_set_state(sync, app,
                       TamselState{TamselActivity::Failed,
                                   text::uppercase_first(tamsel::display(result->error()))});
    } else {
      fail(sync, result->error(), app);
    }
    return;
  }
  std::vector<payloads::TamselList> lists = std::move(**result);
  // A pass cancelled by this connect may still be pushing: the ledger waits for it.
  after_sync_drain<TamselSync>(
      sync, app,
      [link = std::move(link), lists = std::move(lists), changes = sync.link_changes](
          TamselSync& s, fw::App& a) mutable {
        // Say this connect made the count 2 and waits for a drain; a disconnect makes it 3, and
        // the step ends here before settings or keyring are touched.
        if (s.link_changes != changes) return;  // a later connect or disconnect decides
        const std::string address(link.address.href());
        const settings::TamselPrefs saved = tamsel_prefs(a);
        settings::TamselPrefs next = saved;
        next.address = address;
        const bool same_server = address == saved.address;
        if (!same_server) {
          // The old server's token goes first; a ledger that cannot be emptied then keeps
          // neither link.
          if (!saved.address.empty()) {
            s.credentials->delete_credential(tamsel_service(), saved.address);
          }
          if (auto cleared = clear_tamsel_ledger(a); !cleared) {
            tamsel_fail_text(s, storage::display(cleared.error()), a);
            return;
          }
          next.add_since = tamsel_now_or_zero(s);
          next.list = pick_tamsel_list(lists);
        } else {
          // On the same server the chosen list is kept while the server still returns it, even
          // where several qualify and a fresh pick would give none. `add_since` is not touched:
          // one set to 0 stays 0.
          const bool kept =
              saved.list && std::any_of(lists.begin(), lists.end(),
                                        [&](const auto& l) { return l.id == *saved.list; });
          next.list = kept ? saved.list : pick_tamsel_list(lists);
        }
        // Filed under the same text as `next.address`, because launch, `fail` and disconnect look
        // the token up by the saved address.
        s.credentials->store_credential(credentials::CredentialKey{tamsel_service(), address},
                                        link.token);
        settings::persisted_tamsel_prefs(a).set(next, a);
        s.link = std::move(link);
        tamsel_set_status(s, a, [&](TamselStatus& st) {
          st.lists = std::move(lists);
          st.state = TamselState{TamselActivity::Idle, {}};
          st.last.reset();
          st.linked = true;
        });
        // Comes last, as it reads the link and the saved list set above. Without a list it does
        // nothing, and the status line asks for one.
        sync_now(s, a);
      });
}

fw::Task<void> run_connect_check(fw::AsyncApp cx, fw::WeakEntity<TamselSync> self, TamselLink link,
                                 fw::Task<TamselListsResult> fetch) {
  fw::io::IoAbort unused;
  auto result = co_await run_sync_job(std::move(fetch), unused);
  static_cast<void>(self.update(cx, [&](TamselSync& sync, fw::Context<TamselSync>& c) {
    finish_connect(sync, std::move(link), std::move(result), c.app());
  }));
}

class TamselConnector : public ListServerConnector {
 public:
  void connect(std::string address, std::string token, fw::App& app) override {
    connect_tamsel(app, std::move(address), std::move(token));
  }
};

// `act` runs inside this call, so callers may capture their arguments by reference. It stops the
// program when the sync was never installed.
void with_tamsel_sync(fw::App& app, const std::function<void(TamselSync&, fw::App&)>& act) {
  global_tamsel_sync(app).update(app,
                                 [&](TamselSync& s, fw::Context<TamselSync>& c) { act(s, c.app()); });
}

}  // namespace

// Lists compare field by field and in order. A field added to these types has to be added here
// too, or differing statuses compare equal.
bool operator==(const TamselStatus& a, const TamselStatus& b) {
  const auto same_list = [](const payloads::TamselList& x, const payloads::TamselList& y) {
    return x.id == y.id && x.name == y.name && x.allowed_providers == y.allowed_providers &&
           x.allowed_media_types == y.allowed_media_types;
  };
  return std::equal(a.lists.begin(), a.lists.end(), b.lists.begin(), b.lists.end(), same_list) &&
         a.state == b.state && a.last == b.last && a.linked == b.linked;
}

// The two empty cases differ: a list without providers does not qualify, while one without media
// types puts no limit on them.
bool tamsel_list_qualifies(const payloads::TamselList& list) {
  const auto& providers = list.allowed_providers;
  const auto& media = list.allowed_media_types;
  return std::ranges::find(providers, "jikan") != providers.end() &&
         (media.empty() || std::ranges::find(media, "manga") != media.end());
}

TamselSyncBackEnd program_tamsel_back_end() {
  TamselSyncBackEnd back_end;
  back_end.jobs = [](fw::App& app) -> std::expected<TamselJobs, std::string> {
    // The hub is asked at each call and not once when the back end is made, so a connect or pass
    // gets the network side as it is then, or its error text.
    auto services = start::app_services(app);
    if (!services.network) return std::unexpected(services.network.error());
    start::SharedNetworkStack stack = *services.network;
    TamselJobs jobs;
    // Both jobs copy `stack`, since the locals here are gone by the time the jobs are called.
    jobs.fetch_lists = [stack](TamselLink link) {
      return await_asio_pass(*stack->io, tamsel::fetch_tamsel_lists(tamsel::TamselClient{
                                             stack->http, link.address, link.token}));
    };
    jobs.pass = [stack, db = services.storage](TamselLink link, std::uint64_t list,
                                               std::int64_t add_since, std::int64_t now) {
      tamsel::SyncInputs inputs{
          .client = tamsel::TamselClient{stack->http, link.address, link.token},
          .mangadex = stack->mangadex,
          .list = list,
          .add_since = add_since,
          .now = now,
      };
      return await_asio_pass(*stack->io, tamsel::run_tamsel_sync(*db, std::move(inputs)));
    };
    return jobs;
  };
  back_end.open_credentials = credentials::CredentialStore::default_opener();
  back_end.now = &records::unix_now_seconds;
  return back_end;
}

void install_tamsel_sync(fw::App& app, bool restore, TamselSyncBackEnd back_end) {
  auto status = vorl::use::Signal<TamselStatus>(TamselStatus{}, app);
  auto entity = app.new_entity<TamselSync>([&](fw::Context<TamselSync>& cx) {
    TamselSync sync{.status = status};
    sync.self = cx.weak_entity();
    // Uses `open_credentials` before the next statement moves the back end away.
    sync.credentials =
        std::make_shared<credentials::CredentialStore>(app.background(), back_end.open_credentials);
    sync.back_end = std::move(back_end);
    return sync;
  });
  entity.update(app, [&](TamselSync& sync, fw::Context<TamselSync>&) {
    if (restore) {
      const std::string saved = tamsel_prefs(app).address;
      auto address = tamsel::parse_tamsel_address(saved);
      auto jobs = sync.back_end.jobs(app);
      // A launch check needs a saved address, one that parses, and a network. If one is missing,
      // the status keeps its default, unlinked form and no reason is shown.
      if (!saved.empty() && address && jobs) {
        tamsel_set_status(sync, app, [](TamselStatus& s) {
          s.linked = true;
          s.state = TamselState{TamselActivity::Connecting, {}};
        });
        // The token is filed under the address as saved.
        auto token = sync.credentials->read_credential_in_background(tamsel_service(), saved);
        sync.running = app.to_async().foreground().spawn(run_launch_check(
            app.to_async(), sync.self, std::move(token), std::move(*address), std::move(*jobs)));
      }
    }
    // Started with or without a link; while there is none, each tick ends at the first line of
    // `sync_now`.
    sync.periodic = app.to_async().foreground().spawn(
        tamsel_timer(app.to_async(), sync.self, kTamselPeriod, true));
  });
  // The listener and the connector installed below both find the controller through this global.
  app.set_global(GlobalTamsel{entity});
  set_sync_change_listener(app, SyncListener::ListServer,
                           [](fw::App& a) { poke_tamsel_sync(a); });
  set_list_server_connector(app, std::make_shared<TamselConnector>());
}

fw::Entity<TamselSync> global_tamsel_sync(fw::App& app) {
  if (auto* global = app.try_global<GlobalTamsel>()) return global->sync;
  fw::diag::panic("the app has no GlobalTamsel global (the Tamsel sync was never installed)");
}

vorl::use::Signal<TamselStatus> tamsel_sync_state(fw::App& app) {
  return global_tamsel_sync(app).read(app).status;
}

// Starts a pass when link, list and network are there, and otherwise returns with the status
// unchanged. The link and list checks come first, so a request made without them leaves no `again`
// behind.
void sync_now(TamselSync& sync, fw::App& app) {
  if (!sync.link) return;
  const settings::TamselPrefs prefs = tamsel_prefs(app);
  if (!prefs.list) return;
  if (sync.running.valid() || sync.draining > 0) {
    sync.again = true;
    return;
  }
  // Asked before the status changes, so a missing network cannot leave the page at Syncing.
  auto jobs = sync.back_end.jobs(app);
  if (!jobs) return;
  // The pass about to start covers the change or leftover work this wait was for.
  sync.pending = fw::Task<void>();
  tamsel_set_state(sync, app, TamselState{TamselActivity::Syncing, {}});
  auto drain = std::make_shared<SyncJobIo>();
  sync.pass_io = drain;
  sync.running_is_pass = true;
  // The job gets its own link and the list as chosen now, so a running pass keeps to them. That is
  // why a new list or server has to cancel it.
  sync.running = app.to_async().foreground().spawn(run_tamsel_pass(
      app.to_async(), sync.self,
      jobs->pass(*sync.link, *prefs.list, prefs.add_since, tamsel_now_or_zero(sync)), drain));
}

// Unlike the page's commands, a change notice must not stop the program when the controller is
// missing.
void poke_tamsel_sync(fw::App& app) {
  if (app.try_global<GlobalTamsel>() == nullptr) return;
  with_tamsel_sync(app, [](TamselSync& sync, fw::App& a) { poke(sync, a); });
}

// Assigning `pending` drops the wait before it: changes at 0, 10 and 20 s give one pass at 50 s. A
// wait that ends during a pass sets `again`.
void poke(TamselSync& sync, fw::App& app) {
  if (!sync.link) return;
  sync.pending = app.to_async().foreground().spawn(
      tamsel_timer(app.to_async(), sync.self, kTamselNoticeDelay, false));
}

// A refused token ends the link and deletes the stored token but keeps address and list, so a
// connect to the same server finds them again. Other errors leave the link, and the next tick or
// change tries once more.
void fail(TamselSync& sync, const tamsel::TamselError& error, fw::App& app) {
  if (std::holds_alternative<tamsel::errors::Token>(error)) {
    sync.link.reset();
    const std::string saved = tamsel_prefs(app).address;
    if (!saved.empty()) sync.credentials->delete_credential(tamsel_service(), saved);
    tamsel_set_state(sync, app, TamselState{TamselActivity::Expired, {}});
    return;
  }
  tamsel_fail_text(sync, tamsel::display(error), app);
}

// Input and network are checked before anything is cancelled: a bad address or blank token changes
// the status text and leaves a running pass and its link alone.
void connect(TamselSync& sync, std::string_view address, std::string_view token, fw::App& app) {
  auto parsed = tamsel::parse_tamsel_address(address);
  if (!parsed) {
    fail(sync, parsed.error(), app);
    return;
  }
  const std::string_view trimmed = text::trim_white_space(token);
  if (trimmed.empty()) {
    tamsel_set_state(sync, app,
                     TamselState{TamselActivity::Failed, std::string(kTamselBlankToken)});
    return;
  }
  auto jobs = sync.back_end.jobs(app);
  if (!jobs) {
    tamsel_set_state(sync, app, TamselState{TamselActivity::Failed, std::move(jobs.error())});
    return;
  }
  // Requests remembered so far were meant for the pass about to be cancelled; a successful connect
  // asks for its own.
  sync.again = false;
  ++sync.link_changes;
  tamsel_set_state(sync, app, TamselState{TamselActivity::Connecting, {}});
  empty_tamsel_running(sync, app);
  TamselLink link{std::move(*parsed), std::string(trimmed)};
  // Copies the link into the fetch before the next statement moves it into the coroutine.
  auto fetch = jobs->fetch_lists(link);
  sync.running = app.to_async().foreground().spawn(
      run_connect_check(app.to_async(), sync.self, std::move(link), std::move(fetch)));
}

// Link, token, settings and status are reset without waiting; the ledger alone waits for the
// drain, since a cancelled pass may still be recording into it.
void disconnect(TamselSync& sync, fw::App& app) {
  ++sync.link_changes;
  empty_tamsel_running(sync, app);
  sync.pending = fw::Task<void>();
  sync.again = false;
  sync.link.reset();
  // Read before the settings are reset, because the token is filed under this address.
  const std::string saved = tamsel_prefs(app).address;
  if (!saved.empty()) sync.credentials->delete_credential(tamsel_service(), saved);
  settings::persisted_tamsel_prefs(app).set(settings::TamselPrefs{}, app);
  after_sync_drain<TamselSync>(sync, app, [](TamselSync&, fw::App& a) {
    // Logged and not shown, since the status goes back to its default form whatever happens here.
    if (auto cleared = clear_tamsel_ledger(a); !cleared) {
      fw::log::warn(kTamselLog, "{} error={}", kTamselClearFailedLog,
                    storage::display(cleared.error()));
    }
  });
  sync.status.set(TamselStatus{}, app);
}

void choose_list(TamselSync& sync, std::uint64_t list, fw::App& app) {
  settings::TamselPrefs prefs = tamsel_prefs(app);
  // Choosing the current list again must not cancel its pass or forget what was pushed to it.
  if (prefs.list == list) return;
  prefs.list = list;
  settings::persisted_tamsel_prefs(app).set(prefs, app);
  // The pass for the old list is aborted and gone before the ledger is emptied.
  empty_tamsel_running(sync, app);
  after_sync_drain<TamselSync>(sync, app, [](TamselSync& s, fw::App& a) {
    // The ledger speaks of the old list, so the new list gets no pass from here when it cannot be
    // emptied.
    if (auto cleared = clear_tamsel_ledger(a); !cleared) {
      tamsel_fail_text(s, storage::display(cleared.error()), a);
      return;
    }
    sync_now(s, a);
  });
}

// Turning it off moves the start to the present and leaves the ledger alone. Turning it on sets
// the start to 0, forgets what was pushed and asks for a pass.
void set_add_earlier(TamselSync& sync, bool on, fw::App& app) {
  settings::TamselPrefs prefs = tamsel_prefs(app);
  prefs.add_since = on ? 0 : tamsel_now_or_zero(sync);
  settings::persisted_tamsel_prefs(app).set(prefs, app);
  if (!on) return;
  if (auto cleared = clear_tamsel_ledger(app); !cleared) {
    tamsel_fail_text(sync, storage::display(cleared.error()), app);
    return;
  }
  sync_now(sync, app);
}

// An activity other than Idle decides the line alone. After that come a linked server's open
// points (no usable list, none chosen, no pass yet), then the report. With neither link nor report
// it tells how to get a token.
std::string tamsel_status_line(const TamselStatus& status, const settings::TamselPrefs& prefs,
                               std::string_view age) {
  switch (status.state.activity) {
    case TamselActivity::Connecting:
      return "Connecting\u2026";
    case TamselActivity::Syncing:
      return "Syncing\u2026";
    case TamselActivity::Failed:
      return status.state.text;
    case TamselActivity::Expired:
      return "Tamsel no longer accepts the token. Connect with a new one to keep syncing.";
    case TamselActivity::Idle:
      break;
  }
  if (status.linked) {
    // Also true for an empty vector, so a server without lists gives this line too.
    if (std::none_of(status.lists.begin(), status.lists.end(), tamsel_list_qualifies)) {
      return "None of your lists takes MyAnimeList manga. Make one in Tamsel, then connect again.";
    }
    if (!prefs.list) return "Choose the list to keep your manga on.";
    if (!status.last) return "Connected.";
  } else if (!status.last) {
    return "Create a token in Tamsel's Settings > API Tokens that allows " +
           std::string(tamsel::kTokenScopes) + ".";
  }
  // Zero counts are left out: 2 added and 3 updated give "Synced just now: 2 added, 3 updated.",
  // and none of either gives "Up to date, just now."
  const TamselReport& report = *status.last;
  std::string parts;
  if (report.added != 0) parts = std::to_string(report.added) + " added";
  if (report.updated != 0) {
    if (!parts.empty()) parts += ", ";
    parts += std::to_string(report.updated) + " updated";
  }
  std::string line = parts.empty() ? "Up to date, " + std::string(age) + "."
                                   : "Synced " + std::string(age) + ": " + parts + ".";
  if (report.not_found != 0) {
    line += " " + std::to_string(report.not_found) + " series not found on MyAnimeList.";
  }
  if (report.more) line += " More follows in a minute.";
  return line;
}

void sync_tamsel_now(fw::App& app) {
  with_tamsel_sync(app, [](TamselSync& s, fw::App& a) { sync_now(s, a); });
}
void connect_tamsel(fw::App& app, std::string address, std::string token) {
  with_tamsel_sync(app, [&](TamselSync& s, fw::App& a) { connect(s, address, token, a); });
}
void disconnect_tamsel(fw::App& app) {
  with_tamsel_sync(app, [](TamselSync& s, fw::App& a) { disconnect(s, a); });
}
void choose_tamsel_list(fw::App& app, std::string_view value) {
  // The bound admits the whole id range: "18446744073709551616", one above it, is ignored like
  // "12a", while "+8" reads as 8.
  const auto id = data::read_choice_value(value, UINT64_MAX);
  if (!id) return;
  with_tamsel_sync(app, [&](TamselSync& s, fw::App& a) { choose_list(s, *id, a); });
}
void set_tamsel_add_earlier(fw::App& app, bool on) {
  with_tamsel_sync(app, [&](TamselSync& s, fw::App& a) { set_add_earlier(s, on, a); });
}

}  // namespace velpra::ui::services
