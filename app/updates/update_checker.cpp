/*
 * Walks the followed series in one coroutine on the UI thread, storing what each fetch brings and
 * reporting progress to the shared status signal. A check begins in start_check, from the timer's
 * tick or the button: it lists the series, counts the unseen updates, shows the running state and
 * spawns run_check. `checking_` keeps a second check out until the end-of-check hook clears it.
 * Both coroutines hold the checker weakly and stop once it is gone. Remote fetches and local file
 * reads are awaited elsewhere, while the database work stays on this thread.
 */
#include "app/updates/update_checker.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

#include "app/data/source_tasks.h"
#include "app/notify/chapter_notices.h"
#include "app/settings/persisted.h"
#include "app/start/services.h"
#include "framework/diag/panic.h"
#include "framework/log/log.h"
#include "src/archives/local_series.h"
#include "src/records/time.h"
#include "src/storage/chapter_updates.h"
#include "src/storage/local_sources.h"
#include "src/storage/manifests.h"

namespace velpra::ui::updates {
namespace {

constexpr std::string_view kCheckerLog = "velpra::ui::updates";
constexpr auto kFirstTick = std::chrono::seconds(45);
constexpr auto kTickEvery = std::chrono::seconds(900);
constexpr auto kPauseAfterSeries = std::chrono::seconds(3);

std::int64_t checker_unix_now(fw::App& app) {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(app.wall_now().time_since_epoch()).count();
  // A clock set before 1970 gives 0 rather than a negative time.
  return std::max<std::int64_t>(seconds, 0);
}

// The parameters are taken by value because they must outlive the caller: the coroutine is
// suspended at each fetch and pause.
fw::Task<void> run_check(fw::AsyncApp cx, fw::WeakEntity<UpdateChecker> self,
                         start::Services services, std::vector<storage::SeriesToCheck> series,
                         std::int64_t started_at, std::uint32_t baseline, bool adult) {
  const auto total = static_cast<std::uint32_t>(series.size());
  for (std::uint32_t i = 0; i < total; ++i) {
    const storage::SeriesToCheck& entry = series[i];
    // Ages are measured from the start of the check, so a long walk doesn't change who is due.
    // Stored 1,800 s before the start is skipped, 3,600 s or more is fetched, and a series never
    // stored is always fetched. A skipped one reports no progress and costs no pause.
    if (entry.manifest_updated_at &&
        records::seconds_since(started_at, *entry.manifest_updated_at) < kRecentlyChecked) {
      continue;
    }
    const std::string source = entry.series.first.text;
    const std::string manga = entry.series.second.text;
    data::DataResult<records::ParsedManifest> fetched;
    if (source == archives::kLocalSourceId) {
      // Named tasks: g++ 12 may destroy temporaries of a co_await expression twice.
      auto reading_task =
          cx.background().spawn([services, manga] { return data::reload_local_series_files(services, manga); });
      // Two layers of failure: the outer one means the background task itself failed and is turned
      // into text here, the inner one is the result of reading the files.
      auto reading = co_await std::move(reading_task).join();
      fetched = reading ? std::move(*reading)
                        : std::unexpected(std::string(data::kBackgroundTaskFailed) +
                                          fw::display(reading.error()));
    } else {
      // The network side is present here, since start_check refuses to begin without one.
      auto fetching =
          data::run_io(data::fetch_series_on_io(*services.network, source, manga, adult));
      fetched = co_await std::move(fetching);
    }
    if (fetched) {
      // This task runs on the UI thread: the save is one statement under the database's lock.
      const auto now = cx.update([](fw::App& app) { return checker_unix_now(app); });
      if (!now) co_return;
      if (auto saved = storage::save_series_manifest(*services.storage, *fetched, *now); !saved) {
        fw::log::warn(kCheckerLog, "could not save a checked series error={}",
                      storage::display(saved.error()));
      }
    } else {
      // Nothing is stored on a failure: the old copy and its old time stay, so the series is still
      // due at the next check.
      fw::log::info(kCheckerLog, "check skipped error={} source={}", fetched.error(), source);
    }
    auto alive = self.update(cx, [&](UpdateChecker& c, fw::Context<UpdateChecker>& ctx) {
      services::report_check_progress(c, i, total, ctx);
    });
    // Leaving here skips the finish, so an abandoned check records no end time.
    if (!alive) co_return;
    // Also follows a failed fetch and the last series: two fetched series end the check 6 s after
    // it began, if the fetches take no time.
    co_await cx.foreground().timer(kPauseAfterSeries);
  }
  static_cast<void>(self.update(cx, [&](UpdateChecker& c, fw::Context<UpdateChecker>& ctx) {
    services::finish_check(c, baseline, started_at, ctx);
  }));
}

fw::Task<void> run_check_timer(fw::AsyncApp cx, fw::WeakEntity<UpdateChecker> self) {
  co_await cx.foreground().timer(kFirstTick);
  // Ticks come at 45 s, 945 s, 1,845 s and so on. A tick is not yet a check: the hook decides
  // whether one starts.
  while (true) {
    auto alive = self.update(cx, [](UpdateChecker& c, fw::Context<UpdateChecker>& ctx) {
      services::check_tick(c, ctx);
    });
    if (!alive) co_return;
    co_await cx.foreground().timer(kTickEvery);
  }
}

}  // namespace

void UpdateChecker::start_check(fw::App& app) {
  if (checking_) return;
  auto services = start::app_services(app);
  if (!services.network) return;
  // Read once, so the whole check uses one value even if the setting changes meanwhile.
  const bool adult = settings::persisted_adult_content(app).get_untracked(app);
  auto listed = storage::list_series_to_check(*services.storage);
  if (!listed) {
    fw::log::warn(kCheckerLog, "could not list the series to check error={}",
                  storage::display(listed.error()));
    // Returns before `checking_` is set; otherwise a failed listing would block later checks.
    return;
  }
  const std::int64_t started_at = checker_unix_now(app);
  // Counted before any series is stored, so the chapters this check adds are not in it. A failed
  // count becomes 0 and doesn't stop the check.
  const std::uint32_t baseline = storage::count_unseen_updates(*services.storage).value_or(0);
  // Starts from the current status so that the time of the last check stays visible during this
  // one.
  auto status = status_.get_untracked(app);
  status.state = 1;
  status.done = 0;
  // Includes the series that will be skipped, and is read before the list is moved into the
  // coroutine.
  status.total = static_cast<std::uint32_t>(listed->size());
  status_.set(status, app);
  checking_ = true;
  task_ = app.to_async().foreground().spawn(run_check(app.to_async(), self_, std::move(services),
                                                      *std::move(listed), started_at, baseline,
                                                      adult));
}

services::UpdateCheckStatus UpdateChecker::status(fw::App& app) {
  return status_.get_untracked(app);
}

void UpdateChecker::set_status(services::UpdateCheckStatus status, fw::App& app) {
  status_.set(std::move(status), app);
}

void UpdateChecker::announce_new_chapters(std::vector<records::ChapterUpdate> updates,
                                          std::int64_t started_at, fw::App& app) {
  notify::notify_new_chapters(std::move(updates), started_at, app);
}

void UpdateChecker::clear_running_check(fw::App&) {
  // The task is at its end when this runs; its handle goes with the next check.
  checking_ = false;
}

void install_update_checker(fw::App& app, bool timer) {
  CheckStatus initial;
  const std::int64_t checked_at = settings::updates_checked_at_setting(app).get_untracked(app);
  // 0 stands for no recorded check and leaves the field empty.
  if (checked_at > 0) initial.last_checked = checked_at;
  auto status = vorl::use::Signal<CheckStatus>(initial, app);
  auto entity = app.new_entity<UpdateChecker>(
      [&](fw::Context<UpdateChecker>& cx) { return UpdateChecker(status, cx.weak_entity()); });
  if (timer) {
    entity.update(app, [&](UpdateChecker& checker, fw::Context<UpdateChecker>& cx) {
      // Kept in the checker itself, with a weak handle inside, so the timer doesn't keep its owner
      // alive.
      checker.timer = app.to_async().foreground().spawn(run_check_timer(app.to_async(), cx.weak_entity()));
    });
  }
  app.set_global(GlobalChecker{entity});
}

namespace {

// The launch installs the checker before any window, so its absence is a broken invariant.
fw::Entity<UpdateChecker> required_checker(fw::App& app) {
  if (auto* global = app.try_global<GlobalChecker>()) return global->entity;
  fw::diag::panic("the app has no GlobalChecker global (the update checker was never installed)");
}

// The button's check, as an update of the checker.
void start_check_on_entity(fw::Entity<UpdateChecker> entity, fw::App& app) {
  entity.update(app, [](UpdateChecker& checker, fw::Context<UpdateChecker>& cx) {
    checker.start_check(cx.app());
  });
}

}  // namespace

void check_now(fw::App& app) { start_check_on_entity(required_checker(app), app); }

vorl::use::Signal<CheckStatus> update_checker_state(fw::App& app) {
  return required_checker(app).read(app).status_signal();
}

}  // namespace velpra::ui::updates
