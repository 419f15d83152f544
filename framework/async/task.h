#pragma once
// `Task<T>`: a C++20 coroutine that an executor runs, and the handle to it.
//
// Calling a coroutine that returns `Task<T>` makes a task that has not started. Spawning it on an
// executor (ForegroundExecutor::spawn, BackgroundExecutor::spawn, the I/O runtime) queues its first
// run; the body never runs inside the call that spawns it. Awaiting a task that was never spawned
// runs it inline, as part of the awaiting task (like a function call that may suspend).
//
// The handle of a spawned task owns it:
//  - dropping the handle cancels the task: a task that has not started never runs; a suspended task
//    is never resumed and its frame is destroyed on its executor's thread; a task that is running
//    (even one that drops its own handle) goes on until its next suspension and is destroyed there,
//    or completes; its result is then discarded;
//  - `detach()` lets the task run to its end with no owner;
//  - awaiting the handle gives the task's value, resuming the awaiting task on its own executor.
// A task's frame owns the handles it holds, so cancelling a task cancels the tasks it was awaiting.
//
// An exception that escapes a task's body ends the task as "panicked". Awaiting such a task
// rethrows the exception in the awaiting task; `join()` gives it as a `TaskError` instead ("did not
// complete"). A detached task that panics stops the program.

#include <concepts>
#include <coroutine>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "framework/async/detail/task_core.h"

namespace fw {

enum class TaskErrorKind { Panicked, Cancelled };

// Why a task gave no value.
struct TaskError {
  TaskErrorKind kind = TaskErrorKind::Cancelled;
  std::string message;  // the exception's text, for Panicked
};

// "task panicked: MESSAGE" or "task was cancelled".
std::string display(const TaskError& error);

template <class T = void>
class Task;

namespace detail {
template <class T>
class TaskPromise;
template <class T>
class Core;
template <class T, bool Owned, bool Join>
class TaskAwaiter;
template <class T>
Task<T> spawn_on(const std::shared_ptr<Executor>& executor, Task<T> task);
std::string exception_text(const std::exception_ptr& error);
}  // namespace detail

template <class T>
class [[nodiscard]] Task {
 public:
  using promise_type = detail::TaskPromise<T>;
  using value_type = T;

  // An empty handle.
  Task() = default;
  Task(Task&& other) noexcept
      : lazy_(std::exchange(other.lazy_, {})), core_(std::move(other.core_)) {}
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      reset();
      lazy_ = std::exchange(other.lazy_, {});
      core_ = std::move(other.core_);
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { reset(); }

  // A task that has already finished with `value`.
  template <class U>
    requires(!std::is_void_v<T> && std::convertible_to<U, T>)
  static Task ready(U&& value);
  static Task ready()
    requires std::is_void_v<T>;

  // True unless the handle is empty (default-made, moved from, detached).
  bool valid() const { return lazy_ || core_; }
  explicit operator bool() const { return valid(); }

  // True when the task has finished, with a value or without.
  bool is_finished() const { return core_ && core_->is_done(); }

  // Lets a spawned task run to its end with no owner; the handle becomes empty.
  void detach();

  // The value of a finished task, taken out of it. Stops the program when the task has not finished
  // with a value (meant for tests and for tasks known to be ready).
  T get();

  // The spawned task's core, shared (empty for a handle that was never spawned); lets the I/O
  // runtime's abort wait for the task to be gone (io/abort.h).
  std::shared_ptr<detail::TaskCore> shared_core() const { return core_; }

  // Awaitable giving `std::expected<T, TaskError>` instead of rethrowing.
  detail::TaskAwaiter<T, false, true> join() & {
    return detail::TaskAwaiter<T, false, true>(*this);
  }
  detail::TaskAwaiter<T, true, true> join() && {
    return detail::TaskAwaiter<T, true, true>(std::move(*this));
  }

  detail::TaskAwaiter<T, false, false> operator co_await() & {
    return detail::TaskAwaiter<T, false, false>(*this);
  }
  detail::TaskAwaiter<T, true, false> operator co_await() && {
    return detail::TaskAwaiter<T, true, false>(std::move(*this));
  }

 private:
  friend class detail::TaskPromise<T>;
  template <class, bool, bool>
  friend class detail::TaskAwaiter;
  friend Task<T> detail::spawn_on<T>(const std::shared_ptr<detail::Executor>&, Task<T>);

  explicit Task(std::coroutine_handle<promise_type> lazy) : lazy_(lazy) {}
  explicit Task(std::shared_ptr<detail::Core<T>> core) : core_(std::move(core)) {}

  void reset() {
    if (lazy_) std::exchange(lazy_, {}).destroy();
    if (core_) std::exchange(core_, {})->cancel();
  }

  std::coroutine_handle<promise_type> lazy_;  // not spawned: owns the frame
  std::shared_ptr<detail::Core<T>> core_;     // spawned or ready
};

template <class T>
struct is_task : std::false_type {};
template <class T>
struct is_task<Task<T>> : std::true_type {};
template <class T>
inline constexpr bool is_task_v = is_task<std::remove_cvref_t<T>>::value;

// A callable that makes a task when called with `Args`.
template <class F, class... Args>
concept TaskFactory = std::invocable<F&, Args...> && is_task_v<std::invoke_result_t<F&, Args...>>;

// ---------------------------------------------------------------------------------------------
// Implementation.

namespace detail {

class PromiseBase {
 public:
  std::suspend_always initial_suspend() noexcept { return {}; }

  struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
      auto next = h.promise().continuation;
      if (next) return next;
      return std::noop_coroutine();
    }
    void await_resume() noexcept {}
  };
  FinalAwaiter final_suspend() noexcept { return {}; }
  void unhandled_exception() noexcept { error = std::current_exception(); }

  std::coroutine_handle<> continuation;  // set when awaited inline by another coroutine
  std::exception_ptr error;
};

template <class T>
class TaskPromise : public PromiseBase {
 public:
  Task<T> get_return_object() {
    return Task<T>(std::coroutine_handle<TaskPromise>::from_promise(*this));
  }
  template <class U = T>
  void return_value(U&& v) {
    value.emplace(std::forward<U>(v));
  }
  std::optional<T> value;
};

template <>
class TaskPromise<void> : public PromiseBase {
 public:
  Task<void> get_return_object();
  void return_void() { value.emplace(); }
  std::optional<std::monostate> value;
};

inline Task<void> TaskPromise<void>::get_return_object() {
  return Task<void>(std::coroutine_handle<TaskPromise>::from_promise(*this));
}

template <class T>
class Core final : public TaskCore {
 public:
  Core() = default;
  explicit Core(std::coroutine_handle<TaskPromise<T>> h) : handle(h) {
    frame = h;
    resume_at = h;
  }

  void collect_result() override {
    auto& promise = handle.promise();
    if (promise.error) {
      error = promise.error;
      outcome = TaskOutcome::Panicked;
    } else {
      value = std::move(promise.value);
      outcome = TaskOutcome::Value;
    }
  }

  // Takes the value of a finished task; Panicked rethrows unless `join`.
  std::expected<StoredT<T>, TaskError> take(bool rethrow);

  std::coroutine_handle<TaskPromise<T>> handle;
  std::optional<StoredT<T>> value;
};

[[noreturn]] void panic_task(const char* what);

template <class T>
std::expected<StoredT<T>, TaskError> Core<T>::take(bool rethrow) {
  std::unique_lock lock(mutex);
  if (phase != TaskPhase::Done) panic_task("the value of a task was taken before it finished");
  switch (outcome) {
    case TaskOutcome::Value: {
      if (!value) panic_task("the value of a task was taken twice");
      auto v = std::move(*value);
      value.reset();
      return v;
    }
    case TaskOutcome::Panicked: {
      auto e = error;
      lock.unlock();
      if (rethrow) std::rethrow_exception(e);
      return std::unexpected(TaskError{TaskErrorKind::Panicked, exception_text(e)});
    }
    case TaskOutcome::Cancelled:
    case TaskOutcome::Pending:
      break;
  }
  lock.unlock();
  if (rethrow) panic_task("an awaited task was cancelled");
  return std::unexpected(TaskError{TaskErrorKind::Cancelled, {}});
}

template <class T, bool Owned, bool Join>
class TaskAwaiter {
 public:
  using TaskRef = std::conditional_t<Owned, Task<T>, Task<T>&>;
  using Result = std::conditional_t<Join, std::expected<T, TaskError>, T>;

  explicit TaskAwaiter(TaskRef task) : task_(static_cast<TaskRef&&>(task)) {}

  bool await_ready() {
    if (task_.lazy_) return false;
    if (!task_.core_) panic_task("an empty task was awaited");
    return task_.core_->is_done();
  }

  std::coroutine_handle<> await_suspend(std::coroutine_handle<> h) {
    if (task_.lazy_) {
      task_.lazy_.promise().continuation = h;
      return task_.lazy_;
    }
    Waker waker = suspend_current(h);
    if (!task_.core_->set_continuation(std::move(waker))) return h;
    return std::noop_coroutine();
  }

  Result await_resume() {
    if (task_.lazy_) return take_inline();
    auto taken = task_.core_->take(!Join);
    if constexpr (Join) {
      if (!taken) return std::unexpected(std::move(taken.error()));
    }
    if constexpr (std::is_void_v<T>) {
      return Result();
    } else {
      return Result(std::move(*taken));
    }
  }

 private:
  // Takes the finished frame out of the task (it is awaited once) and gives its outcome.
  Result take_inline() {
    auto frame = std::exchange(task_.lazy_, {});
    struct Destroy {
      std::coroutine_handle<TaskPromise<T>> frame;
      ~Destroy() { frame.destroy(); }
    } destroy{frame};
    auto& promise = frame.promise();
    if (promise.error) {
      if constexpr (Join) {
        return std::unexpected(TaskError{TaskErrorKind::Panicked, exception_text(promise.error)});
      } else {
        std::rethrow_exception(promise.error);
      }
    }
    if constexpr (std::is_void_v<T>) {
      return Result();
    } else {
      return Result(std::move(*promise.value));
    }
  }

  TaskRef task_;
};

template <class T>
Task<T> spawn_on(const std::shared_ptr<Executor>& executor, Task<T> task) {
  if (!task.lazy_) return task;
  auto core = std::make_shared<Core<T>>(std::exchange(task.lazy_, {}));
  executor->spawn(core);
  return Task<T>(std::move(core));
}

// g++ 12 gives a coroutine's frame type a linkage of its own, whatever the linkage of the types
// it holds (GCC bug 101118), and warns outside the main file (so in every file of a unity batch)
// when a frame holds a lambda or a type of an anonymous namespace; no frame is named across files.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
// Keeps a callable alive as long as the task it made, which may refer to its captures.
template <class F, class... Args>
  requires TaskFactory<F, Args...> &&
           (!std::is_void_v<typename std::invoke_result_t<F&, Args...>::value_type>)
std::invoke_result_t<F&, Args...> call_owned(F f, Args... args) {
  co_return co_await std::invoke(f, std::move(args)...);
}

template <class F, class... Args>
  requires TaskFactory<F, Args...> &&
           std::is_void_v<typename std::invoke_result_t<F&, Args...>::value_type>
Task<void> call_owned(F f, Args... args) {
  co_await std::invoke(f, std::move(args)...);
}

// Runs a plain function as a task.
template <class F>
  requires(!std::is_void_v<std::invoke_result_t<F&>>)
Task<std::invoke_result_t<F&>> call_plain(F f) {
  co_return f();
}

template <class F>
  requires std::is_void_v<std::invoke_result_t<F&>>
Task<void> call_plain(F f) {
  f();
  co_return;
}

}  // namespace detail
#pragma GCC diagnostic pop

template <class T>
template <class U>
  requires(!std::is_void_v<T> && std::convertible_to<U, T>)
Task<T> Task<T>::ready(U&& value) {
  auto core = std::make_shared<detail::Core<T>>();
  core->phase = detail::TaskPhase::Done;
  core->outcome = detail::TaskOutcome::Value;
  core->frame_gone = true;
  core->value.emplace(std::forward<U>(value));
  return Task(std::move(core));
}

template <class T>
Task<T> Task<T>::ready()
  requires std::is_void_v<T>
{
  auto core = std::make_shared<detail::Core<T>>();
  core->phase = detail::TaskPhase::Done;
  core->outcome = detail::TaskOutcome::Value;
  core->frame_gone = true;
  core->value.emplace();
  return Task(std::move(core));
}

template <class T>
void Task<T>::detach() {
  if (lazy_) detail::panic_task("a task was detached before it was spawned");
  if (core_) std::exchange(core_, {})->detach();
}

template <class T>
T Task<T>::get() {
  if (!core_) detail::panic_task("the value of a task that was never spawned was taken");
  auto taken = core_->take(false);
  if (!taken) detail::panic_task("the value of a task that did not complete was taken");
  if constexpr (!std::is_void_v<T>) return std::move(*taken);
}

}  // namespace fw
