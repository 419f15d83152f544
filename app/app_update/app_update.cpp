/*
 * Finds a newer release in a feed, downloads its build, has it verified and swapped in for the
 * executable, and restarts into it, with one UpdateState signal recording how far that has come.
 * check() and install() set the state first and then start coroutines; requests run on the I/O
 * runtime, verification and the swap on a background thread. Results return through a weak handle
 * to apply_check_result or apply_install_result, which on success store the preferences before the
 * state. install_app_update has to run first, and at the next launch it turns the stored
 * installation record into a notice.
 */
#include "app/app_update/app_update.h"

#include <fmt/core.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "app/settings/persisted.h"
#include "app/shell/service_reads.h"
#include "app/start/update_task.h"
#include "base/version.h"
#include "framework/diag/panic.h"
#include "framework/io/asio_bridge.h"
#include "framework/io/io_runtime.h"
#include "framework/log/log.h"
#include "framework/platform/process.h"
#include "src/net/http_async.h"
#include "src/update/verify.h"
#include "ui-library/components/toasts/store.h"

// g++ 12 gives a coroutine's frame type a linkage of its own, whatever the linkage of the types
// it holds (GCC bug 101118), and warns outside the main file (so in every file of a unity batch)
// when a frame holds a lambda or a type of an anonymous namespace; no frame is named across files.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

namespace velpra::ui::app_update {
namespace {

constexpr std::string_view kUpdateLog = "velpra::ui::app_update";
// Counted from the moment install_app_update spawns the schedule. Until it has passed,
// run_automatic_checks doesn't look at the preferences at all.
constexpr auto kFirstAutomaticCheck = std::chrono::seconds(45);
// How often the schedule wakes, not how often it checks: update_check_due decides that at a wake.
// A change to the automatic setting is therefore noticed after at most an hour.
constexpr auto kAutomaticWake = std::chrono::seconds(3'600);
constexpr auto kProgressEvery = std::chrono::milliseconds(250);
// Delays the toast alone; the JustUpdated state is set at once during the launch.
constexpr auto kNoticeDelay = std::chrono::seconds(2);

using Kind = UpdateState::Kind;

// Reads the app's own clock, so a test that sets or advances that clock moves the check times too.
// A clock before 1970 gives 0 instead of a negative time.
std::int64_t update_unix_now(fw::App& app) {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(app.wall_now().time_since_epoch()).count();
  return std::max<std::int64_t>(seconds, 0);
}

bool build_eq(const Build& a, const Build& b) {
  return a.url.href() == b.url.href() && a.size == b.size && a.signature == b.signature;
}

// Two handles to one release match at the pointer test. Separately built releases fall through to
// release_eq, so parsing the same feed twice still gives equal states.
bool optional_release_eq(const SharedRelease& a, const SharedRelease& b) {
  // Has to come first, since the next line dereferences both pointers.
  if (!a || !b) return !a && !b;
  return a == b || release_eq(*a, *b);
}

// The result isn't owned by the service, and its address is handed to background jobs as a raw
// pointer. Whatever back_end.files points to must outlive the installation and the cleanup.
update::SwapFiles& swap_files_of(const AppUpdateBackEnd& back_end) {
  return back_end.files ? *back_end.files : update::system_swap_files();
}

// Off the UI thread: the check of the downloaded bytes, then the swap. The bytes are freed here
// either way, so at most one copy of them ever exists.
std::expected<void, update::UpdateError> verify_and_put_in_place(std::string bytes,
                                                                 const Build& build,
                                                                 std::string_view version,
                                                                 std::string_view key,
                                                                 const std::filesystem::path& exe,
                                                                 update::SwapFiles& files) {
  // The size and signature come from the feed's build entry and the version from the release, so a
  // build that was signed for another version is refused as well.
  auto verified = update::verify_update(bytes, {build.size, build.signature, version}, key);
  // A failed verification is returned as it is and the swap isn't tried, so the executable is
  // touched only for bytes that passed.
  auto done = verified ? update::put_update_in_place(bytes, exe, files) : verified;
  // Swapping with an empty string gives the buffer back at once, whereas clear() may keep its
  // capacity.
  std::string().swap(bytes);
  return done;
}

// Launch-time tidying of an interrupted installation. The uninstall entry's version is a
// Windows matter: here the version is compiled in.
void startup_cleanup(const std::filesystem::path& exe, update::SwapFiles& files) {
  update::remove_leftover_update(exe, files);
}

// The download and the installation that follows it, one at a time.
fw::Task<void> finish_download(fw::AsyncApp cx, fw::WeakEntity<AppUpdate> self,
                               fw::Task<std::expected<std::string, std::string>> download,
                               Build build, SharedRelease release, std::string key,
                               std::filesystem::path exe, update::SwapFiles* files) {
  // There are two layers of failure: the outer one means that the task itself didn't complete, the
  // inner one that the download ended with an error text. Both are folded into body, so a single
  // test below covers them.
  auto joined = co_await std::move(download).join();
  std::expected<std::string, std::string> body =
      joined ? std::move(*joined) : std::unexpected(fw::display(joined.error()));
  // Default-constructed, this expected means success; the branches below assign it only on
  // failure.
  std::expected<void, std::string> outcome;
  if (!body) {
    // The detailed cause goes to the log and the user gets a fixed sentence. Failures of the
    // verification or the swap are shown with their own text instead.
    fw::log::warn(kUpdateLog, "the update download failed error={}", body.error());
    outcome = std::unexpected(std::string(kDownloadUnfinished));
  } else {
    // The body moves into the job, never copied.
    auto job = cx.background().spawn(
        [bytes = std::move(*body), build = std::move(build), version = release->version,
         key = std::move(key), exe = std::move(exe),
         files]() mutable -> std::expected<void, update::UpdateError> {
          // Apart from files, the job owns what it uses as moved values or copies, so nothing in
          // it points into this coroutine's frame or the entity. The version is a copy because
          // release is still needed after the job.
          return verify_and_put_in_place(std::move(bytes), build, version, key, exe, *files);
        });
    auto installed = co_await std::move(job).join();
    if (!installed) {
      outcome = std::unexpected(fw::display(installed.error()));
    } else if (!*installed) {
      outcome = std::unexpected(update::update_error_text(installed->error()));
    }
  }
  static_cast<void>(self.update(cx, [&](AppUpdate& entity, fw::Context<AppUpdate>& c) {
    entity.apply_install_result(std::move(outcome), release, c.app());
  }));
}

// The entity stores this task in schedule, so the task holds only a weak handle and doesn't keep
// its own owner alive.
fw::Task<void> run_automatic_checks(fw::AsyncApp cx, fw::WeakEntity<AppUpdate> self) {
  co_await cx.foreground().timer(kFirstAutomaticCheck);
  // Stays true until a check has been asked for, not just until the first wake. If checks are off
  // at 45 s and switched on later, the next wake checks even when the last check was a minute ago.
  bool first_pass = true;
  while (true) {
    auto alive = self.update(cx, [&](AppUpdate& entity, fw::Context<AppUpdate>& c) {
      fw::App& app = c.app();
      const settings::UpdatePrefs prefs = settings::persisted_app_update_prefs(app).get_untracked(app);
      const UpdateState now = entity.state.get_untracked(app);
      // A failure that still carries a release doesn't count as idle: a new check would replace it
      // and take away the release the user can retry. Available is left alone too, so a found
      // update waits for the user.
      const bool idle = now.kind == Kind::Idle || now.kind == Kind::UpToDate ||
                        now.kind == Kind::JustUpdated || (now.kind == Kind::Failed && !now.release);
      // With a check stored at second 45, the next five hourly wakes find 3,600 to 18,000 s gone
      // and do nothing; the sixth finds 21,600 s and checks.
      if (prefs.automatic && idle &&
          (first_pass || velpra::settings::update_check_due(prefs, update_unix_now(app)))) {
        first_pass = false;
        entity.check(false, app);
      }
    });
    // The update gives nothing once the entity is gone, and that is the loop's one exit.
    if (!alive) co_return;
    co_await cx.foreground().timer(kAutomaticWake);
  }
}

// The notice's "What's new": nothing once the service is gone.
void open_dialog_from_toast(const fw::WeakEntity<AppUpdate>& self, fw::App& app) {
  static_cast<void>(self.update(
      app, [](AppUpdate& entity, fw::Context<AppUpdate>& c) { entity.open_dialog(c.app()); }));
}

fw::Task<void> show_after_update_toast(fw::AsyncApp cx, fw::WeakEntity<AppUpdate> self,
                                       std::string version) {
  co_await cx.foreground().timer(kNoticeDelay);
  static_cast<void>(cx.update([&](fw::App& app) {
    auto toast = vorl::components::toast_with_description(
        vorl::components::toast_titled_owned("app-updated",
                                             fmt::format("Updated to Velpra {}", version)),
        "The update is in. Here's what changed.");
    toast.icon = std::string("i-lucide-circle-check");
    toast.duration = 10'000;
    vorl::components::ToastAction action;
    action.label = std::string("What's new");
    // The toast sits in the app's toast store and can outlast the service, so the action keeps a
    // weak handle and looks for the entity at the click.
    action.on_click = std::make_shared<const vorl::components::ToastActionClick>(
        [self](fw::Window&, fw::App& a) { open_dialog_from_toast(self, a); });
    toast.actions.push_back(std::move(action));
    vorl::components::add_toast(std::move(toast), app);
  }));
}

}  // namespace

bool release_eq(const Release& a, const Release& b) {
  if (a.version != b.version || a.date != b.date || a.notes != b.notes) return false;
  // Entries are paired by position, key and build together, and a differing number of builds makes
  // the releases unequal.
  return std::ranges::equal(a.builds, b.builds, [](const auto& x, const auto& y) {
    return x.first == y.first && build_eq(x.second, y.second);
  });
}

// Reached through operator==, this decides whether a new state differs from the old one. A field
// added to UpdateState has to be compared here for the kinds that use it, or a change to it alone
// would pass as no change.
bool update_state_eq(const UpdateState& a, const UpdateState& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case Kind::Idle:
    case Kind::Checking:
    case Kind::UpToDate:
      return true;
    case Kind::Downloading:
      if (a.downloaded != b.downloaded || a.total != b.total) return false;
      return optional_release_eq(a.release, b.release);
    case Kind::Available:
    case Kind::ReadyToRestart:
    case Kind::JustUpdated:
      return optional_release_eq(a.release, b.release);
    case Kind::Failed:
      return optional_release_eq(a.release, b.release) && a.message == b.message;
  }
  return false;
}

AppUpdateBackEnd program_app_update_back_end() {
  AppUpdateBackEnd back_end;
  back_end.feed = release_feed();
  back_end.executable = fw::platform::executable_path();
  back_end.running_version = std::string(kProgramVersion);
  back_end.spawn = &fw::platform::spawn_detached;
  back_end.quit = [](fw::App& app) { app.quit(); };
  return back_end;
}

AppUpdateBackEnd program_app_update_back_end(fw::App& app) {
  AppUpdateBackEnd back_end = program_app_update_back_end();
  // Just the feed and the HTTP configuration are replaced; the path, the process start and
  // quitting stay the program's own.
  if (const auto* test_copy = app.try_global<TestCopyFeed>()) {
    back_end.feed = test_copy->feed;
    back_end.http = test_copy->http;
  }
  return back_end;
}

void AppUpdate::check(bool manual, fw::App& app) {
  if (!back_end.feed || !enabled) return;
  const Kind kind = state.get_untracked(app).kind;
  // ReadyToRestart is refused too, because the result of a check would overwrite the state that
  // offers the restart into a build already in place.
  if (kind == Kind::Checking || kind == Kind::Downloading || kind == Kind::ReadyToRestart) return;
  // Set before the request starts, so a second call made while it runs stops at the guard above
  // and two checks don't overlap.
  state.set(UpdateState::of(Kind::Checking), app);
  auto fetch = fw::io::run_on_io(fetch_latest_release(back_end.feed->url, back_end.http));
  // Detached: it holds the check's join handle, and ends quietly if the entity went meanwhile.
  app.to_async()
      .foreground()
      .spawn(start::await_update_check(app.to_async(), self, std::move(fetch),
                                       CheckRequest{.manual = manual}))
      .detach();
}

void AppUpdate::check_finished(std::expected<FeedOutcome, std::string> outcome,
                               CheckRequest request, fw::Context<AppUpdate>& cx) {
  // A task that failed arrives as its text, like a failed check.
  FeedOutcome flat = outcome ? std::move(*outcome) : std::unexpected(std::move(outcome.error()));
  apply_check_result(std::move(flat), request.manual, cx.app());
}

void AppUpdate::apply_check_result(FeedOutcome outcome, bool manual, fw::App& app) {
  if (!outcome) {
    fw::log::warn(kUpdateLog, "the update check failed error={}", outcome.error());
    // Returns before the preferences are touched. last_check keeps its old value, so a failed
    // check doesn't push the next automatic one six hours away.
    state.set(UpdateState::failed(std::string(kFeedUnreachable), nullptr), app);
    return;
  }
  auto prefs_signal = settings::persisted_app_update_prefs(app);
  settings::UpdatePrefs prefs = prefs_signal.get_untracked(app);
  prefs.last_check = update_unix_now(app);
  UpdateState next = UpdateState::of(Kind::UpToDate);
  // With 0.4.0 skipped, an automatic check that finds 0.4.0 ends in UpToDate and a manual one in
  // Available. Finding 0.4.1 ends in Available either way.
  if (*outcome && (manual || (*outcome)->version != prefs.skipped)) {
    if (manual) dialog_open.set(true, app);
    next = UpdateState::of(Kind::Available, std::make_shared<const Release>(std::move(**outcome)));
  }
  // Stored before the state, so code that reacts to the new state already finds the new
  // last_check.
  prefs_signal.set(std::move(prefs), app);
  state.set(std::move(next), app);
}

void AppUpdate::install(fw::App& app) {
  if (!back_end.feed) return;
  // A copy, which keeps the release alive after the state is overwritten below.
  const UpdateState now = state.get_untracked(app);
  const bool carries = now.kind == Kind::Available || now.kind == Kind::ReadyToRestart ||
                       now.kind == Kind::JustUpdated || now.kind == Kind::Failed;
  if (!carries || !now.release) return;
  // Failed with a release comes through here as the retry. JustUpdated gets this far too, but its
  // release has no builds, so there is nothing to choose and the call ends.
  const auto build = choose_build(*now.release);
  if (!build || !back_end.executable) return;
  // Has to precede the tracker, which ends when it sees a state other than Downloading. The total
  // is the size stated in the feed, not one reported by the server.
  state.set(UpdateState::downloading(now.release, 0, build->size), app);
  // Written on the I/O runtime and read by the tracker; shared ownership keeps it valid for
  // whichever finishes last.
  auto received = std::make_shared<std::atomic<std::uint64_t>>(0);
  auto download = fw::io::run_on_io(download_build(build->url, received, back_end.http));
  progress = app.to_async().foreground().spawn(
      track_download_progress(app.to_async(), self, received));
  installing = app.to_async().foreground().spawn(
      finish_download(app.to_async(), self, std::move(download), *build, now.release,
                      back_end.feed->public_key, *back_end.executable, &swap_files_of(back_end)));
}

void AppUpdate::apply_install_result(std::expected<void, std::string> outcome,
                                     const SharedRelease& release, fw::App& app) {
  if (!outcome) {
    state.set(UpdateState::failed(std::move(outcome.error()), release), app);
    return;
  }
  auto prefs_signal = settings::persisted_app_update_prefs(app);
  settings::UpdatePrefs prefs = prefs_signal.get_untracked(app);
  // The restarted program is a new process and gets the release from this record: at launch it
  // compares the version with its own and shows these notes without asking the feed.
  prefs.installed = velpra::settings::Installed{release->version, release->date, release->notes};
  prefs_signal.set(std::move(prefs), app);
  state.set(UpdateState::of(Kind::ReadyToRestart, release), app);
}

// The record holds no builds, so the release made from it can be shown but not installed.
void AppUpdate::show_just_updated(const velpra::settings::Installed& installed, fw::App& app) {
  state.set(UpdateState::of(Kind::JustUpdated,
                            std::make_shared<const Release>(
                                Release{installed.version, installed.date, installed.notes, {}})),
            app);
}

void AppUpdate::skip_version(fw::App& app) {
  const UpdateState now = state.get_untracked(app);
  if (now.release) {
    auto prefs_signal = settings::persisted_app_update_prefs(app);
    settings::UpdatePrefs prefs = prefs_signal.get_untracked(app);
    // One version is remembered, so skipping 0.4.1 replaces an earlier 0.4.0.
    prefs.skipped = now.release->version;
    prefs_signal.set(std::move(prefs), app);
  }
  state.set(UpdateState::of(Kind::UpToDate), app);
  dialog_open.set(false, app);
}

void AppUpdate::open_dialog(fw::App& app) { dialog_open.set(true, app); }

void AppUpdate::close_dialog(fw::App& app) { dialog_open.set(false, app); }

void AppUpdate::restart(fw::App& app) {
  // The new process is started before this one quits. If the start fails, the program keeps
  // running in ReadyToRestart and the restart can be tried again.
  std::expected<void, std::string> started =
      back_end.executable && back_end.spawn
          ? back_end.spawn(*back_end.executable, {"--restart"})
          : std::unexpected(std::string("the program's path is unknown"));
  if (started) {
    if (back_end.quit) back_end.quit(app);
    return;
  }
  fw::log::warn(kUpdateLog, "restarting failed error={}", started.error());
  auto toast = vorl::components::toast_with_description(
      vorl::components::toast_titled("", "Couldn't restart"),
      "Close Velpra and open it again to use the new version.");
  toast.icon = std::string("i-lucide-circle-alert");
  toast.color = vorl::theme::ColorRole::Error;
  vorl::components::add_toast(std::move(toast), app);
}

void install_app_update(fw::App& app, bool enabled, AppUpdateBackEnd back_end) {
  // Created outside the entity so that the computed signal below can hold the state directly.
  auto state = vorl::use::Signal<UpdateState>(UpdateState{}, app);
  auto dialog_open = vorl::use::Signal<bool>(false, app);
  auto entity = app.new_entity<AppUpdate>([&](fw::Context<AppUpdate>& cx) {
    AppUpdate update{.state = state, .dialog_open = dialog_open, .enabled = enabled};
    update.back_end = std::move(back_end);
    update.self = cx.weak_entity();
    return update;
  });
  app.set_global(GlobalUpdate{entity});
  // The tab bar's "update waiting" mark.
  shell::set_update_available_signal(
      app, vorl::use::Signal<bool>::computed(
               [state](fw::App& a) {
                 const Kind kind = state.get(a).kind;
                 return kind == Kind::Available || kind == Kind::Downloading ||
                        kind == Kind::ReadyToRestart;
               },
               app));
  entity.update(app, [&](AppUpdate& update, fw::Context<AppUpdate>& cx) {
    if (update.back_end.executable) {
      update.cleanup = app.background().spawn(
          [exe = *update.back_end.executable, files = &swap_files_of(update.back_end)] {
            startup_cleanup(exe, *files);
          });
    }
    auto prefs_signal = settings::persisted_app_update_prefs(app);
    settings::UpdatePrefs prefs = prefs_signal.get_untracked(app);
    if (prefs.installed) {
      // Copied first, because prefs is reset and then moved away before the record is used.
      const velpra::settings::Installed installed = *prefs.installed;
      // Cleared before the versions are compared, so this launch uses the record up whether it
      // matches or not, and the notice doesn't return at the next one.
      prefs.installed.reset();
      prefs_signal.set(std::move(prefs), app);
      if (installed.version == update.back_end.running_version) {
        update.show_just_updated(installed, app);
        update.notice = app.to_async().foreground().spawn(
            show_after_update_toast(app.to_async(), cx.weak_entity(), installed.version));
      }
    }
    // Switching the service off stops the checks, but the cleanup and the notice above still run.
    if (enabled && update.back_end.feed) {
      update.schedule =
          app.to_async().foreground().spawn(run_automatic_checks(app.to_async(), cx.weak_entity()));
    }
  });
}

std::optional<fw::Entity<AppUpdate>> global_update(fw::App& app) {
  if (auto* global = app.try_global<GlobalUpdate>()) return global->entity;
  return std::nullopt;
}

fw::Entity<AppUpdate> required_global_update(fw::App& app) {
  if (auto entity = global_update(app)) return *entity;
  fw::diag::panic("the app has no GlobalUpdate global (the self-update was never installed)");
}

bool app_update_pending(fw::App& app) {
  const auto entity = global_update(app);
  if (!entity) return false;
  const Kind kind = entity->read(app).state.get(app).kind;
  return kind == Kind::Available || kind == Kind::Downloading || kind == Kind::ReadyToRestart;
}

fw::Task<void> track_download_progress(fw::AsyncApp cx, fw::WeakEntity<AppUpdate> self,
                                       std::shared_ptr<std::atomic<std::uint64_t>> received) {
  while (true) {
    co_await cx.foreground().timer(kProgressEvery);
    auto going = self.update(cx, [&](AppUpdate& entity, fw::Context<AppUpdate>& c) {
      const UpdateState now = entity.state.get_untracked(c.app());
      // Another kind means that the download has ended and its result is written; a late count
      // must not overwrite it.
      if (now.kind != Kind::Downloading) return false;
      // Equal counts write nothing, so the views draw only when the count moved.
      entity.state.set(UpdateState::downloading(now.release, received->load(), now.total),
                       c.app());
      return true;
    });
    // Empty when the entity is gone, false when the download is over.
    if (!going || !*going) co_return;
  }
}

void report_download_progress(std::atomic<std::uint64_t>& received, std::uint64_t bytes) {
  received.store(bytes);
}

fw::Task<std::expected<std::string, std::string>> download_build(
    url::Url url, std::shared_ptr<std::atomic<std::uint64_t>> received,
    net::HttpClientConfig config) {
  // These two replace whatever timeouts the caller's configuration holds; its other settings are
  // kept.
  config.timeout = std::chrono::seconds(1'800);
  config.connect_timeout = std::chrono::seconds(8);
  auto client = net::build_http_client(fw::io::io_context(), std::move(config));
  if (!client) co_return std::unexpected(net::display(client.error()));
  // The URL is copied, not moved, because its hostname is needed once the request has ended.
  net::HttpRequest request{.url = url, .body_cap = kMaxBuildSize};
  request.on_progress = [received](std::uint64_t bytes) {
    report_download_progress(*received, bytes);
  };
  auto sent = co_await fw::io::await_op<void(net::SendResult)>([&](auto handler) {
    net::execute_request(*client, std::move(request), std::move(handler));
  });
  net::note_request_outcome(url.hostname(), sent ? std::expected<void, net::NetworkError>()
                                                 : std::unexpected(sent.error()));
  if (!sent) co_return std::unexpected(net::display(sent.error()));
  co_return std::move(sent->body);
}

}  // namespace velpra::ui::app_update

#pragma GCC diagnostic pop
