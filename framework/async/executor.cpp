#include "framework/async/executor.h"

#include "framework/async/detail/dispatcher_executor.h"

namespace fw {

Timer::~Timer() {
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

  bool on_executor_thread() const override { return foreground_ == dispatcher_->is_main_thread(); }

  void after_run() override {
    if (after_run_) after_run_();
  }

 protected:
  void post(std::shared_ptr<TaskCore> core) override {
    auto run = [core = std::move(core)] {
      run_task(core);
      core->executor->after_run();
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
};

}  // namespace

std::shared_ptr<Executor> make_foreground_executor(std::shared_ptr<platform::Dispatcher> dispatcher,
                                                   std::function<void()> after_run) {
  return std::make_shared<DispatcherExecutor>(std::move(dispatcher), true, std::move(after_run));
}

std::shared_ptr<Executor> make_background_executor(
    std::shared_ptr<platform::Dispatcher> dispatcher) {
  return std::make_shared<DispatcherExecutor>(std::move(dispatcher), false, nullptr);
}

}  // namespace detail
}  // namespace fw
