/*
 * Drives the Qt platform with real threads and a real event loop, checking where work runs, in
 * what order idle work is taken, and how an application ends. Each test gets its platform from one
 * helper and runs the loop on the test's own thread, which therefore counts as the UI thread.
 * Results come back through locals captured by reference, so a test waits for its work to finish
 * before it reads them or returns.
 */
#include "framework/platform/qt/qt_platform.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "framework/app/app.h"
#include "framework/app/application.h"
#include "framework/diag/thread_name.h"

namespace fw::platform {
namespace {

using namespace std::chrono_literals;

std::shared_ptr<Platform> offscreen_platform() {
  // Qt reads this variable when the QGuiApplication is constructed, so it has to be set before the
  // platform is made; no display is needed then.
  qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
  return make_qt_platform();
}

TEST(QtPlatform, ForegroundRunsOnTheUiThreadAndBackgroundOnThePool) {
  auto platform = offscreen_platform();
  auto app = App::create(platform);
  auto ui = std::this_thread::get_id();
  // A default-constructed id equals that of no running thread, so it marks a step that has not run
  // yet.
  std::thread::id body, background, resumed, after_timer;
  std::string background_name;
  auto task = app->foreground().spawn([&]() -> Task<void> {
    body = std::this_thread::get_id();
    auto bg = app->background();
    background = co_await bg.spawn([&] {
      background_name = diag::current_thread_name();
      return std::this_thread::get_id();
    });
    resumed = std::this_thread::get_id();
    co_await bg.timer(1ms);
    after_timer = std::this_thread::get_id();
  });
  EXPECT_EQ(body, std::thread::id());  // never inside spawn
  platform->run_until([&] { return task.is_finished(); }, app->now() + 10s);
  ASSERT_TRUE(task.is_finished());
  EXPECT_EQ(body, ui);
  EXPECT_NE(background, ui);
  // rfind from position 0 tests for a prefix: "background-1" gives 0, a name with it further along
  // gives npos.
  EXPECT_EQ(background_name.rfind("background-", 0), 0u);
  EXPECT_EQ(resumed, ui);
  EXPECT_EQ(after_timer, ui);
  app->shutdown();
}

// Idle work waits for the loop to have nothing else: posts made before and after it go first, and
// one from another thread wakes a waiting loop.
TEST(QtPlatform, IdleWorkRunsOnceTheLoopHasNothingElseToDo) {
  auto platform = offscreen_platform();
  auto dispatcher = platform->dispatcher();
  std::vector<std::string> log;
  dispatcher->post_idle([&] {
    log.push_back("idle");
    dispatcher->post_foreground([&] { log.push_back("posted by idle"); });
  });
  dispatcher->post_idle([&] { log.push_back("idle again"); });
  dispatcher->post_foreground([&] { log.push_back("foreground"); });
  platform->run_until([&] { return log.size() == 4; }, dispatcher->now() + 10s);
  // The foreground post goes first though it was made last, and the one made by the first idle
  // callback overtakes the second, already queued.
  EXPECT_EQ(log, (std::vector<std::string>{"foreground", "idle", "posted by idle", "idle again"}));
  std::atomic<bool> ran = false;
  std::thread other([&] { dispatcher->post_idle([&] { ran = true; }); });
  other.join();
  platform->run_until([&] { return ran.load(); }, dispatcher->now() + 10s);
  EXPECT_TRUE(ran);
}

TEST(QtPlatform, RunApplicationRunsUntilQuitAndAwaitsTheQuitHooks) {
  // Atomic because the hook's work increments it on a pool thread.
  std::atomic<int> hooks_done = 0;
  bool launched_in_update = false;
  int status = run_application(offscreen_platform(), [&](App& app) {
    launched_in_update = true;
    app.on_app_quit([&](App& app) { return app.background().spawn([&] { ++hooks_done; }); })
        .detach();
    // The lambda captures nothing and takes its context by value, so the coroutine frame holds all
    // it needs after the closure is gone.
    app.spawn([](AsyncApp cx) -> Task<void> {
         co_await cx.background().spawn([] {});
         static_cast<void>(cx.update([](App& app) { app.quit(); }));
       })
        .detach();
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(launched_in_update);
  EXPECT_EQ(hooks_done.load(), 1);
}

}  // namespace
}  // namespace fw::platform
