#include "framework/async/blocking_io.h"

#include "framework/async/detail/dispatcher_executor.h"
#include "framework/platform/thread_pool.h"

namespace fw {

namespace {

// A dispatcher whose "background" is the pool; its clock and timers are the steady clock's.
class BlockingIoDispatcher final : public platform::Dispatcher {
 public:
  BlockingIoDispatcher() : pool_(kBlockingIoThreads, "fw-blocking-io"), timers_("fw-io-timers") {}

  void post_foreground(platform::Runnable work) override { pool_.post(std::move(work)); }
  void post_background(platform::Runnable work) override { pool_.post(std::move(work)); }
  platform::TimerId post_at(Instant deadline, platform::Runnable work) override {
    return timers_.post_at(deadline, std::move(work));
  }
  void cancel_timer(platform::TimerId id) override { timers_.cancel(id); }
  Instant now() const override { return platform::TimerThread::now(); }
  WallTime wall_now() const override { return std::chrono::system_clock::now(); }
  bool is_main_thread() const override { return false; }

 private:
  platform::ThreadPool pool_;
  platform::TimerThread timers_;
};

}  // namespace

BackgroundExecutor blocking_io_executor() {
  // Never destroyed: a job's last reference may go on one of the pool's own threads, which cannot
  // join themselves.
  static auto* executor = new BackgroundExecutor(
      detail::make_background_executor(std::make_shared<BlockingIoDispatcher>()));
  return *executor;
}

}  // namespace fw
