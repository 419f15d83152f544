#pragma once
// The executors that run tasks, and timers.
//
//  - ForegroundExecutor: the UI thread. Tasks run on later turns of the event loop, in the order in
//    which they became ready, and never in the middle of an app update.
//  - BackgroundExecutor: a thread pool (in tests: the same single-threaded scheduler as the
//    foreground). Takes tasks or plain functions.
// A task awaiting a task of another executor resumes on its own executor.
//
// Timers come from the executor clock. A timer is awaitable from a task of any executor; a timer
// whose deadline has already come (a zero duration) is ready at once, without an extra turn.
// Dropping the awaiting task cancels the timer.

#include <memory>
#include <type_traits>

#include "framework/async/task.h"
#include "framework/time/instant.h"

namespace fw {

// An awaitable that completes when the executor clock reaches its deadline.
class [[nodiscard]] Timer {
 public:
  Timer(std::shared_ptr<detail::Executor> clock, Instant deadline)
      : clock_(std::move(clock)), deadline_(deadline) {}
  Timer(Timer&& other) noexcept
      : clock_(std::move(other.clock_)),
        deadline_(other.deadline_),
        id_(std::exchange(other.id_, 0)) {}
  Timer& operator=(Timer&&) = delete;
  ~Timer();

  Instant deadline() const { return deadline_; }

  bool await_ready() const { return deadline_ <= clock_->now(); }
  void await_suspend(std::coroutine_handle<> h);
  void await_resume() const noexcept {}

 private:
  std::shared_ptr<detail::Executor> clock_;
  Instant deadline_;
  platform::TimerId id_ = 0;
};

// Runs tasks on the UI thread. Copies share the executor.
class ForegroundExecutor {
 public:
  ForegroundExecutor() = default;
  explicit ForegroundExecutor(std::shared_ptr<detail::Executor> executor)
      : executor_(std::move(executor)) {}

  // Queues the task's first run and returns its handle. A task already spawned is returned as is.
  template <class T>
  Task<T> spawn(Task<T> task) const {
    return detail::spawn_on(executor_, std::move(task));
  }

  // Spawns the task `make()` makes; `make` (with its captures) lives as long as that task.
  template <class F>
    requires TaskFactory<F>
  auto spawn(F make) const { return spawn(detail::call_owned(std::move(make))); }

  // A timer of `d` from now.
  Timer timer(Duration d) const { return Timer(executor_, saturating_add(now(), d)); }
  Instant now() const { return executor_->now(); }

  // True on the thread this executor runs tasks on.
  bool is_current_thread() const { return executor_->on_executor_thread(); }

  const std::shared_ptr<detail::Executor>& raw() const { return executor_; }

 private:
  std::shared_ptr<detail::Executor> executor_;
};

// Runs tasks and plain functions on background threads. Copies share the executor.
class BackgroundExecutor {
 public:
  BackgroundExecutor() = default;
  explicit BackgroundExecutor(std::shared_ptr<detail::Executor> executor)
      : executor_(std::move(executor)) {}

  template <class T>
  Task<T> spawn(Task<T> task) const {
    return detail::spawn_on(executor_, std::move(task));
  }

  // `make` is either a task factory (its task is spawned; `make` lives as long as it) or a plain
  // function, which runs on a pool thread and whose result the task gives. A plain function that
  // has started cannot be interrupted: cancelling discards its result.
  template <class F>
    requires std::invocable<F&>
  auto spawn(F make) const {
    if constexpr (TaskFactory<F>) {
      return spawn(detail::call_owned(std::move(make)));
    } else {
      return spawn(detail::call_plain(std::move(make)));
    }
  }

  // Lets go of `value` on a pool thread: a large list or picture takes whole milliseconds to free,
  // which the UI thread should not spend. `value` must hold nothing bound to the calling thread.
  // Once the executor takes no new tasks (quitting) the value goes here and now.
  template <class T>
  void release(T value) const {
    if (executor_->refuses_new_tasks()) return;
    spawn([held = std::move(value)]() mutable { T gone = std::move(held); }).detach();
  }

  Timer timer(Duration d) const { return Timer(executor_, saturating_add(now(), d)); }
  Instant now() const { return executor_->now(); }

  const std::shared_ptr<detail::Executor>& raw() const { return executor_; }

 private:
  std::shared_ptr<detail::Executor> executor_;
};

}  // namespace fw
