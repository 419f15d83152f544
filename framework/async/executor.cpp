/*
 * Runs tasks as closures posted to a platform dispatcher, and wakes tasks when their timers fire.
 * One class serves as UI or background executor, chosen by a flag at construction. An awaited
 * timer hands its task's waker to the dispatcher; firing it leads back through `schedule` to
 * `post`, which queues another run.
 */
#include "framework/async/executor.h"

#include <atomic>
#include <cstddef>

#include "framework/async/detail/dispatcher_executor.h"

namespace fw {

Timer::~Timer() {
  // The id is 0 when the timer never suspended a task or was moved from; a moved-from timer has no
  // `clock_` to call.
  if (id_ != 0) clock_->cancel_timer(id_);
}

void Timer::await_suspend(std::coroutine_handle<> h) {
  auto waker = detail::suspend_current(h);
  id_ = clock_->start_timer(deadline_, std::move(waker));
}

namespace detail {
namespace {

class DispatcherExecutor final : public Executor {
 public:
  DispatcherExecutor(std::shared_ptr<platform::Dispatcher> dispatcher, bool foreground,
                     std::function<void()> after_run)
      : dispatcher_(std::move(dispatcher)),
        foreground_(foreground),
        after_run_(std::move(after_run)) {}

  Instant now() const override { return dispatcher_->now(); }

  platform::TimerId start_timer(Instant deadline, Waker waker) override {
    return dispatcher_->post_at(deadline, [waker = std::move(waker)] { waker.wake(); });
  }

  void cancel_timer(platform::TimerId id) override { dispatcher_->cancel_timer(id); }

  // For the background executor, every thread but the main one counts as its own.
  bool on_executor_thread() const override { return foreground_ == dispatcher_->is_main_thread(); }

  void after_run() override {
    if (after_run_) after_run_();
  }

  std::size_t runs_in_flight() const override { return in_flight_.load(); }

 protected:
  void post(std::shared_ptr<TaskCore> core) override {
    // Counted before posting, so runs still queued are included.
    in_flight_.fetch_add(1);
    auto run = [self = std::static_pointer_cast<DispatcherExecutor>(shared_from_this()),
                core = std::move(core)] {
      run_task(core);
      // The hook comes before the count drops, so a count of zero means the hooks have ended too.
      self->after_run();
      // The UI loop may be waiting for the last run to end before it lets the app go.
      if (self->in_flight_.fetch_sub(1) == 1 && self->draining())
        self->dispatcher_->post_foreground([] {});
    };
    if (foreground_) {
      dispatcher_->post_foreground(std::move(run));
    } else {
      dispatcher_->post_background(std::move(run));
    }
  }

 private:
  std::shared_ptr<platform::Dispatcher> dispatcher_;
  bool foreground_;
  std::function<void()> after_run_;
  std::atomic<std::size_t> in_flight_ = 0;  // posted runs that have not ended
};

}  // namespace

std::shared_ptr<Executor> make_foreground_executor(std::shared_ptr<platform::Dispatcher> dispatcher,
                                                   std::function<void()> after_run) {
  return std::make_shared<DispatcherExecutor>(std::move(dispatcher), true, std::move(after_run));
}

std::shared_ptr<Executor> make_background_executor(
    std::shared_ptr<platform::Dispatcher> dispatcher) {
  // The null function becomes an empty `after_run_`, which `after_run` skips.
  return std::make_shared<DispatcherExecutor>(std::move(dispatcher), false, nullptr);
}

}  // namespace detail
}  // namespace fw
