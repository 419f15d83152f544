/*
 * Exercises the update service with real HTTPS requests to a local server, real signature checks
 * and a real file swap in a temporary folder, while the clock, the process start and quitting are
 * replaced. A test first sets the stored preferences and server routes it needs, then calls
 * install(), which creates the service from them. act() runs a step on the entity, settle() waits
 * for a running check or installation to end, and state(), dialog() and prefs() read what came of
 * it. Timers move through advance_clock, so waits of hours cost no real time. Two plain tests at
 * the end cover the pending flag and state equality.
 */
#include "app/app_update/app_update.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>

#include "app/app_update/testing/release_files.h"
#include "app/settings/persisted.h"
#include "app/shell/sidebar_open.h"
#include "base/testing/testdata_dir.h"
#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/io/asio_bridge.h"
#include "framework/window/testing/test_window.h"
#include "src/net/testing/https_test_server.h"
#include "ui-library/components/toasts/store.h"
#include "ui-library/testing/alloc_count.h"
#include "ui-library/testing/scratch.h"
#include "ui-library/use/effect.h"
#include "ui-library/use/storage.h"

namespace velpra::ui::app_update {
namespace {

using namespace std::chrono_literals;
using Kind = UpdateState::Kind;
namespace fs = std::filesystem;

// A fixed wall time in Unix seconds, so an expected last_check can be written exactly, such as
// kStart + 45 for the first automatic check.
constexpr std::int64_t kStart = 1'800'000'000;

using testing::minisign_file;

// Gives a test its own app, server and folder holding an executable with the content of build-v1,
// plus a feed that offers build-v2 as 0.4.0. The service isn't created here, because
// install_app_update reads the stored preferences once, at its start, and tests need to set them
// before that.
class AppUpdateTest : public ::testing::Test {
 protected:
  fw::TestApp t;
  net::testing::HttpsTestServer server{fw::io::io_context()};
  // The process id in the name keeps test processes that run at the same time out of each other's
  // folders.
  fs::path dir = fs::temp_directory_path() / ("velpra-app-update-" + std::to_string(::getpid()));
  fs::path exe = dir / "velpra";
  std::vector<std::vector<std::string>> spawned;
  int quits = 0;
  std::string spawn_error;

  AppUpdateTest() {
    t.set_wall_clock(fw::WallTime(std::chrono::seconds(kStart)));
    // A run that was cut short may have left a folder behind under a reused process id, so it is
    // emptied before use.
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Settings stay in the test's folder.
    vorl::use::set_storage_folder(t.app(), dir / "settings");
    std::ofstream(exe) << minisign_file("build-v1");
    ::chmod(exe.c_str(), 0755);
    serve_feed("0.4.0");
    server.route("/velpra", net::testing::TestAnswer{.body = minisign_file("build-v2")});
  }
  ~AppUpdateTest() override {
    // The app quits before its folder is deleted, since the settings and the executable it works
    // with are in there.
    t.quit();
    fs::remove_all(dir);
  }

  // Can be called again in the middle of a test to change what the next check finds. The signature
  // file is a parameter so that a feed can offer the right build with a signature that doesn't fit
  // it.
  void serve_feed(const std::string& version, const std::string& signature_file = "v2.minisig",
                  std::chrono::milliseconds delay = 0ms) {
    const std::string build = minisign_file("build-v2");
    server.route("/latest.json",
                 net::testing::TestAnswer{.body = testing::feed_body(version, server.base_url() + "/velpra",
                                                                     build.size(),
                                                                     minisign_file(signature_file)),
                                          .delay = delay});
  }

  // Differs from the program's back end in the places that would leave the test: the feed, the
  // path, the process start and quitting. files stays null, so the swap runs on the real file
  // system.
  AppUpdateBackEnd back_end(bool with_feed = true) {
    AppUpdateBackEnd b;
    std::string key = minisign_file("test.pub.line");
    key.pop_back();
    if (with_feed) b.feed = release_feed_from(server.base_url() + "/latest.json", key);
    b.executable = exe;
    // The server listens on the loopback address with a certificate of its own authority, so both
    // the address and the authority have to be allowed for the requests to get through.
    b.http.allow_loopback = true;
    b.http.extra_ca_pem = server.ca_pem();
    // Below the feed's 0.4.0, so the feed offers something newer, and equal to the version in the
    // stored records that are meant to bring up the notice.
    b.running_version = "0.3.1";
    // Records the path followed by the arguments in place of starting a process. A text in
    // spawn_error makes the call fail and leaves no record.
    b.spawn = [this](const fs::path& path, const std::vector<std::string>& args)
        -> std::expected<void, std::string> {
      if (!spawn_error.empty()) return std::unexpected(spawn_error);
      std::vector<std::string> call{path.string()};
      call.insert(call.end(), args.begin(), args.end());
      spawned.push_back(std::move(call));
      return {};
    };
    b.quit = [this](fw::App&) { ++quits; };
    return b;
  }

  // Runs the launch step and whatever can proceed without the clock moving. The 45 s, hourly and 2
  // s timers are left waiting for advance_clock.
  void install(bool enabled = true, bool with_feed = true) {
    t.update([&](fw::App& app) { install_app_update(app, enabled, back_end(with_feed)); });
    t.run_until_parked();
  }

  // Needs install() to have run: the optional from global_update is dereferenced without a test.
  // The same goes for dialog() and act().
  UpdateState state() {
    return t.update([](fw::App& app) { return global_update(app)->read(app).state.get_untracked(app); });
  }
  bool dialog() {
    return t.update(
        [](fw::App& app) { return global_update(app)->read(app).dialog_open.get_untracked(app); });
  }
  settings::UpdatePrefs prefs() {
    return t.update(
        [](fw::App& app) { return settings::persisted_app_update_prefs(app).get_untracked(app); });
  }
  void set_prefs(const settings::UpdatePrefs& p) {
    t.update([&](fw::App& app) { settings::persisted_app_update_prefs(app).set(p, app); });
  }
  template <class F>
  void act(F f) {
    t.update([&](fw::App& app) {
      global_update(app)->update(app, [&](AppUpdate& u, fw::Context<AppUpdate>& cx) { f(u, cx.app()); });
    });
    t.run_until_parked();
  }
  // Lets a running check or installation end.
  void settle() {
    // Ends at once when nothing is running, so the check or installation has to be started before
    // this is called. A failed assertion here leaves this helper only, and the test goes on to its
    // own expectations.
    ASSERT_TRUE(t.run_until([&] {
      const Kind kind = state().kind;
      return kind != Kind::Checking && kind != Kind::Downloading;
    }));
  }
  // Counts what reached the server, which tells a refused check from one that ran and left the
  // same state behind.
  std::size_t feed_requests() {
    std::size_t n = 0;
    for (const auto& r : server.requests()) n += r.path() == "/latest.json";
    return n;
  }
  std::vector<std::string> toast_titles() {
    std::vector<std::string> out;
    for (const auto& toast : vorl::components::toast_store(t.app()).get_untracked(t.app()).toasts) {
      out.push_back(toast.title ? vorl::components::toast_plain_text(*toast.title) : "");
    }
    return out;
  }
};

// Pins both ends of the timing: nothing at 44 s and a check at 45 s, then nothing for five hourly
// wakes (18,000 s) and a check at the sixth, when exactly 21,600 s have passed.
TEST_F(AppUpdateTest, AutomaticChecksRunAfterLaunchThenSixHoursApart) {
  install();
  t.advance_clock(44s);
  EXPECT_EQ(feed_requests(), 0u);
  t.advance_clock(1s);
  settle();
  EXPECT_EQ(feed_requests(), 1u);
  EXPECT_EQ(state().kind, Kind::Available);
  EXPECT_FALSE(dialog()) << "an automatic check opens no dialog";
  EXPECT_EQ(prefs().last_check, kStart + 45);
  // Hourly passes check again only 21,600 s after the last check; Available is not idle, so
  // the state goes back to UpToDate by a skip first.
  act([](AppUpdate& u, fw::App& app) { u.skip_version(app); });
  // The skip above recorded 0.4.0, so the feed has to offer another version for the next automatic
  // check to end in Available.
  serve_feed("0.4.1");
  for (int hour = 1; hour <= 5; ++hour) t.advance_clock(3600s);
  t.run_until_parked();
  EXPECT_EQ(feed_requests(), 1u);
  t.advance_clock(3600s);
  settle();
  EXPECT_EQ(feed_requests(), 2u);
  EXPECT_EQ(state().kind, Kind::Available);
  EXPECT_EQ(state().release->version, "0.4.1");
}

// Wakes at 45 s and 3,645 s find the checks switched off. At 7,245 s they are on, and the last
// check is 7,305 s old, well under 21,600 s, so only the pass that is still unused can explain the
// request.
TEST_F(AppUpdateTest, SwitchedOffNothingChecksUntilSwitchedOnAtTheNextPass) {
  set_prefs({.automatic = false, .last_check = kStart - 60});
  install();
  t.advance_clock(45s);
  t.advance_clock(3600s);
  t.run_until_parked();
  EXPECT_EQ(feed_requests(), 0u);
  set_prefs({.automatic = true, .last_check = kStart - 60});
  // The first pass never checked, so the next one does although the last check is recent.
  t.advance_clock(3600s);
  settle();
  EXPECT_EQ(feed_requests(), 1u);
}

// One feed and one stored skip give two results, depending on who asked. The automatic check still
// stores its time, because the feed was reached.
TEST_F(AppUpdateTest, TheSkippedVersionIsPassedOverOnlyByAutomaticChecks) {
  set_prefs({.skipped = "0.4.0"});
  install();
  t.advance_clock(45s);
  settle();
  EXPECT_EQ(state().kind, Kind::UpToDate);
  EXPECT_FALSE(dialog());
  EXPECT_EQ(prefs().last_check, kStart + 45);
  act([](AppUpdate& u, fw::App& app) { u.check(true, app); });
  settle();
  EXPECT_EQ(state().kind, Kind::Available);
  EXPECT_TRUE(dialog());
}

// The old last_check of 5 has to survive, or a failed request would hold back the next automatic
// check. The second half shows that an installation from a failure without a release changes
// nothing.
TEST_F(AppUpdateTest, AFailedCheckKeepsTheLastCheckAndSaysTheFeedWasNotReached) {
  set_prefs({.last_check = 5});
  server.route("/latest.json", net::testing::TestAnswer{.status = 500});
  install();
  act([](AppUpdate& u, fw::App& app) { u.check(true, app); });
  settle();
  EXPECT_TRUE(update_state_eq(state(), UpdateState::failed(std::string(kFeedUnreachable), nullptr)));
  EXPECT_EQ(prefs(), (settings::UpdatePrefs{.last_check = 5}));
  // Without a release there is nothing to install.
  act([](AppUpdate& u, fw::App& app) { u.install(app); });
  EXPECT_EQ(state().kind, Kind::Failed);
}

// The busy states are set by hand, so no real check or download is running. For Checking the final
// state would look the same had a check begun, which is why the request count is tested as well.
TEST_F(AppUpdateTest, ChecksAreRefusedWhileOneRunsOrAnUpdateIsUnderWay) {
  install();
  for (const Kind busy : {Kind::Checking, Kind::Downloading, Kind::ReadyToRestart}) {
    act([&](AppUpdate& u, fw::App& app) {
      u.state.set(UpdateState::of(busy, std::make_shared<const Release>(Release{"0.4.0"})), app);
      u.check(true, app);
    });
    EXPECT_EQ(state().kind, busy);
  }
  EXPECT_EQ(feed_requests(), 0u);
}

// The whole path in one go: check, download, verification, swap, record and restart. It compares
// the file's content and its mode, since a build put in place without its execute bits couldn't be
// started.
TEST_F(AppUpdateTest, InstallsTheSignedBuildAndRestartsIntoTheLaunchPath) {
  install();
  act([](AppUpdate& u, fw::App& app) { u.check(true, app); });
  settle();
  act([](AppUpdate& u, fw::App& app) { u.install(app); });
  settle();
  ASSERT_EQ(state().kind, Kind::ReadyToRestart) << state().message;
  std::ifstream in(exe);
  std::stringstream now;
  now << in.rdbuf();
  EXPECT_EQ(now.str(), minisign_file("build-v2"));
  struct stat info {};
  ASSERT_EQ(::stat(exe.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0755u);
  // The date and the notes come from the feed, and the next launch shows them from this record.
  EXPECT_EQ(prefs().installed,
            (velpra::settings::Installed{.version = "0.4.0", .date = "2025-07-01", .notes = "Faster."}));

  // The path passed on is the one captured at launch, which by now holds the new build.
  act([](AppUpdate& u, fw::App& app) { u.restart(app); });
  EXPECT_EQ(spawned, (std::vector<std::vector<std::string>>{{exe.string(), "--restart"}}));
  EXPECT_EQ(quits, 1);
}

// With the start failing, quitting would leave the user with no program at all. The state has to
// stay ReadyToRestart so that the restart can be tried again.
TEST_F(AppUpdateTest, AFailedRestartSaysSoAndKeepsTheState) {
  install();
  spawn_error = "Permission denied";
  act([](AppUpdate& u, fw::App& app) {
    u.state.set(UpdateState::of(Kind::ReadyToRestart, std::make_shared<const Release>(Release{"0.4.0"})),
                app);
    u.restart(app);
  });
  EXPECT_EQ(quits, 0);
  EXPECT_EQ(state().kind, Kind::ReadyToRestart);
  EXPECT_EQ(toast_titles(), std::vector<std::string>{"Couldn't restart"});
}

// The feed claims 0.4.0, but the signature was made for an older version. The installation has to
// stop before the swap: the file is still build-v1, no record is stored, and the failure keeps its
// release.
TEST_F(AppUpdateTest, ABuildSignedForAnOlderVersionIsNotInstalled) {
  serve_feed("0.4.0", "v2-older-version.minisig");
  install();
  act([](AppUpdate& u, fw::App& app) { u.check(true, app); });
  settle();
  act([](AppUpdate& u, fw::App& app) { u.install(app); });
  settle();
  EXPECT_EQ(state().kind, Kind::Failed);
  EXPECT_EQ(state().message,
            "the update's signature doesn't match Velpra's release key, so it wasn't installed");
  EXPECT_TRUE(state().release);
  std::ifstream in(exe);
  std::stringstream now;
  now << in.rdbuf();
  EXPECT_EQ(now.str(), minisign_file("build-v1"));
  EXPECT_FALSE(prefs().installed);
}

// The second installation starts straight from Failed, without another check, so it works only if
// the failure kept the release and its build entry.
TEST_F(AppUpdateTest, ADownloadThatFailsKeepsTheReleaseSoItCanBeTriedAgain) {
  server.route("/velpra", net::testing::TestAnswer{.status = 503});
  install();
  act([](AppUpdate& u, fw::App& app) { u.check(true, app); });
  settle();
  act([](AppUpdate& u, fw::App& app) { u.install(app); });
  settle();
  EXPECT_EQ(state().kind, Kind::Failed);
  EXPECT_EQ(state().message, kDownloadUnfinished);
  ASSERT_TRUE(state().release);
  server.route("/velpra", net::testing::TestAnswer{.body = minisign_file("build-v2")});
  act([](AppUpdate& u, fw::App& app) { u.install(app); });
  settle();
  EXPECT_EQ(state().kind, Kind::ReadyToRestart);
}

// Drives the tracker alone, with a counter that the test writes and a state set by hand, so ticks
// and counts can be placed exactly and no download interferes.
TEST_F(AppUpdateTest, DownloadProgressIsCopiedEveryQuarterSecondWhenItMoved) {
  install();
  const auto release = std::make_shared<const Release>(Release{"0.4.0"});
  auto received = std::make_shared<std::atomic<std::uint64_t>>(0);
  std::vector<std::uint64_t> written;  // the count of each write; a write of another state as -1
  auto watching = t.update([&](fw::App& app) {
    auto& update = global_update(app)->read(app);
    update.state.set(UpdateState::downloading(release, 0, 1'000), app);
    // The watch begins after the Downloading state is set, so that first write isn't in the list
    // and the list starts empty.
    return vorl::use::watch(
        update.state,
        [&](const UpdateState& s, fw::App&) {
          written.push_back(s.kind == Kind::Downloading ? s.downloaded : std::uint64_t(-1));
        },
        app);
  });
  auto tracking = t.update([&](fw::App& app) {
    return app.to_async().foreground().spawn(
        track_download_progress(app.to_async(), global_update(app)->read(app).self, received));
  });
  received->store(100);
  t.advance_clock(249ms);
  EXPECT_TRUE(written.empty());
  t.advance_clock(1ms);
  EXPECT_EQ(written, std::vector<std::uint64_t>{100});
  // An unmoved count writes nothing; counts between two ticks are never seen.
  t.advance_clock(250ms);
  // Two values are stored between the ticks at 500 ms and 750 ms. The tracker reads the counter
  // once per tick, so 300 is written and 200 never shows.
  received->store(200);
  received->store(300);
  t.advance_clock(250ms);
  EXPECT_EQ(written, (std::vector<std::uint64_t>{100, 300}));
  // Once the download is over the copying ends and never touches the new state.
  act([](AppUpdate& u, fw::App& app) { u.state.set(UpdateState::of(Kind::ReadyToRestart, nullptr), app); });
  received->store(400);
  // Enough time for two more ticks. The list ends with the marker for ReadyToRestart, and the 400
  // isn't copied.
  t.advance_clock(500ms);
  EXPECT_EQ(written, (std::vector<std::uint64_t>{100, 300, std::uint64_t(-1)}));
  EXPECT_EQ(state().kind, Kind::ReadyToRestart);
}

TEST_F(AppUpdateTest, ABuildOverTheCapIsNotKeptAndTheReleaseStays) {
  // The feed states a size within the cap; the server sends one byte more than the cap.
  server.route("/velpra", net::testing::TestAnswer{.generated_bytes = kMaxBuildSize + 1});
  vorl::testing::LogCapture log;
  install();
  act([](AppUpdate& u, fw::App& app) { u.check(true, app); });
  settle();
  act([](AppUpdate& u, fw::App& app) { u.install(app); });
  settle();
  // The release is taken from the state itself, so this line checks the kind and the message; the
  // lines below check that the release is there and is the right one.
  EXPECT_TRUE(update_state_eq(state(), UpdateState::failed(std::string(kDownloadUnfinished),
                                                           state().release)));
  ASSERT_TRUE(state().release);
  EXPECT_EQ(state().release->version, "0.4.0");
  // Nothing of the oversized download may reach the executable, which keeps the size of build-v1.
  EXPECT_EQ(fs::file_size(exe), minisign_file("build-v1").size());
  // The user's message is the general one, so the log is where the actual cause has to appear.
  bool warned = false;
  for (const auto& record : log.records()) {
    warned = warned || (record.level == fw::log::Level::Warn &&
                        record.message.starts_with("the update download failed error="));
  }
  EXPECT_TRUE(warned);
}

// Counts allocations of at least the build's size, 8,388,608 bytes, from the start of the
// installation. The received body is the one allowed; a copy on its way through the tasks, the
// verification or the swap would make it two.
TEST_F(AppUpdateTest, TheDownloadedBuildIsMovedIntoPlaceNeverCopied) {
  // 8 MiB of "x", as the server generates it, signed by the test key.
  constexpr std::uint64_t kSize = 8 * 1024 * 1024;
  server.route("/velpra", net::testing::TestAnswer{.generated_bytes = kSize});
  server.route("/latest.json",
               net::testing::TestAnswer{.body = testing::feed_body("0.4.0", server.base_url() + "/velpra", kSize,
                                                                   minisign_file("large-build.minisig"))});
  install();
  act([](AppUpdate& u, fw::App& app) { u.check(true, app); });
  settle();
  vorl::testing::watch_allocations_from(kSize);
  act([](AppUpdate& u, fw::App& app) { u.install(app); });
  settle();
  // Read before the assertions below, so what they allocate can't be counted.
  const std::size_t buffers = vorl::testing::watched_allocation_count();
  ASSERT_EQ(state().kind, Kind::ReadyToRestart) << state().message;
  EXPECT_EQ(fs::file_size(exe), kSize);
  EXPECT_EQ(buffers, 1u) << "the body was copied on its way to the swap";
}

// The new path lies beneath a regular file, so putting anything there fails with "Not a directory"
// whichever user runs the tests, which a folder without write permission wouldn't ensure for root.
TEST_F(AppUpdateTest, AFolderThatCannotBeWrittenFailsAfterTheDownloadAndKeepsTheRelease) {
  install();
  act([](AppUpdate& u, fw::App& app) { u.check(true, app); });
  settle();
  act([&](AppUpdate& u, fw::App& app) {
    // install() reads the path when it is called, so changing it after the check is early enough.
    u.back_end.executable = exe / "under-a-file";
    u.install(app);
  });
  settle();
  EXPECT_EQ(state().kind, Kind::Failed);
  EXPECT_EQ(state().message, "the update couldn't be put in place: Not a directory");
  EXPECT_TRUE(state().release);
  // One request for the build shows that the failure came after the download and not before it.
  std::size_t downloads = 0;
  for (const auto& r : server.requests()) downloads += r.path() == "/velpra";
  EXPECT_EQ(downloads, 1u);
  EXPECT_EQ(fs::file_size(exe), minisign_file("build-v1").size());
}

// The record names 0.3.1, the running version, so the launch shows JustUpdated at once and the
// toast at 2,000 ms. The record is gone before the toast appears, so a later launch has nothing to
// announce.
TEST_F(AppUpdateTest, TheFirstLaunchOfTheInstalledVersionShowsTheNoticeOnce) {
  set_prefs({.installed = velpra::settings::Installed{"0.3.1", "", "Notes."}});
  install();
  EXPECT_EQ(state().kind, Kind::JustUpdated);
  EXPECT_FALSE(prefs().installed);
  t.advance_clock(1900ms);
  EXPECT_TRUE(toast_titles().empty());
  t.advance_clock(100ms);
  EXPECT_EQ(toast_titles(), std::vector<std::string>{"Updated to Velpra 0.3.1"});
  // Nothing to install from JustUpdated (no builds).
  act([](AppUpdate& u, fw::App& app) { u.install(app); });
  EXPECT_EQ(state().kind, Kind::JustUpdated);
}

// Clicks the same stored action twice: with its service alive it opens the dialog, and after that
// service was replaced it does nothing.
TEST_F(AppUpdateTest, TheNoticesWhatsNewOpensTheNotesUntilTheServiceIsGone) {
  set_prefs({.installed = velpra::settings::Installed{"0.3.1", "", "Notes."}});
  install();
  t.advance_clock(2s);
  // A copy of the list, so the action stays valid for the second click whatever happens to the
  // store meanwhile.
  const auto toasts = t.update(
      [](fw::App& app) { return vorl::components::toast_store(app).get_untracked(app).toasts; });
  ASSERT_EQ(toasts.size(), 1u);
  ASSERT_EQ(toasts[0].actions.size(), 1u);
  const auto& action = toasts[0].actions[0];
  EXPECT_EQ(action.label, "What's new");
  EXPECT_EQ(toasts[0].duration, 10'000);
  ASSERT_TRUE(action.on_click);
  // The click handler takes a window, so there has to be one, though its content plays no part.
  fw::testing::TestWindow win{t, {600, 400}, [](fw::Window&, fw::App&) {
                                return fw::AnyElement(fw::div());
                              }};
  t.update([&](fw::App& app) { (*action.on_click)(win.window(), app); });
  EXPECT_TRUE(dialog());
  EXPECT_EQ(state().kind, Kind::JustUpdated);

  // A new service in its place: the old toast's action reaches nothing.
  const auto old = t.update([](fw::App& app) { return global_update(app)->downgrade(); });
  install(false, false);
  // Without this the test could pass for the wrong reason: dialog() reads the new service, so an
  // old one that was still alive and reacted to the click would go unnoticed.
  ASSERT_FALSE(old.upgrade());
  t.update([&](fw::App& app) { (*action.on_click)(win.window(), app); });
  EXPECT_FALSE(dialog());
}

// An answer the server holds until the test lets it go: the test knows the request is out and
// unanswered, then lets the answer come.
struct HeldAnswer {
  explicit HeldAnswer(net::testing::TestAnswer answer) : answer(std::move(answer)) {}
  net::testing::TestAnswer answer;
  std::mutex mutex;
  std::condition_variable changed;
  bool asked = false;
  bool released = false;

  // Runs on the server's thread; bounded, so a failed test never leaves it waiting.
  net::testing::TestAnswer hold() {
    // The mutex guards both flags, and waiting on the condition gives it up, so the test's thread
    // can still get through wait_asked() and release() while the answer is held.
    std::unique_lock lock(mutex);
    asked = true;
    changed.notify_all();
    changed.wait_for(lock, 10s, [&] { return released; });
    return answer;
  }
  bool wait_asked() {
    std::unique_lock lock(mutex);
    // Testing the flag makes the order irrelevant: a request that arrived before this call is seen
    // at once. After 10 s without one the result is false, and the test fails instead of hanging.
    return changed.wait_for(lock, 10s, [&] { return asked; });
  }
  void release() {
    std::lock_guard lock(mutex);
    released = true;
    changed.notify_all();
  }
};

// What a check or an installation finds after its service is gone goes nowhere: no state, no
// dialog, no stored time or "installed" record, and the program is left as it was.
TEST_F(AppUpdateTest, OutcomesArrivingAfterTheServiceIsGoneAreDropped) {
  install();
  const auto before = prefs();
  // Installing a second service overwrites the global. The first one must then be gone, or its
  // results would still have somewhere to go. The new one has no feed and is switched off, so it
  // can't change the state on its own.
  const auto replace = [&] {
    const auto old = t.update([](fw::App& app) { return global_update(app)->downgrade(); });
    t.update([&](fw::App& app) { install_app_update(app, false, back_end(false)); });
    ASSERT_FALSE(old.upgrade());
  };
  // The request goes out and waits at the server; once let go, its answer reaches the UI
  // thread's queue, and only then does the service go. Nothing of the app runs meanwhile.
  const auto answer_after_service_went = [&](const std::shared_ptr<HeldAnswer>& held) {
    t.run_until_parked();
    ASSERT_TRUE(held->wait_asked());
    held->release();
    ASSERT_TRUE(t.dispatcher().wait_for_post(10s)) << "the answer reaches the UI thread";
    replace();
    t.run_until_parked();
  };
  const std::string build = minisign_file("build-v2");
  // Shared with the server's route, so the held answer lives as long as either side still uses it.
  auto feed = std::make_shared<HeldAnswer>(net::testing::TestAnswer{
      .body = testing::feed_body("0.4.0", server.base_url() + "/velpra", build.size(),
                                 minisign_file("v2.minisig"))});
  server.route("/latest.json",
               [feed](const net::testing::RecordedRequest&) { return feed->hold(); });
  t.update([](fw::App& app) {
    global_update(app)->update(
        app, [](AppUpdate& u, fw::Context<AppUpdate>& cx) { u.check(true, cx.app()); });
  });
  answer_after_service_went(feed);
  // The new service is still in its initial state, and the stored preferences equal those from
  // before the check, last_check included.
  EXPECT_EQ(state().kind, Kind::Idle);
  EXPECT_FALSE(dialog());
  EXPECT_EQ(prefs(), before);

  const std::string v1 = minisign_file("build-v1");
  serve_feed("0.4.0");
  auto download = std::make_shared<HeldAnswer>(net::testing::TestAnswer{.body = build});
  server.route("/velpra",
               [download](const net::testing::RecordedRequest&) { return download->hold(); });
  // The service left by the first half has no feed, so the second half needs a working one before
  // it can download.
  t.update([&](fw::App& app) { install_app_update(app, true, back_end()); });
  act([](AppUpdate& u, fw::App& app) { u.check(true, app); });
  settle();
  ASSERT_EQ(state().kind, Kind::Available);
  t.update([](fw::App& app) {
    global_update(app)->update(
        app, [](AppUpdate& u, fw::Context<AppUpdate>& cx) { u.install(cx.app()); });
  });
  ASSERT_EQ(state().kind, Kind::Downloading);
  // The downloaded bytes are let go just before the service disappears. The file compared at the
  // end shows that they were not swapped in.
  answer_after_service_went(download);
  EXPECT_EQ(state().kind, Kind::Idle);
  EXPECT_FALSE(prefs().installed);
  std::ifstream in(exe, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), v1);
}

// The record names 0.4.0 while 0.3.1 is running, as when the new version was put in place but the
// old one was started. No notice comes even after 3 s, past the 2 s delay, and the record doesn't
// wait for a later launch.
TEST_F(AppUpdateTest, ARecordOfAnotherVersionIsOnlyCleared) {
  set_prefs({.installed = velpra::settings::Installed{"0.4.0", "", ""}});
  install();
  EXPECT_EQ(state().kind, Kind::Idle);
  EXPECT_FALSE(prefs().installed);
  t.advance_clock(3s);
  EXPECT_TRUE(toast_titles().empty());
}

// The service is enabled here, so it is the missing feed that stops both the schedule at 45 s and
// the manual check.
TEST_F(AppUpdateTest, WithoutAFeedNothingChecksOrInstalls) {
  install(true, false);
  t.advance_clock(45s);
  act([](AppUpdate& u, fw::App& app) { u.check(true, app); });
  EXPECT_EQ(state().kind, Kind::Idle);
  EXPECT_EQ(feed_requests(), 0u);
}

// Idle carries no release, so the first skip changes the state and closes the dialog but records
// nothing. The second starts from a failure with a release, which is enough for its version to be
// stored.
TEST_F(AppUpdateTest, SkippingRecordsTheVersionOnlyWhenTheStateCarriesOne) {
  install();
  act([](AppUpdate& u, fw::App& app) {
    u.dialog_open.set(true, app);
    u.skip_version(app);
  });
  EXPECT_EQ(state().kind, Kind::UpToDate);
  EXPECT_EQ(prefs().skipped, "");
  EXPECT_FALSE(dialog());
  act([](AppUpdate& u, fw::App& app) {
    u.state.set(UpdateState::failed("x", std::make_shared<const Release>(Release{"0.4.0"})), app);
    u.skip_version(app);
  });
  EXPECT_EQ(prefs().skipped, "0.4.0");
}

TEST_F(AppUpdateTest, OpeningTheDialogLeavesTheDrawerToTheSidebarEntry) {
  // The settings section's "See what's new" and the notice's action open only the dialog; the
  // sidebar entry's click closes the drawer on its own.
  install();
  // Opened beforehand, so that a dialog which also closed the drawer would show up in the last
  // line.
  t.update([](fw::App& app) { shell::sidebar_open(app).set(true, app); });
  act([](AppUpdate& u, fw::App& app) { u.open_dialog(app); });
  EXPECT_TRUE(dialog());
  EXPECT_TRUE(t.update([](fw::App& app) { return shell::sidebar_open(app).get_untracked(app); }));
}

// Runs outside the fixture, as it needs no server or executable. The first expectation comes
// before the service is installed, when the answer has to be false and not a failure.
TEST(AppUpdatePending, IsTrueExactlyWhileAnUpdateNeedsTheUser) {
  fw::TestApp t;
  const fs::path dir = fs::temp_directory_path() / ("velpra-pending-" + std::to_string(::getpid()));
  vorl::use::set_storage_folder(t.app(), dir);
  EXPECT_FALSE(t.update([](fw::App& app) { return app_update_pending(app); }));
  // With no feed and no path, the launch step starts neither a schedule nor a cleanup, and the
  // states set below stay as they are.
  AppUpdateBackEnd none;
  t.update([&](fw::App& app) { install_app_update(app, false, none); });
  const auto release = std::make_shared<const Release>(Release{"0.4.0"});
  const std::pair<Kind, bool> cases[] = {
      {Kind::Idle, false},          {Kind::Checking, false},      {Kind::UpToDate, false},
      {Kind::Available, true},      {Kind::Downloading, true},    {Kind::ReadyToRestart, true},
      {Kind::JustUpdated, false},   {Kind::Failed, false},
  };
  // The same release goes into every state, those that don't normally carry one included, so the
  // kind alone can make the difference.
  for (const auto& [kind, pending] : cases) {
    const bool got = t.update([&](fw::App& app) {
      global_update(app)->read(app).state.set(UpdateState::of(kind, release), app);
      return app_update_pending(app);
    });
    EXPECT_EQ(got, pending) << static_cast<int>(kind);
  }
  t.quit();
  fs::remove_all(dir);
}

// Pairs differ in one thing at a time, so a comparison that skipped a field would fail at a known
// index, which is printed.
TEST(UpdateStateEq, ComparesVariantsThenTheirPayloads) {
  const auto build = [](std::uint64_t size) {
    return Build{*url::parse("https://r.example/velpra"), size, "sig"};
  };
  const auto release = [&](std::string notes, std::uint64_t size) {
    return std::make_shared<const Release>(Release{"0.4.0", "d", std::move(notes), {{"linux-x64", build(size)}}});
  };
  // The cases that build release("n", 10) anew have equal fields in a different object, so they
  // pass only through the field comparison and not by the pointer.
  const auto a = release("n", 10);
  struct Case {
    UpdateState x, y;
    bool equal;
  };
  const Case cases[] = {
      {UpdateState::of(Kind::Idle), UpdateState::of(Kind::Idle), true},
      {UpdateState::of(Kind::Idle), UpdateState::of(Kind::Checking), false},
      {UpdateState::of(Kind::Available, a), UpdateState::of(Kind::Available, release("n", 10)), true},
      {UpdateState::of(Kind::Available, a), UpdateState::of(Kind::Available, release("N", 10)), false},
      {UpdateState::of(Kind::Available, a), UpdateState::of(Kind::Available, release("n", 11)), false},
      {UpdateState::downloading(a, 1, 10), UpdateState::downloading(a, 1, 10), true},
      {UpdateState::downloading(a, 1, 10), UpdateState::downloading(a, 2, 10), false},
      {UpdateState::failed("m", nullptr), UpdateState::failed("m", nullptr), true},
      {UpdateState::failed("m", nullptr), UpdateState::failed("m", a), false},
      {UpdateState::failed("m", a), UpdateState::failed("n", a), false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(update_state_eq(cases[i].x, cases[i].y), cases[i].equal) << i;
  }
}

}  // namespace
}  // namespace velpra::ui::app_update
