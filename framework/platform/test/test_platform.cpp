/*
 * Runs posted work on the thread that pumps it, against a clock that moves only on request. Posts
 * land in a foreground, idle or timer queue under one mutex, and a condition variable wakes the
 * calls that really wait. run_until_parked drains the queues, and the calls that advance the clock
 * step `now_` and then drain again. Work is taken out under the lock but run after its release, so
 * it may post more. TestPlatform builds its own run_until on these pieces, jumping from timer to
 * timer.
 */
#include "framework/platform/test/test_platform.h"

#include <chrono>

namespace fw::platform {
namespace {

// Tests see a fixed, recognisable wall-clock start: 2024-01-01 00:00:00 UTC.
constexpr auto kWallOrigin = std::chrono::sys_days(std::chrono::year(2024) / 1 / 1);

}  // namespace

TestDispatcher::TestDispatcher()
    : wall_origin_(kWallOrigin), main_thread_(std::this_thread::get_id()) {}

void TestDispatcher::post_foreground(Runnable work) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
  }
  posted_.notify_all();
}

// The wrapper adds the real time the work took to `background_busy_`. That happens on the pumping
// thread while the work runs, so the sum is kept without the lock.
void TestDispatcher::post_background(Runnable work) {
  post_foreground([this, work = std::move(work)]() mutable {
    const auto began = std::chrono::steady_clock::now();
    work();
    background_busy_ += std::chrono::steady_clock::now() - began;
  });
}

void TestDispatcher::post_idle(Runnable work) {
  {
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(work));
  }
  posted_.notify_all();
}

TimerId TestDispatcher::post_at(Instant deadline, Runnable work) {
  TimerId id;
  {
    std::lock_guard lock(mutex_);
    id = timers_.add(deadline, std::move(work));
  }
  posted_.notify_all();
  return id;
}

void TestDispatcher::cancel_timer(TimerId id) {
  // Declared before the lock, so destroyed after it is released: the work's destructor may call
  // back into the dispatcher, which would deadlock on `mutex_`.
  Runnable dropped;
  std::lock_guard lock(mutex_);
  dropped = timers_.cancel(id);
}

Instant TestDispatcher::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

WallTime TestDispatcher::wall_now() const {
  std::lock_guard lock(mutex_);
  return wall_origin_ + std::chrono::duration_cast<WallTime::duration>(now_.time_since_epoch());
}

bool TestDispatcher::is_main_thread() const { return std::this_thread::get_id() == main_thread_; }

bool TestDispatcher::run_one() {
  Runnable work;
  {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) return false;
    work = std::move(queue_.front());
    queue_.pop_front();
  }
  work();
  return true;
}

bool TestDispatcher::fire_due_timer() {
  std::optional<Runnable> work;
  {
    std::lock_guard lock(mutex_);
    work = timers_.pop_due(now_);
  }
  if (!work) return false;
  (*work)();
  return true;
}

bool TestDispatcher::run_idle() {
  Runnable work;
  {
    std::lock_guard lock(mutex_);
    // The queue is checked again under this lock because another thread may have posted since
    // run_one found it empty.
    if (idle_.empty() || !queue_.empty()) return false;
    work = std::move(idle_.front());
    idle_.pop_front();
  }
  work();
  return true;
}

void TestDispatcher::run_until_parked() {
  // Each success starts again from run_one, so idle work gets a turn only after the other two
  // found nothing. Work that keeps posting itself would keep this loop from ending.
  while (run_one() || fire_due_timer() || run_idle()) {
  }
}

bool TestDispatcher::advance_to_next_timer() {
  {
    std::lock_guard lock(mutex_);
    auto next = timers_.next_deadline();
    if (!next) return false;
    // A timer added with a deadline already past must not turn the clock back.
    now_ = std::max(now_, *next);
  }
  run_until_parked();
  return true;
}

// The target is fixed before any work runs. With the clock at 0 s, timers at 3 s and 7 s and `d`
// of 5 s, the clock stops at 3 s for the first timer, then rests at 5 s with the second still
// waiting. A timer exactly at the target fires.
void TestDispatcher::advance_clock(Duration d) {
  Instant target;
  {
    std::lock_guard lock(mutex_);
    target = saturating_add(now_, d);
  }
  // Work already queued runs at the old time first, as it may add timers that fall within the
  // span.
  run_until_parked();
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      auto next = timers_.next_deadline();
      if (!next || *next > target) {
        now_ = std::max(now_, target);
        break;
      }
      now_ = std::max(now_, *next);
    }
    run_until_parked();
  }
  run_until_parked();
}

void TestDispatcher::set_wall_clock(WallTime at) {
  std::lock_guard lock(mutex_);
  // wall_now adds `now_` to the origin, so the origin is set back by that much: with `now_` at 10
  // s, setting 12:00:00 stores 11:59:50.
  wall_origin_ = at - std::chrono::duration_cast<WallTime::duration>(now_.time_since_epoch());
}

// The virtual clock stays put here, so timers still ahead do not fire. `done` is asked again only
// after a post, so another thread that makes it true must also post.
bool TestDispatcher::run_until(const std::function<bool()>& done,
                               std::chrono::milliseconds timeout) {
  auto give_up = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    run_until_parked();
    if (done()) return true;
    std::unique_lock lock(mutex_);
    bool woke =
        posted_.wait_until(lock, give_up, [&] { return !queue_.empty() || !idle_.empty(); });
    if (!woke) return false;
  }
}

bool TestDispatcher::wait_for_post(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // Idle work does not end this wait, unlike the one in run_until.
  return posted_.wait_for(lock, timeout, [&] { return !queue_.empty(); });
}

std::optional<Instant> TestDispatcher::next_timer_deadline() const {
  std::lock_guard lock(mutex_);
  return timers_.next_deadline();
}

std::size_t TestDispatcher::pending_timers() const {
  std::lock_guard lock(mutex_);
  return timers_.size();
}

TestPlatform::TestPlatform(std::shared_ptr<TestDispatcher> dispatcher)
    : dispatcher_(dispatcher ? std::move(dispatcher) : std::make_shared<TestDispatcher>()) {}

void TestPlatform::run() {
  // Cleared so that stopped() reports only a stop() made since this run began.
  stopped_ = false;
  dispatcher_->run_until_parked();
}

void TestPlatform::run_until(const std::function<bool()>& done, Instant deadline) {
  for (;;) {
    dispatcher_->run_until_parked();
    if (done()) return;
    // Only a timer can make progress now: follow the next one if it comes before the deadline,
    // otherwise the wait runs out at the deadline.
    Instant now = dispatcher_->now();
    auto next = dispatcher_->next_timer_deadline();
    if (!next || *next > deadline) {
      // The clock ends at the deadline and `done` is not asked again; a caller that needs the
      // outcome checks it itself.
      if (now < deadline) dispatcher_->advance_clock(deadline - now);
      return;
    }
    dispatcher_->advance_clock(*next - now);
  }
}

void TestDispatcher::drop_pending() {
  // Dropping work may end tasks whose frames queue more; repeat until nothing is left. The work
  // is destroyed outside the lock.
  for (;;) {
    std::deque<Runnable> queued, idle;
    std::map<std::pair<Instant, TimerId>, Runnable> timers;
    {
      std::lock_guard lock(mutex_);
      queued = std::exchange(queue_, {});
      idle = std::exchange(idle_, {});
      timers = timers_.take_all();
    }
    // Judged by what this round took out: a round that found something is followed by another,
    // since destroying it may have queued more.
    if (queued.empty() && idle.empty() && timers.empty()) return;
  }
}

}  // namespace fw::platform
