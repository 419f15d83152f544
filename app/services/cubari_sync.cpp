/*
 * Runs the sync of one remote account as a small state machine held in the CubariSync entity. A
 * restored account or a finished sign-in sets the link, and sync_now turns the link into a run of
 * two passes; the timers, the change notices and the settings page's commands lead there too. The
 * run's coroutine hands its result to finish_run, which updates the status and starts one
 * remembered further run. These steps share the running task, the pending timer, the `again` flag
 * and the drain count, so a step that starts or cancels work must leave all of them consistent.
 */
#include "app/services/cubari_sync.h"

#include <chrono>
#include <exception>
#include <utility>

#include "app/credentials/keyring.h"
#include "app/data/observed_queries.h"
#include "app/data/source_tasks.h"
#include "app/services/download_queue.h"
#include "app/services/sync_job.h"
#include "app/services/sync_notice.h"
#include "app/settings/persisted.h"
#include "app/start/services.h"
#include "base/text/case_mapping.h"
#include "framework/diag/panic.h"
#include "framework/io/abort.h"
#include "framework/io/asio_bridge.h"
#include "framework/io/io_runtime.h"
#include "framework/log/log.h"
#include "src/cubari_sync/sync_pass.h"
#include "src/records/time.h"
#include "src/storage/sync_mirror.h"
#include "src/velpra_sync/sync_pass.h"

namespace velpra::ui::services {

namespace {

using namespace std::chrono_literals;

constexpr std::string_view kCubariLog = "velpra::ui::sync";
// Counted from the last notice, because a new notice replaces the timer of the one before.
constexpr auto kCubariNoticeDelay = 15s;
constexpr auto kCubariPeriod = 300s;

// Runs the Cubari pass first and the own-documents pass only after it succeeded. The stack and
// database are taken by value, so the coroutine frame keeps them alive while the passes work on
// them.
fw::Task<CubariRunResult> run_both_passes(start::SharedNetworkStack stack,
                                          std::shared_ptr<storage::LibraryDatabase> db,
                                          CubariLink link, bool allow_adult) {
  const remote_storage::StorageAccess access{stack->http, link.storage_root, link.token};
  // The options are handed over as named values: g++ 12 destroys a defaulted temporary argument
  // of a coroutine twice.
  cubari_sync::CubariSyncOptions cubari_options;
  auto cubari = co_await await_asio_pass(
      *stack->io,
      cubari_sync::run_cubari_sync(*db, access, allow_adult, std::move(cubari_options)));
  if (!cubari) co_return std::unexpected(std::move(cubari.error()));
  velpra_sync::OwnSyncOptions own_options;
  auto own = co_await await_asio_pass(
      *stack->io, velpra_sync::run_velpra_sync(*db, access, allow_adult, std::move(own_options)));
  // The second pass's failure travels inside the outcome, so the first pass's counts still reach
  // the report: 0 applied, 2 pushed and a refused own pass give {0, 2, error}.
  co_return SyncOutcome{cubari->applied, cubari->pushed, std::move(own)};
}

std::string capitalised(const velpra::sync::SyncError& error) {
  return text::uppercase_first(velpra::sync::display(error));
}

// The argument only selects the type to look for; its contents are not compared. An error of
// another kind, such as a database one, gives false.
bool is_remote(const velpra::sync::SyncError& error, auto alternative) {
  const auto* remote = std::get_if<velpra::sync::SyncError::Remote>(&error.kind);
  return remote != nullptr && std::holds_alternative<decltype(alternative)>(remote->error);
}

// Changes a copy and sets it whole, so fields that the callback leaves alone keep their values.
void set_status(CubariSync& sync, fw::App& app, const std::function<void(CubariStatus&)>& change) {
  CubariStatus copy = sync.status.get_untracked(app);
  change(copy);
  sync.status.set(std::move(copy), app);
}

void set_state(CubariSync& sync, fw::App& app, CubariState state) {
  set_status(sync, app, [&](CubariStatus& s) { s.state = std::move(state); });
}

// An empty string means that no account is saved.
std::string stored_address(fw::App& app) {
  return settings::persisted_cubari_address(app).get_untracked(app);
}

// Empties both mirrors; the second is not tried when the first fails.
std::expected<void, storage::StorageError> clear_cubari_mirrors(fw::App& app) {
  auto services = start::app_services(app);
  if (auto cleared = storage::clear_cubari_sync_state(*services.storage); !cleared) return cleared;
  return storage::clear_sync_docs(*services.storage);
}

// Empties `running`; a run in it is aborted and drained.
void empty_running(CubariSync& sync, fw::App& app) {
  sync.running = fw::Task<void>();
  // Only a run has an I/O job to drain; a restore or sign-in ends with its task. The job has to be
  // handed over here, before the reset below lets go of it.
  if (sync.running_is_run && sync.run_io) {
    start_sync_drain(sync, app, std::move(sync.run_io));
  }
  sync.run_io.reset();
  sync.running_is_run = false;
}

// The result is nested: the outer error is the job's own failure as text, the inner one the Cubari
// pass's typed error. Paths other than the expired access go on to the `again` check at the end,
// so a failed run can be followed by a remembered one.
void finish_run(CubariSync& sync, std::expected<CubariRunResult, std::string> result,
                fw::App& app) {
  // Must come before the sync_now at the end, which would otherwise see a valid task and only set
  // `again`.
  sync.running = fw::Task<void>();
  sync.running_is_run = false;
  sync.run_io.reset();
  if (!result) {
    fail(sync, std::move(result.error()), app);
  } else if (!*result) {
    const velpra::sync::SyncError& error = result->error();
    // An expired access forgets the token and the link but keeps the saved address and shown
    // account. The early return starts no remembered run; without a link it could not start
    // anyway.
    if (is_remote(error, remote_storage::Expired{})) {
      // The deletion needs the link's address, so it goes before the reset.
      if (sync.link)
        sync.credentials->delete_credential(std::string(credentials::kCubariSyncService),
                                            sync.link->address);
      sync.link.reset();
      set_state(sync, app, CubariState{CubariActivity::Expired, {}});
      return;
    }
    fail(sync, capitalised(error), app);
  } else {
    SyncOutcome& outcome = **result;
    std::uint64_t updated_here = outcome.cubari_updated_here;
    std::uint64_t sent = outcome.cubari_sent;
    // Starts from the last known value, so a failure that says nothing about access, such as a
    // database error, leaves it unchanged.
    OwnDataAccess own_data = sync.status.get_untracked(app).own_data;
    std::optional<std::string> own_failure;
    if (outcome.own) {
      updated_here += outcome.own->applied;
      sent += outcome.own->pushed;
      // A pass that succeeded proves the access, and its counts join the first pass's: {1, 2} and
      // {3, 4} report 4 updated and 6 sent.
      own_data = OwnDataAccess::Granted;
    } else if (is_remote(outcome.own.error(), remote_storage::Denied{}) ||
               is_remote(outcome.own.error(), remote_storage::Expired{})) {
      // Refused or expired access to the own documents is shown through own_data; the link stays
      // and the run does not count as failed.
      own_data = OwnDataAccess::Missing;
    } else {
      own_failure = capitalised(outcome.own.error());
    }
    // Only pulled changes alter local data. The list server is poked directly, since a general
    // change notice would also schedule another Cubari run.
    if (updated_here != 0) {
      data::invalidate_db_queries(app);
      poke_list_server_sync(app);
    }
    const std::int64_t now = sync.back_end.now();
    // A negative clock is stored as 0, as the cast alone would turn -5 into a huge unsigned
    // number.
    set_status(sync, app, [&](CubariStatus& s) {
      s.state = CubariState{CubariActivity::Idle, {}};
      s.last = CubariReport{now < 0 ? 0 : static_cast<std::uint64_t>(now), updated_here, sent};
      s.own_data = own_data;
    });
    // Comes after the status update, which sets Idle and would otherwise wipe the failure. The
    // report just stored stays beside it.
    if (own_failure) fail(sync, std::move(*own_failure), app);
  }
  if (sync.again) {
    // Cleared before the call, because sync_now may set it again.
    sync.again = false;
    sync_now(sync, app);
  }
}

// The frame shares ownership of the I/O job, so the job outlives a controller that lets go of it.
// With the controller gone, the update does nothing and the result is dropped.
fw::Task<void> run_cubari_once(fw::AsyncApp cx, fw::WeakEntity<CubariSync> self,
                               fw::Task<CubariRunResult> passes, std::shared_ptr<SyncJobIo> drain) {
  auto result = co_await run_sync_job(std::move(passes), drain->io);
  static_cast<void>(self.update(cx, [&](CubariSync& sync, fw::Context<CubariSync>& c) {
    finish_run(sync, std::move(result), c.app());
  }));
}

// Serves both timers: with `repeat` it ticks until the controller is gone, otherwise it fires
// once.
fw::Task<void> cubari_timer(fw::AsyncApp cx, fw::WeakEntity<CubariSync> self, fw::Duration delay,
                            bool repeat) {
  do {
    co_await cx.foreground().timer(delay);
    auto alive = self.update(cx, [repeat](CubariSync& sync, fw::Context<CubariSync>& c) {
      // sync_now clears `pending` only when it starts a run, so a timer that has fired clears it
      // here for the other cases.
      if (!repeat) sync.pending = fw::Task<void>();
      sync_now(sync, c.app());
    });
    if (!alive) co_return;
  } while (repeat);
}

// The failing outcomes set no link and leave the saved address and token alone, so a later launch
// can try again. NotSignedIn appears as an expired access.
void finish_restore(CubariSync& sync, ui::sync::RestoreOutcome outcome, fw::App& app) {
  // Cleared first, or the sync_now below would take the finished restore for a task still under
  // way.
  sync.running = fw::Task<void>();
  sync.running_is_run = false;
  if (std::holds_alternative<ui::sync::NotSignedIn>(outcome)) {
    set_state(sync, app, CubariState{CubariActivity::Expired, {}});
  } else if (auto* error = std::get_if<remote_storage::RemoteStorageError>(&outcome)) {
    fail(sync, ui::sync::remote_storage_error_text(*error), app);
  } else if (auto* failed = std::get_if<ui::sync::TaskFailed>(&outcome)) {
    fail(sync, std::move(failed->text), app);
  } else {
    auto& connection = std::get<ui::sync::CubariConnection>(outcome);
    sync.link = CubariLink{std::move(connection.address), std::move(connection.endpoints.root),
                           std::move(connection.endpoints.authorize), std::move(connection.token)};
    sync_now(sync, app);
  }
}

}  // namespace

// Hands the tasks' outcomes to the entity.
class CubariSyncHandlerImpl : public ui::sync::CubariSyncHandler {
 public:
  explicit CubariSyncHandlerImpl(fw::WeakEntity<CubariSync> self) : self_(std::move(self)) {}
  void restored(ui::sync::RestoreOutcome outcome, fw::App& app) override {
    static_cast<void>(self_.update(app, [&](CubariSync& s, fw::Context<CubariSync>& c) {
      finish_restore(s, std::move(outcome), c.app());
    }));
  }
  void signed_in(ui::sync::SignInResult outcome, fw::App& app) override {
    static_cast<void>(self_.update(app, [&](CubariSync& s, fw::Context<CubariSync>& c) {
      finish_sign_in(s, std::move(outcome), c.app());
    }));
  }

 private:
  // Weak because the controller owns this handler; a strong handle would make the two keep each
  // other alive.
  fw::WeakEntity<CubariSync> self_;
};

CubariSyncBackEnd program_cubari_back_end() {
  CubariSyncBackEnd back_end;
  back_end.passes = [](fw::App& app) -> std::expected<CubariPasses, std::string> {
    auto services = start::app_services(app);
    if (!services.network) return std::unexpected(services.network.error());
    // The returned function holds its own shares of the stack and database, so it does not depend
    // on the hub object read here.
    return [stack = *services.network, db = services.storage](CubariLink link, bool adult) {
      return run_both_passes(stack, db, std::move(link), adult);
    };
  };
  back_end.steps = [](fw::App& app) {
    return ui::sync::program_cubari_steps(start::app_services(app));
  };
  // Tells the sign-in whether downloads are running or queued; with no queue installed the answer
  // is no.
  back_end.sign_in_context = ui::sync::program_sign_in_context([](fw::App& app) {
    auto queue = global_queue(app);
    if (!queue) return false;
    const DownloadQueue& q = queue->read(app);
    return q.current.has_value() || !q.queue.empty();
  });
  back_end.open_credentials = credentials::CredentialStore::default_opener();
  back_end.now = &records::unix_now_seconds;
  return back_end;
}

// Builds the entity first, then starts the restore and the timer in an update, since both need its
// weak handle.
void install_cubari_sync(fw::App& app, bool restore, CubariSyncBackEnd back_end) {
  auto status = vorl::use::Signal<CubariStatus>(CubariStatus{}, app);
  auto entity = app.new_entity<CubariSync>([&](fw::Context<CubariSync>& cx) {
    CubariSync sync{.status = status};
    sync.self = cx.weak_entity();
    // The opener is copied out before back_end is moved into the entity below.
    sync.credentials =
        std::make_shared<credentials::CredentialStore>(app.background(), back_end.open_credentials);
    sync.back_end = std::move(back_end);
    sync.handler = std::make_shared<CubariSyncHandlerImpl>(sync.self);
    return sync;
  });
  entity.update(app, [&](CubariSync& sync, fw::Context<CubariSync>&) {
    const std::string address = restore ? stored_address(app) : std::string();
    // The passes are asked for only to learn whether there is a network; the result is dropped.
    // Without one the status keeps its defaults and no account is shown.
    if (!address.empty() && sync.back_end.passes(app)) {
      set_status(sync, app, [&](CubariStatus& s) {
        s.account = address;
        s.state = CubariState{CubariActivity::Syncing, {}};
      });
      auto token = sync.credentials->read_credential_in_background(
          std::string(credentials::kCubariSyncService), address);
      sync.running = ui::sync::start_cubari_restore(app, sync.handler, std::move(token), address,
                                                    sync.back_end.steps(app));
    }
    // Counts from the install, not from the sign-in. Ticks without a link do nothing.
    sync.periodic = app.to_async().foreground().spawn(
        cubari_timer(app.to_async(), sync.self, kCubariPeriod, true));
  });
  app.set_global(GlobalSync{entity});
  set_sync_change_listener(app, SyncListener::Cubari, [](fw::App& a) {
    if (auto sync = global_cubari_sync(a)) {
      sync->update(a, [](CubariSync& s, fw::Context<CubariSync>& c) { schedule_sync(s, c.app()); });
    }
  });
}

std::optional<fw::Entity<CubariSync>> global_cubari_sync(fw::App& app) {
  if (auto* global = app.try_global<GlobalSync>()) return global->sync;
  return std::nullopt;
}

vorl::use::Signal<CubariStatus> cubari_sync_state(fw::App& app) {
  if (auto sync = global_cubari_sync(app)) return sync->read(app).status;
  fw::diag::panic("the app has no GlobalSync global (the Cubari sync was never installed)");
}

// Starts a run, or remembers one request while a task or drain is under way. `again` is a flag,
// not a count: three requests during a run give one more run.
void sync_now(CubariSync& sync, fw::App& app) {
  if (!sync.link) return;
  if (sync.running.valid() || sync.draining > 0) {
    sync.again = true;
    return;
  }
  auto passes = sync.back_end.passes(app);
  // Without a network it returns before the status or the pending timer is touched.
  if (!passes) return;
  const bool adult = settings::persisted_adult_content(app).get_untracked(app);
  // This run covers the changes already noticed, so their timer is dropped.
  sync.pending = fw::Task<void>();
  set_state(sync, app, CubariState{CubariActivity::Syncing, {}});
  auto drain = std::make_shared<SyncJobIo>();
  sync.run_io = drain;
  sync.running_is_run = true;
  sync.running = app.to_async().foreground().spawn(
      run_cubari_once(app.to_async(), sync.self, (*passes)(*sync.link, adult), drain));
}

// Replacing the task restarts the wait: notices at 0, 5 and 10 s lead to one run at 25 s.
void schedule_sync(CubariSync& sync, fw::App& app) {
  if (!sync.link) return;
  sync.pending = app.to_async().foreground().spawn(
      cubari_timer(app.to_async(), sync.self, kCubariNoticeDelay, false));
}

void fail(CubariSync& sync, std::string text, fw::App& app) {
  // The text is logged before it is moved into the state. The link is left as it is, so a later
  // trigger can run again.
  fw::log::warn(kCubariLog, "{} error={}", kCubariSyncFailedLog, text);
  set_state(sync, app, CubariState{CubariActivity::Failed, std::move(text)});
}

// The address and the steps are checked before the current task is cancelled, so a sign-in that
// cannot start leaves a run going. A rejected address is shown but not logged.
void sign_in(CubariSync& sync, std::string address, fw::App& app) {
  if (!remote_storage::parse_storage_address(address)) {
    set_state(sync, app,
              CubariState{CubariActivity::Failed,
                          ui::sync::remote_storage_error_text(remote_storage::InvalidAddress{})});
    return;
  }
  auto steps = sync.back_end.steps(app);
  if (!steps) {
    fail(sync, std::move(steps.error()), app);
    return;
  }
  sync.again = false;
  set_state(sync, app, CubariState{CubariActivity::SigningIn, {}});
  // Only the task is dropped; the old link stays, so cancelling the sign-in returns to the old
  // account.
  empty_running(sync, app);
  sync.running = ui::sync::start_cubari_sign_in(app, sync.handler, std::move(address),
                                                std::move(*steps), sync.back_end.sign_in_context);
}

void cancel_sign_in(CubariSync& sync, fw::App& app) {
  if (sync.status.get_untracked(app).state.activity != CubariActivity::SigningIn) return;
  // Also drops a sign-in whose result has arrived but still waits for a drain.
  ++sync.sign_in_turn;
  empty_running(sync, app);
  set_state(sync, app, CubariState{CubariActivity::Idle, {}});
}

void finish_sign_in(CubariSync& sync, ui::sync::SignInResult result, fw::App& app) {
  sync.running = fw::Task<void>();
  sync.running_is_run = false;
  if (!result) {
    fail(sync, std::move(result.error()), app);
    return;
  }
  // A run cancelled by this sign-in may still be writing the mirrors: wait for it first. Until
  // then the sign-in still shows as waiting, so a cancel or disconnect meanwhile drops it.
  after_sync_drain<CubariSync>(
      sync, app,
      [connection = std::move(*result), turn = sync.sign_in_turn](CubariSync& s,
                                                                  fw::App& a) mutable {
        // A cancel or disconnect meanwhile moved the turn on, say from 0 to 1, while the captured
        // value is still 0.
        if (s.sign_in_turn != turn) return;
        const std::string previous = stored_address(a);
        // Compares the text as typed, so a difference in letter case counts as another account.
        if (connection.address != previous) {
          // Done before anything is saved: on failure the old address, token and link all remain.
          if (auto cleared = clear_cubari_mirrors(a); !cleared) {
            fail(s, storage::display(cleared.error()), a);
            return;
          }
          if (!previous.empty()) {
            s.credentials->delete_credential(std::string(credentials::kCubariSyncService),
                                             previous);
          }
        }
        s.credentials->store_credential(
            credentials::CredentialKey{std::string(credentials::kCubariSyncService),
                                       connection.address},
            connection.token);
        settings::persisted_cubari_address(a).set(connection.address, a);
        // The old report and access are reset even for the same address, as this token has not
        // been tried yet.
        set_status(s, a, [&](CubariStatus& st) {
          st.last.reset();
          st.account = connection.address;
          st.own_data = OwnDataAccess::Unchecked;
        });
        // Moves the token and URLs out, so it must follow the store of the token above.
        s.link = CubariLink{connection.address, std::move(connection.endpoints.root),
                            std::move(connection.endpoints.authorize), std::move(connection.token)};
        sync_now(s, a);
      });
}

void disconnect(CubariSync& sync, fw::App& app) {
  empty_running(sync, app);
  sync.pending = fw::Task<void>();
  sync.again = false;
  // Read before the setting is emptied below, as it names the credential to delete.
  const std::string previous = stored_address(app);
  if (!previous.empty()) {
    sync.credentials->delete_credential(std::string(credentials::kCubariSyncService), previous);
  }
  sync.link.reset();
  settings::persisted_cubari_address(app).set(std::string(), app);
  // Moved on before the clear is queued, so a sign-in waiting for the same drain drops itself.
  ++sync.sign_in_turn;
  after_sync_drain<CubariSync>(sync, app, [](CubariSync&, fw::App& a) {
    if (auto cleared = clear_cubari_mirrors(a); !cleared) {
      fw::log::warn(kCubariLog, "{} error={}", kCubariClearFailedLog,
                    storage::display(cleared.error()));
    }
  });
  // The status resets at once, without waiting for the drain; a clear that fails later is only
  // logged.
  sync.status.set(CubariStatus{}, app);
}

namespace {
void with_cubari_sync(fw::App& app, const std::function<void(CubariSync&, fw::App&)>& act) {
  if (auto sync = global_cubari_sync(app)) {
    sync->update(app, [&](CubariSync& s, fw::Context<CubariSync>& c) { act(s, c.app()); });
  }
}
}  // namespace

void cubari_sync_now(fw::App& app) { with_cubari_sync(app, sync_now); }
void cubari_sign_in(fw::App& app, std::string address) {
  with_cubari_sync(app, [&](CubariSync& s, fw::App& a) { sign_in(s, std::move(address), a); });
}
void cubari_sync_cancel_sign_in(fw::App& app) { with_cubari_sync(app, cancel_sign_in); }
void cubari_sync_disconnect(fw::App& app) { with_cubari_sync(app, disconnect); }

}  // namespace velpra::ui::services
