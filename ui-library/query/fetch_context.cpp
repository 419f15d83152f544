/*
 * Registration checks the flag while holding the mutex, and cancel() sets it under that same
 * mutex, so a waiter or callback is either in the lists that cancel() takes or sees the flag
 * itself. CallbackQueue is a separate locked list that take() empties.
 */
#include "ui-library/query/fetch_context.h"

namespace vorl::query {

void FetchContext::on_cancel(std::move_only_function<void()> callback) {
  {
    std::lock_guard lock(mutex_);
    if (!is_cancelled()) {
      callbacks_.push_back(std::move(callback));
      return;
    }
  }
  callback();
}

FetchContext::Cancelled FetchContext::cancelled() { return Cancelled(*this); }

bool FetchContext::Cancelled::await_suspend(std::coroutine_handle<> h) {
  auto waker = fw::detail::suspend_current(h);
  std::lock_guard lock(context_.mutex_);
  // await_ready() looked without the lock, so the cancellation may have come since; false resumes
  // the coroutine instead of storing a waker that cancel() has already passed by.
  if (context_.is_cancelled()) return false;
  context_.wakers_.push_back(std::move(waker));
  return true;
}

void FetchContext::cancel() {
  std::vector<fw::detail::Waker> wakers;
  std::vector<std::move_only_function<void()>> callbacks;
  {
    std::lock_guard lock(mutex_);
    if (cancelled_.exchange(true, std::memory_order_acq_rel)) return;
    wakers = std::move(wakers_);
    callbacks = std::move(callbacks_);
  }
  for (const auto& waker : wakers) waker.wake();
  for (auto& callback : callbacks) callback();
}

void CallbackQueue::push(std::move_only_function<void(fw::App&)> callback) {
  std::lock_guard lock(mutex_);
  callbacks_.push_back(std::move(callback));
}

std::vector<std::move_only_function<void(fw::App&)>> CallbackQueue::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(callbacks_, {});
}

}  // namespace vorl::query
