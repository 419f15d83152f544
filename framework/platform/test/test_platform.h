#pragma once
// The deterministic platform for tests. One thread runs everything: foreground and background work
// share one FIFO queue, and timers wait on a virtual executor clock that only advance_clock()
// moves. The wall clock moves with it. Posts from other threads (the I/O runtime) are accepted and
// run on the test thread.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "framework/platform/platform.h"
#include "framework/platform/timer_queue.h"

namespace fw::platform {

class TestDispatcher final : public Dispatcher {
 public:
  TestDispatcher();

  void post_foreground(Runnable work) override;
  void post_background(Runnable work) override;
  TimerId post_at(Instant deadline, Runnable work) override;
  void cancel_timer(TimerId id) override;
  // Idle work runs, one post at a time, when no other work is queued and no timer is due.
  void post_idle(Runnable work) override;
  Instant now() const override;
  WallTime wall_now() const override;
  bool is_main_thread() const override;

  // Runs queued work (and timers that are due) until nothing is left to run now.
  void run_until_parked();

  // Moves both clocks forward by `d`, firing the timers on the way in deadline order: the clock
  // stands at each timer's deadline while the work it woke runs, then moves on.
  void advance_clock(Duration d);

  // Moves the clock to the next timer's deadline and runs until parked; false when no timer waits.
  bool advance_to_next_timer();

  // Sets the wall clock; it keeps moving with the executor clock from there.
  void set_wall_clock(WallTime at);

  // Runs until `done` holds, waiting (really, with a bound) for posts from other threads when
  // parked. False when `timeout` of real time passed first.
  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);

  // Waits (really, with a bound) until work is queued, and runs none of it: a test lets another
  // thread's answer arrive before it changes what the answer will find. False when `timeout` of
  // real time passed first.
  bool wait_for_post(std::chrono::milliseconds timeout);

  // Number of timers waiting, and the earliest deadline among them.
  std::size_t pending_timers() const;
  std::optional<Instant> next_timer_deadline() const;

  // Real time spent running background work so far: benchmarks take it out of what they measure,
  // since on this platform it shares the thread with the UI's work.
  std::chrono::nanoseconds background_busy() const { return background_busy_; }

  // Drops queued work and timers without running them (the app has ended: what still waits, such
  // as a task abandoned on a timer, would otherwise keep its executor and this dispatcher alive).
  void drop_pending();

 private:
  bool run_one();
  bool fire_due_timer();
  bool run_idle();

  mutable std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<Runnable> queue_;
  std::deque<Runnable> idle_;
  TimerQueue timers_;
  Instant now_{};
  WallTime wall_origin_;
  std::thread::id main_thread_;
  std::chrono::nanoseconds background_busy_{0};  // the test thread's own
};

// The platform around a TestDispatcher: run_until() moves the virtual clock from timer to timer.
class TestPlatform final : public Platform {
 public:
  explicit TestPlatform(std::shared_ptr<TestDispatcher> dispatcher = nullptr);

  std::shared_ptr<Dispatcher> dispatcher() override { return dispatcher_; }
  const std::shared_ptr<TestDispatcher>& test_dispatcher() const { return dispatcher_; }

  void run() override;
  void stop() override { stopped_ = true; }
  bool stopped() const { return stopped_; }
  void run_until(const std::function<bool()>& done, Instant deadline) override;

 private:
  std::shared_ptr<TestDispatcher> dispatcher_;
  bool stopped_ = false;
};

}  // namespace fw::platform
