#pragma once
// Internals of tasks and executors. A spawned task is a `TaskCore` (shared by its handle, the
// executor's queue and every waker) that owns the coroutine frame. Only the executor's thread
// resumes or destroys the frame; every other party only changes the core's state under its lock.

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "framework/platform/platform.h"
#include "framework/time/instant.h"

namespace fw::detail {

class TaskCore;
class Executor;

// Wakes one suspension of one task: the task is queued on its executor, unless it was woken or
// cancelled already or has moved past that suspension. Any thread.
class Waker {
 public:
  Waker() = default;
  Waker(std::shared_ptr<TaskCore> core, std::uint64_t seq) : core_(std::move(core)), seq_(seq) {}
  void wake() const;
  explicit operator bool() const { return core_ != nullptr; }

 private:
  std::shared_ptr<TaskCore> core_;
  std::uint64_t seq_ = 0;
};

// Called from an awaiter's await_suspend: records `h` as the point to resume and returns the waker
// of this suspension. Panics outside a task.
Waker suspend_current(std::coroutine_handle<> h);

// True while a task is running on this thread.
bool in_task();

// The executor of the task running on this thread, or null.
Executor* current_executor();

// The executor-specific state of the running task (the I/O runtime keeps its strand there).
void* current_executor_state();

enum class TaskPhase : std::uint8_t { Scheduled, Running, Idle, Done };
enum class TaskOutcome : std::uint8_t { Pending, Value, Panicked, Cancelled };

class TaskCore : public std::enable_shared_from_this<TaskCore> {
 public:
  TaskCore() = default;
  TaskCore(const TaskCore&) = delete;
  TaskCore& operator=(const TaskCore&) = delete;
  virtual ~TaskCore();

  // The handle is gone without detach(): the task stops at its next suspension (at once when idle
  // or not started). Any thread.
  void cancel();
  // The handle is gone with detach(): the task runs to its end with no owner.
  void detach();
  // Registers the waker to call at completion; false when the task has completed already.
  bool set_continuation(Waker waker);
  bool is_done();
  // The panic text of a task that ended by an exception.
  std::string panic_message();
  // Registers a waker for the moment the task is gone: its frame destroyed and every completion
  // held on it (TaskHold) run. False when that moment has passed. Any thread.
  bool watch_gone(Waker waker);
  bool is_gone();

  std::mutex mutex;
  TaskPhase phase = TaskPhase::Scheduled;
  TaskOutcome outcome = TaskOutcome::Pending;
  bool cancelled = false;
  bool detached = false;
  std::uint64_t seq = 0;
  std::uint64_t woken_seq = ~std::uint64_t{0};
  std::coroutine_handle<> frame;      // the root frame, owned until destroyed
  std::coroutine_handle<> resume_at;  // the innermost suspended coroutine
  Waker continuation;
  std::exception_ptr error;
  std::shared_ptr<Executor> executor;
  std::shared_ptr<void> executor_state;
  // Completions that still refer to the task (TaskHold), and who waits for the task to be gone.
  std::uint32_t holds = 0;
  bool frame_gone = false;
  std::vector<Waker> gone_watchers;

  // Membership in the executor's list of live tasks; `live_self` keeps the core alive meanwhile.
  TaskCore* live_prev = nullptr;
  TaskCore* live_next = nullptr;
  std::shared_ptr<TaskCore> live_self;

  // Moves the finished frame's result (value or exception) into the core. Executor thread.
  virtual void collect_result() = 0;
};

// Resumes a scheduled task, or destroys it when cancelled. The executor's thread.
void run_task(const std::shared_ptr<TaskCore>& core);

// Where tasks run. Keeps the live tasks so that closing it destroys every frame on its own thread.
class Executor : public std::enable_shared_from_this<Executor> {
 public:
  Executor() = default;
  Executor(const Executor&) = delete;
  Executor& operator=(const Executor&) = delete;
  virtual ~Executor();

  // Adopts a new task and queues its first run.
  void spawn(const std::shared_ptr<TaskCore>& core);
  // Queues a run of the task; on a closed executor the task is destroyed at once.
  void schedule(const std::shared_ptr<TaskCore>& core);
  // Destroys every live task; later spawns are destroyed at once. The executor's thread.
  void close();
  bool closed();
  // Quitting waits for the runs under way: from here the end of the last one wakes the UI loop.
  // Any thread.
  void begin_draining();
  bool draining();
  // Takes no new task from another thread for the rest of the run, as quitting asks: such a
  // spawn is destroyed at once, as on a closed executor, and `refused` is called on the
  // spawning thread. A spawn from the executor's own threads still goes, since a run under way
  // may await it. Any thread.
  void refuse_new_tasks(std::function<void()> refused);
  bool refuses_new_tasks();
  // A task finished: forget it.
  void unlink(TaskCore& core);

  // The runs queued or running, where the executor counts them (a dispatcher's executors do);
  // 0 elsewhere. Any thread.
  virtual std::size_t runs_in_flight() const { return 0; }

  virtual Instant now() const = 0;
  virtual platform::TimerId start_timer(Instant deadline, Waker waker) = 0;
  virtual void cancel_timer(platform::TimerId id) = 0;
  // True on a thread this executor runs tasks on.
  virtual bool on_executor_thread() const = 0;

  // Called after a foreground task's turn (the app flushes effects queued outside an update).
  virtual void after_run() {}

 protected:
  virtual void prepare(TaskCore& core) { static_cast<void>(core); }
  // Hands the run of `core` to the executor's threads.
  virtual void post(std::shared_ptr<TaskCore> core) = 0;

 private:
  std::mutex mutex_;
  bool closed_ = false;
  bool draining_ = false;
  bool refusing_ = false;
  std::function<void()> refused_;  // under mutex_, called outside it
  TaskCore* live_head_ = nullptr;
};

// Destroys a cancelled or orphaned task's frame and wakes its awaiter. Not under the core's lock.
void finish_cancelled(const std::shared_ptr<TaskCore>& core);

// Keeps the running task from counting as gone until this is dropped: an operation whose
// completion may still run after the frame is destroyed holds one until that completion is over.
class TaskHold {
 public:
  TaskHold() = default;
  TaskHold(TaskHold&& other) noexcept : core_(std::move(other.core_)) {}
  TaskHold& operator=(TaskHold&& other) noexcept;
  TaskHold(const TaskHold&) = delete;
  TaskHold& operator=(const TaskHold&) = delete;
  ~TaskHold() { release(); }
  void release();

 private:
  friend TaskHold hold_current_task();
  explicit TaskHold(std::shared_ptr<TaskCore> core) : core_(std::move(core)) {}
  std::shared_ptr<TaskCore> core_;
};

// A hold on the task running on this thread. Panics outside a task.
TaskHold hold_current_task();

template <class T>
struct Stored {
  using type = T;
};
template <>
struct Stored<void> {
  using type = std::monostate;
};
template <class T>
using StoredT = typename Stored<T>::type;

}  // namespace fw::detail
