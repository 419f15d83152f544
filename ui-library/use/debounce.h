#pragma once
// `Debounced<T>`: delivers a value once calls have stopped for a set time. Each call replaces the
// value waiting to be delivered and restarts the wait; only the latest value reaches the callback,
// once, after the wait. An optional maximum wait bounds how long a steady stream of calls can hold
// delivery back: the first call of a burst fixes a deadline that later calls cannot push. Delivery
// is trailing only.
//
// Copies of a handle share one debouncer. Dropping the last handle drops a pending delivery, so
// nothing is delivered after the debouncer is gone. The callback may call back into the debouncer.
// UI thread only: calls come from the UI, delivery runs on the foreground executor inside an update
// of the app, and only the timer uses the clock of the background executor.

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "framework/app/app.h"
#include "framework/diag/panic.h"
#include "ui-library/use/detail/borrow_cell.h"

namespace vorl::use {

template <class T>
class Debounced {
 public:
  using Callback = std::move_only_function<void(T, fw::App&)>;

 private:
  template <class U, class F>
  friend Debounced<U> debounce_new(fw::Duration delay, std::optional<fw::Duration> max_wait,
                                   F callback);
  template <class U>
  friend void debounce_call(const Debounced<U>& debounced, U value, fw::App& app);
  template <class U>
  friend void debounce_cancel(const Debounced<U>& debounced);

  struct State {
    std::optional<T> pending;
    fw::Duration delay{};
    std::optional<fw::Duration> max_wait;
    std::optional<fw::Instant> first_pending_at;  // set exactly while a burst is open
    fw::Task<void> task;                          // the scheduled delivery; dropping cancels it
    std::shared_ptr<Callback> callback;
  };
  using Cell = detail::BorrowCell<State>;

  explicit Debounced(std::shared_ptr<Cell> state) : state_(std::move(state)) {}

  std::shared_ptr<Cell> state_;
};

// A debouncer with `delay`, an optional `max_wait` and `callback(T, fw::App&)`. Schedules nothing.
// A `max_wait` whose deadline overflows the clock stops the program at the call that meets it.
template <class T, class F>
Debounced<T> debounce_new(fw::Duration delay, std::optional<fw::Duration> max_wait, F callback);

// Makes `value` the one to deliver and (re)starts the wait from now.
template <class T>
void debounce_call(const Debounced<T>& debounced, T value, fw::App& app);

// Drops the waiting value and the scheduled delivery; the callback is not called. Nothing happens
// on an idle debouncer.
template <class T>
void debounce_cancel(const Debounced<T>& debounced);

// ---------------------------------------------------------------------------------------------
// Implementation.

template <class T, class F>
Debounced<T> debounce_new(fw::Duration delay, std::optional<fw::Duration> max_wait, F callback) {
  typename Debounced<T>::State state;
  state.delay = delay;
  state.max_wait = max_wait;
  state.callback = std::make_shared<typename Debounced<T>::Callback>(std::move(callback));
  return Debounced<T>(std::make_shared<typename Debounced<T>::Cell>(std::move(state)));
}

template <class T>
void debounce_call(const Debounced<T>& debounced, T value, fw::App& app) {
  using State = typename Debounced<T>::State;
  const auto now = app.now();
  std::optional<T> replaced;
  fw::Duration wait;
  {
    auto state = debounced.state_->borrow();
    replaced = std::exchange(state->pending, std::move(value));
    if (!state->first_pending_at) state->first_pending_at = now;
    wait = state->delay;
    if (state->max_wait) {
      // A deadline past the clock's range is a broken invariant, never a silent "no bound".
      fw::Duration::rep sum;
      if (__builtin_add_overflow(state->first_pending_at->time_since_epoch().count(),
                                 state->max_wait->count(), &sum)) {
        fw::diag::panic("overflow when adding duration to instant");
      }
      const fw::Instant deadline{fw::Duration(sum)};
      const auto remaining = deadline > now ? deadline - now : fw::Duration::zero();
      wait = std::min(wait, remaining);
    }
  }
  // The value it replaced goes undelivered, outside the borrow.
  replaced.reset();

  std::weak_ptr<detail::BorrowCell<State>> weak = debounced.state_;
  auto task = app.spawn([weak, wait](fw::AsyncApp cx) -> fw::Task<void> {
    co_await cx.background().timer(wait);
    auto cell = weak.lock();
    if (!cell) co_return;
    static_cast<void>(cx.update([&](fw::App& app) {
      std::optional<T> settled;
      std::shared_ptr<typename Debounced<T>::Callback> callback;
      fw::Task<void> own;
      {
        auto state = cell->borrow();
        state->first_pending_at.reset();
        own = std::move(state->task);
        settled = std::exchange(state->pending, std::nullopt);
        callback = state->callback;
      }
      // This task's own handle: it finishes this run all the same.
      own = fw::Task<void>();
      if (settled) (*callback)(std::move(*settled), app);
    }));
  });
  fw::Task<void> previous;
  {
    auto state = debounced.state_->borrow();
    previous = std::exchange(state->task, std::move(task));
  }
}

template <class T>
void debounce_cancel(const Debounced<T>& debounced) {
  std::optional<T> dropped;
  fw::Task<void> task;
  {
    auto state = debounced.state_->borrow();
    dropped = std::exchange(state->pending, std::nullopt);
    state->first_pending_at.reset();
    task = std::move(state->task);
  }
}

}  // namespace vorl::use
