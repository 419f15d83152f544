#pragma once
// An app on the deterministic test platform: one thread runs foreground and background work from
// one FIFO queue, and time only moves when the test moves it. Several TestApps may live in one
// process, each with its own scheduler, or sharing one.

#include <chrono>
#include <functional>
#include <memory>

#include "framework/app/app.h"
#include "framework/platform/test/test_platform.h"

namespace fw {

class TestApp {
 public:
  TestApp();
  explicit TestApp(std::shared_ptr<platform::TestDispatcher> dispatcher);
  // Shuts the app down (quit hooks included) and destroys the background tasks left over.
  ~TestApp();
  TestApp(const TestApp&) = delete;
  TestApp& operator=(const TestApp&) = delete;

  App& app() { return *app_; }
  AsyncApp to_async() { return app_->to_async(); }
  platform::TestDispatcher& dispatcher() { return *platform_->test_dispatcher(); }
  const std::shared_ptr<platform::TestDispatcher>& shared_dispatcher() const {
    return platform_->test_dispatcher();
  }

  // Runs `f(App&)` inside an update.
  template <class F>
  decltype(auto) update(F&& f) {
    return app_->update(std::forward<F>(f));
  }

  // Runs every task and effect that can run now, without moving the clock.
  void run_until_parked() { dispatcher().run_until_parked(); }

  // Moves the executor clock and the wall clock by `d`, firing timers in deadline order.
  void advance_clock(Duration d) { dispatcher().advance_clock(d); }

  Instant now() const { return platform_->test_dispatcher()->now(); }
  WallTime wall_now() const { return platform_->test_dispatcher()->wall_now(); }
  void set_wall_clock(WallTime at) { platform_->test_dispatcher()->set_wall_clock(at); }

  // Waits, with a bound of real time, for work posted from other threads (the I/O runtime) until
  // `done` holds. False when the bound passed.
  bool run_until(const std::function<bool()>& done,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return dispatcher().run_until(done, timeout);
  }

  // Quits the app now: quit hooks, then the end of tasks, globals and entities.
  void quit();

  // True once App::quit() has stopped the (test) event loop.
  bool stopped() const { return platform_->stopped(); }

 private:
  std::shared_ptr<platform::TestPlatform> platform_;
  std::shared_ptr<App> app_;
};

}  // namespace fw
