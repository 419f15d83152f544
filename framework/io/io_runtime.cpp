/*
 * Drives tasks and timers on one Asio context shared by detached worker threads. runtime() builds
 * the executor and starts its workers on first use; prepare then gives a task its strand, post
 * queues each run of the task there, and current_strand hands that same strand to code running
 * inside the task. Timers sit in a map under a mutex, since they can be started, cancelled and
 * completed on different threads.
 */
#include "framework/io/io_runtime.h"

#include <fmt/core.h>

#include <asio/executor_work_guard.hpp>
#include <asio/steady_timer.hpp>
#include <latch>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "framework/diag/panic.h"
#include "framework/diag/thread_name.h"
#include "framework/io/asio_bridge.h"
#include "framework/platform/thread_pool.h"

namespace fw::io {
namespace {

thread_local bool on_io_thread = false;

// Carries the time since the epoch over unchanged, so it relies on both clocks sharing an epoch.
std::chrono::steady_clock::time_point to_steady(Instant at) {
  return std::chrono::steady_clock::time_point(
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(at.time_since_epoch()));
}

class IoExecutor final : public fw::detail::Executor {
 public:
  // The guard keeps run() from returning while nothing is queued; without it the workers would end
  // at once.
  IoExecutor() : guard_(asio::make_work_guard(context_)) {}

  // Starts the workers, named before this returns; they run until the process ends.
  void start() {
    // Workers hold this local by reference, so start must not return before each has counted down.
    std::latch named(static_cast<std::ptrdiff_t>(kIoThreadCount));
    for (std::size_t i = 0; i < kIoThreadCount; ++i) {
      std::thread worker([this, &named] {
        diag::set_current_thread_name(kIoThreadName);
        on_io_thread = true;
        named.count_down();
        context_.run();
      });
      worker.detach();
    }
    named.wait();
  }

  asio::io_context& context() { return context_; }

  Instant now() const override { return platform::TimerThread::now(); }

  platform::TimerId start_timer(Instant deadline, fw::detail::Waker waker) override {
    // A timer is not thread-safe, so its expiry and its cancellation share a strand of their own.
    auto timer = std::make_shared<asio::steady_timer>(asio::make_strand(context_));
    timer->expires_at(to_steady(deadline));
    platform::TimerId id;
    {
      std::lock_guard lock(mutex_);
      id = next_timer_++;
      // Stored before the wait begins: the map entry keeps the timer alive, and a deadline already
      // past may complete on a worker at once.
      timers_.emplace(id, timer);
    }
    timer->async_wait([this, id, waker = std::move(waker)](const asio::error_code& error) {
      {
        std::lock_guard lock(mutex_);
        timers_.erase(id);
      }
      // A cancelled wait arrives with an error and wakes nobody, but its map entry is erased all
      // the same.
      if (!error) waker.wake();
    });
    return id;
  }

  void cancel_timer(platform::TimerId id) override {
    std::shared_ptr<asio::steady_timer> timer;
    {
      std::lock_guard lock(mutex_);
      auto found = timers_.find(id);
      // The timer has already completed, so there is nothing to cancel.
      if (found == timers_.end()) return;
      timer = found->second;
    }
    // The lambda shares ownership, so the timer outlives its map entry if the wait completes
    // first.
    asio::post(timer->get_executor(), [timer] { timer->cancel(); });
  }

  bool on_executor_thread() const override { return on_io_thread; }

 protected:
  void prepare(fw::detail::TaskCore& core) override {
    // Stored without its type; post and current_strand cast it back to Strand, so the three must
    // agree.
    core.executor_state = std::make_shared<Strand>(asio::make_strand(context_));
  }

  void post(std::shared_ptr<fw::detail::TaskCore> core) override {
    auto& strand = *static_cast<Strand*>(core->executor_state.get());
    // The strand keeps two runs of one task from overlapping on different workers, and the queued
    // lambda keeps the core alive until its run.
    asio::post(strand, [core = std::move(core)] { fw::detail::run_task(core); });
  }

 private:
  asio::io_context context_;
  asio::executor_work_guard<asio::io_context::executor_type> guard_;
  std::mutex mutex_;
  std::unordered_map<platform::TimerId, std::shared_ptr<asio::steady_timer>> timers_;
  platform::TimerId next_timer_ = 1;
};

struct Runtime {
  std::shared_ptr<IoExecutor> executor;
  std::shared_ptr<IoRuntime> handle;
};

Runtime& runtime() {
  // Never destroyed: the workers run until the process ends and may touch it until then.
  static Runtime& instance = *[] {
    auto built = std::make_unique<Runtime>();
    built->executor = std::make_shared<IoExecutor>();
    try {
      built->executor->start();
    } catch (const std::system_error& error) {
      diag::panic(fmt::format("the I/O runtime could not start: {}", error.what()));
    }
    built->handle = std::make_shared<IoRuntime>(built->executor);
    return built.release();
  }();
  return instance;
}

}  // namespace

std::shared_ptr<IoRuntime> io_runtime() { return runtime().handle; }

asio::io_context& io_context() { return runtime().executor->context(); }

const Strand& current_strand() {
  auto* state = fw::detail::current_executor_state();
  // Just this executor's state is known to be a Strand, so the executor is compared before the
  // cast.
  if (state == nullptr || fw::detail::current_executor() != runtime().executor.get()) {
    diag::panic("an Asio operation was awaited outside an I/O task");
  }
  return *static_cast<const Strand*>(state);
}

}  // namespace fw::io
