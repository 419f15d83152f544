#pragma once
// What a fetcher (or a mutation's function) is handed with each attempt: the fetch's cancellation
// context, the client's callback queue and the attempt number.
//
// `FetchContext` is shared between the UI thread and the fetcher's work on other threads: its flag
// is atomic and set once; its waiters and callbacks sit behind one mutex that is never held while
// they run. `run_on_io_for_fetch` runs network or file work on the I/O runtime so that cancelling
// the fetch cancels that work (and the Asio operation it waits on).

#include <atomic>
#include <coroutine>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "framework/app/app.h"
#include "framework/async/channel.h"
#include "framework/async/task.h"
#include "framework/io/io_runtime.h"

namespace vorl::query {

class FetchContext {
 public:
  FetchContext() = default;
  FetchContext(const FetchContext&) = delete;
  FetchContext& operator=(const FetchContext&) = delete;

  bool is_cancelled() const { return cancelled_.load(std::memory_order_acquire); }

  // Runs `callback` once when the fetch is cancelled: on the cancelling thread, or at once on this
  // thread when it is cancelled already. Any thread.
  void on_cancel(std::move_only_function<void()> callback);

  // Awaitable from any task: completes once the fetch is cancelled.
  class Cancelled;
  Cancelled cancelled();

  // Sets the flag; the first call then wakes every waiter and runs every callback, each once.
  void cancel();

 private:
  std::atomic<bool> cancelled_{false};
  std::mutex mutex_;
  std::vector<fw::detail::Waker> wakers_;
  std::vector<std::move_only_function<void()>> callbacks_;

 public:
  class Cancelled {
   public:
    explicit Cancelled(FetchContext& context) : context_(context) {}
    bool await_ready() const { return context_.is_cancelled(); }
    bool await_suspend(std::coroutine_handle<> h);
    void await_resume() const noexcept {}

   private:
    FetchContext& context_;
  };
};

// A list that fetchers and mutation functions may leave callbacks in; the client hands it to them
// and never reads it. Any thread.
class CallbackQueue {
 public:
  void push(std::move_only_function<void(fw::App&)> callback);
  std::vector<std::move_only_function<void(fw::App&)>> take();

 private:
  std::mutex mutex_;
  std::vector<std::move_only_function<void(fw::App&)>> callbacks_;
};

struct FetcherContext {
  std::shared_ptr<FetchContext> cancel;
  std::shared_ptr<CallbackQueue> callbacks;
  std::uint32_t attempt = 0;  // failed attempts so far: 0 on the first
};

// Runs `work` on the I/O runtime. When the fetch is cancelled (before or during the work) the I/O
// task is cancelled, and this gives TaskError Cancelled; an exception in the work gives Panicked.
template <class T>
fw::Task<std::expected<T, fw::TaskError>> run_on_io_for_fetch(std::shared_ptr<FetchContext> context,
                                                              fw::Task<T> work);

// ---------------------------------------------------------------------------------------------
// Implementation.

namespace detail {

template <class T>
fw::Task<void> forward_io_outcome(fw::Task<T> work,
                                  fw::OneshotSender<std::expected<T, fw::TaskError>> out) {
  auto outcome = co_await std::move(work).join();
  out.send(std::move(outcome));
}

// The I/O task's handle, dropped by whichever comes first: the cancel callback or the end.
struct IoTaskSlot {
  std::mutex mutex;
  fw::Task<void> task;
  void drop() {
    fw::Task<void> dropped;
    std::lock_guard lock(mutex);
    dropped = std::move(task);
  }
};

}  // namespace detail

template <class T>
fw::Task<std::expected<T, fw::TaskError>> run_on_io_for_fetch(std::shared_ptr<FetchContext> context,
                                                              fw::Task<T> work) {
  if (context->is_cancelled()) co_return std::unexpected(fw::TaskError{});
  auto [sender, receiver] = fw::oneshot<std::expected<T, fw::TaskError>>();
  auto slot = std::make_shared<detail::IoTaskSlot>();
  {
    auto task = fw::io::run_on_io(detail::forward_io_outcome(std::move(work), std::move(sender)));
    std::lock_guard lock(slot->mutex);
    slot->task = std::move(task);
  }
  context->on_cancel([slot] { slot->drop(); });
  auto outcome = co_await receiver;
  slot->drop();
  if (!outcome) co_return std::unexpected(fw::TaskError{});
  co_return std::move(*outcome);
}

}  // namespace vorl::query
