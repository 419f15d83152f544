/*
 * Moves each spawned task through its phases, from Scheduled to Running to Idle and at last to
 * Done. `Executor::spawn` links a core into the live list and posts it, `run_task` resumes it, and
 * a waker from `suspend_current` or a cancel posts it again. The core's mutex guards its phase,
 * flags and waiters; the executor's mutex guards the live list and its flags. Wakers are called
 * after these locks are released, because waking takes locks of its own.
 */
#include "framework/async/task.h"

#include "framework/diag/panic.h"
#include "framework/log/log.h"

namespace fw {

std::string display(const TaskError& error) {
  switch (error.kind) {
    case TaskErrorKind::Panicked:
      return "task panicked: " + error.message;
    case TaskErrorKind::Cancelled:
      return "task was cancelled";
  }
  return "task was cancelled";
}

namespace detail {
namespace {

// The task whose code runs on this thread; null outside tasks and while `run_task` or
// `finish_cancelled` destroys a frame.
thread_local TaskCore* current_core = nullptr;

// Restores the previous task on exit, so scopes nest: a frame can be destroyed from within another
// running task.
class CurrentTaskScope {
 public:
  explicit CurrentTaskScope(TaskCore* core) : previous_(std::exchange(current_core, core)) {}
  ~CurrentTaskScope() { current_core = previous_; }
  CurrentTaskScope(const CurrentTaskScope&) = delete;
  CurrentTaskScope& operator=(const CurrentTaskScope&) = delete;

 private:
  TaskCore* previous_;
};

// The frame is destroyed: wake who waits for the task to be gone unless completions still hold it.
void mark_frame_gone(TaskCore& core) {
  std::vector<Waker> watchers;
  {
    std::lock_guard lock(core.mutex);
    core.frame_gone = true;
    if (core.holds == 0) watchers = std::move(core.gone_watchers);
  }
  for (const auto& watcher : watchers) watcher.wake();
}

// A detached task has nobody to see the error, so it stops the program; a dropped handle gave up
// the result, so a warning is enough.
void report_lost_panic(const std::shared_ptr<TaskCore>& core, bool detached) {
  auto text = exception_text(core->error);
  if (detached) diag::panic("a detached task panicked: " + text);
  log::warn("fw::task", "a task panicked after its handle was dropped: {}", text);
}

}  // namespace

// Rethrows to learn the type. `error` must not be null, which `panic_message` checks first.
std::string exception_text(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "(no message)";
  }
}

void panic_task(const char* what) { diag::panic(what); }

void Waker::wake() const {
  if (!core_) return;
  {
    std::lock_guard lock(core_->mutex);
    // A waker serves one suspension. If it was made at 5 and the task has since suspended again at
    // 6, it does nothing.
    if (core_->seq != seq_) return;
    switch (core_->phase) {
      case TaskPhase::Running:
        // The frame may still be on its way to suspending, so the wake is only noted; `run_task`
        // posts the task once the resume returns.
        core_->woken_seq = seq_;
        return;
      case TaskPhase::Idle:
        // Changed under the lock, so a second wake finds Scheduled and posts nothing.
        core_->phase = TaskPhase::Scheduled;
        break;
      case TaskPhase::Scheduled:
      case TaskPhase::Done:
        return;
    }
  }
  core_->executor->schedule(core_);
}

Waker suspend_current(std::coroutine_handle<> h) {
  TaskCore* core = current_core;
  if (core == nullptr) diag::panic("a task awaited outside the executor that runs it");
  std::uint64_t seq;
  {
    std::lock_guard lock(core->mutex);
    // With a task awaited inline, `h` is the inner frame, so it can differ from `core->frame`.
    core->resume_at = h;
    seq = ++core->seq;
  }
  return Waker(core->shared_from_this(), seq);
}

bool in_task() { return current_core != nullptr; }

Executor* current_executor() {
  return current_core != nullptr ? current_core->executor.get() : nullptr;
}

void* current_executor_state() {
  return current_core != nullptr ? current_core->executor_state.get() : nullptr;
}

TaskCore::~TaskCore() {
  // Only a task that never reached an executor still has its frame here.
  if (frame) frame.destroy();
}

void TaskCore::cancel() {
  {
    std::lock_guard lock(mutex);
    if (phase == TaskPhase::Done) return;
    cancelled = true;
    // A Scheduled task's queued run will see the flag, and a Running one is checked when it
    // suspends. An Idle task has no run coming, so one is posted to destroy its frame on the
    // executor.
    if (phase != TaskPhase::Idle) return;
    phase = TaskPhase::Scheduled;
  }
  executor->schedule(shared_from_this());
}

void TaskCore::detach() {
  {
    std::lock_guard lock(mutex);
    detached = true;
    // `run_task` reads `detached` under the same lock, so a panic is reported either there or
    // here, whichever comes second.
    if (phase != TaskPhase::Done || outcome != TaskOutcome::Panicked) return;
  }
  report_lost_panic(shared_from_this(), true);
}

bool TaskCore::set_continuation(Waker waker) {
  std::lock_guard lock(mutex);
  // The task may have finished after the awaiter's ready check; false tells the awaiter to go on
  // without suspending.
  if (phase == TaskPhase::Done) return false;
  continuation = std::move(waker);
  return true;
}

bool TaskCore::is_done() {
  std::lock_guard lock(mutex);
  return phase == TaskPhase::Done;
}

bool TaskCore::watch_gone(Waker waker) {
  std::lock_guard lock(mutex);
  // False means nothing is left to wait for, and the waker will not be called.
  if (frame_gone && holds == 0) return false;
  gone_watchers.push_back(std::move(waker));
  return true;
}

bool TaskCore::is_gone() {
  std::lock_guard lock(mutex);
  return frame_gone && holds == 0;
}

TaskHold& TaskHold::operator=(TaskHold&& other) noexcept {
  if (this != &other) {
    release();
    core_ = std::move(other.core_);
  }
  return *this;
}

void TaskHold::release() {
  auto core = std::exchange(core_, {});
  if (!core) return;
  std::vector<Waker> watchers;
  {
    std::lock_guard lock(core->mutex);
    // The last release and the end of the frame can come in either order; the later one wakes the
    // watchers.
    if (--core->holds == 0 && core->frame_gone) watchers = std::move(core->gone_watchers);
  }
  for (const auto& watcher : watchers) watcher.wake();
}

TaskHold hold_current_task() {
  TaskCore* core = current_core;
  if (core == nullptr) diag::panic("a task hold was taken outside a task");
  {
    std::lock_guard lock(core->mutex);
    ++core->holds;
  }
  return TaskHold(core->shared_from_this());
}

std::string TaskCore::panic_message() {
  std::lock_guard lock(mutex);
  return error ? exception_text(error) : std::string();
}

void finish_cancelled(const std::shared_ptr<TaskCore>& core) {
  std::coroutine_handle<> frame;
  Waker continuation;
  {
    std::lock_guard lock(core->mutex);
    if (core->phase == TaskPhase::Running) diag::panic("a running task was destroyed");
    if (core->phase != TaskPhase::Done) {
      core->phase = TaskPhase::Done;
      // Tells a `join()` that no value exists; a plain await of this task panics.
      if (core->outcome == TaskOutcome::Pending) core->outcome = TaskOutcome::Cancelled;
      frame = std::exchange(core->frame, {});
      continuation = std::move(core->continuation);
    }
  }
  if (frame) {
    // Destructors in the frame run with no current task. They may drop other task handles, which
    // cancels those tasks too.
    CurrentTaskScope none(nullptr);
    frame.destroy();
  }
  mark_frame_gone(*core);
  if (core->executor) core->executor->unlink(*core);
  continuation.wake();
}

void run_task(const std::shared_ptr<TaskCore>& core) {
  std::coroutine_handle<> resume;
  {
    std::unique_lock lock(core->mutex);
    // A queued run can come late, for example after `close` has already finished the task.
    if (core->phase != TaskPhase::Scheduled) return;
    if (core->cancelled) {
      lock.unlock();
      finish_cancelled(core);
      return;
    }
    core->phase = TaskPhase::Running;
    resume = core->resume_at;
  }
  {
    CurrentTaskScope scope(core.get());
    resume.resume();
  }
  std::unique_lock lock(core->mutex);
  // Tests the outermost frame, so the end of a task awaited inline does not count. It comes before
  // the cancel check: a task that reaches its end completes even if cancelled.
  if (core->frame.done()) {
    // Must come before the frame is destroyed, since the result lives in the promise.
    core->collect_result();
    core->phase = TaskPhase::Done;
    auto frame = std::exchange(core->frame, {});
    auto continuation = std::move(core->continuation);
    bool lost_panic = core->outcome == TaskOutcome::Panicked && (core->detached || core->cancelled);
    bool detached = core->detached;
    lock.unlock();
    {
      CurrentTaskScope none(nullptr);
      frame.destroy();
    }
    mark_frame_gone(*core);
    core->executor->unlink(*core);
    if (lost_panic) report_lost_panic(core, detached);
    continuation.wake();
    return;
  }
  if (core->cancelled) {
    // `finish_cancelled` panics on a Running task, so the phase is lowered first.
    core->phase = TaskPhase::Idle;
    lock.unlock();
    finish_cancelled(core);
    return;
  }
  // A wake for this very suspension arrived before the resume returned. Without this check it
  // would be lost and the task would stay Idle.
  if (core->woken_seq == core->seq) {
    core->phase = TaskPhase::Scheduled;
    lock.unlock();
    core->executor->schedule(core);
    return;
  }
  core->phase = TaskPhase::Idle;
}

Executor::~Executor() = default;

void Executor::spawn(const std::shared_ptr<TaskCore>& core) {
  // Set before posting, because wakes and cancels reach the executor through the core.
  core->executor = shared_from_this();
  prepare(*core);
  bool closed_now;
  std::function<void()> refused;
  const bool from_outside = !on_executor_thread();
  {
    std::lock_guard lock(mutex_);
    // While refusing, tasks spawned on the executor's own thread are still accepted.
    const bool refuse = refusing_ && from_outside;
    closed_now = closed_ || refuse;
    if (refuse && !closed_) refused = refused_;
    if (!closed_now) {
      // The core refers to itself while listed, which keeps a detached task alive without a
      // handle.
      core->live_self = core;
      core->live_prev = nullptr;
      core->live_next = live_head_;
      if (live_head_ != nullptr) live_head_->live_prev = core.get();
      live_head_ = core.get();
    }
  }
  if (closed_now) {
    {
      std::lock_guard lock(core->mutex);
      core->cancelled = true;
    }
    // Finished on the calling thread, so the returned handle already counts as finished.
    finish_cancelled(core);
    if (refused) refused();
    return;
  }
  post(core);
}

void Executor::schedule(const std::shared_ptr<TaskCore>& core) {
  {
    std::lock_guard lock(mutex_);
    // A closed executor destroyed its tasks already; a late wake-up has nothing to run.
    if (closed_) return;
  }
  post(core);
}

void Executor::close() {
  {
    std::lock_guard lock(mutex_);
    // Set first, so no task can join the list while the loop empties it. No task of this executor
    // may be running now, or `finish_cancelled` panics.
    closed_ = true;
  }
  for (;;) {
    std::shared_ptr<TaskCore> core;
    {
      std::lock_guard lock(mutex_);
      if (live_head_ == nullptr) break;
      // The head is read afresh each time, since destroying one frame can change the list.
      core = live_head_->live_self;
    }
    {
      std::lock_guard lock(core->mutex);
      core->cancelled = true;
    }
    finish_cancelled(core);
    unlink(*core);
  }
}

bool Executor::closed() {
  std::lock_guard lock(mutex_);
  return closed_;
}

void Executor::begin_draining() {
  std::lock_guard lock(mutex_);
  draining_ = true;
}

bool Executor::draining() {
  std::lock_guard lock(mutex_);
  return draining_;
}

void Executor::refuse_new_tasks(std::function<void()> refused) {
  std::lock_guard lock(mutex_);
  refusing_ = true;
  refused_ = std::move(refused);
}

bool Executor::refuses_new_tasks() {
  std::lock_guard lock(mutex_);
  return refusing_;
}

void Executor::unlink(TaskCore& core) {
  // Declared outside the lock, so a last reference is dropped after unlocking. Callers need their
  // own reference to go on using the core.
  std::shared_ptr<TaskCore> keep;
  {
    std::lock_guard lock(mutex_);
    if (!core.live_self) return;
    if (core.live_prev != nullptr) {
      core.live_prev->live_next = core.live_next;
    } else {
      live_head_ = core.live_next;
    }
    if (core.live_next != nullptr) core.live_next->live_prev = core.live_prev;
    core.live_prev = nullptr;
    core.live_next = nullptr;
    keep = std::move(core.live_self);
  }
}

}  // namespace detail
}  // namespace fw
