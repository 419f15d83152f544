#pragma once
// Asio inside I/O tasks. The one header of the framework that includes Asio: include it only where
// Asio objects are driven.
//
// Every task on the I/O runtime runs on a strand of its own. I/O objects a task uses are made on
// that strand (current_strand()), so their completions, the task's resumptions and the destruction
// of its frame are serialised. `await_op` awaits one Asio operation: its completion wakes the task;
// when the task is cancelled while waiting, the operation's cancellation signal is emitted on the
// strand before the frame (and the I/O objects in it) goes.

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/strand.hpp>
#include <atomic>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "framework/async/detail/task_core.h"
#include "framework/io/io_runtime.h"

namespace fw::io {

using Strand = asio::strand<asio::io_context::executor_type>;

// The runtime's io_context.
asio::io_context& io_context();

// The strand of the I/O task running on this thread. Stops the program outside an I/O task.
const Strand& current_strand();

template <class Signature>
class AsioOp;

// Awaits the Asio operation that `initiate(handler)` starts; gives the completion's argument (or a
// tuple of its arguments). Only inside an I/O task. Example:
//   asio::steady_timer timer(io::current_strand(), 5s);
//   auto ec = co_await io::await_op<void(asio::error_code)>(
//       [&](auto handler) { timer.async_wait(std::move(handler)); });
template <class Signature, class Initiate>
AsioOp<Signature> await_op(Initiate initiate) {
  return AsioOp<Signature>(std::move(initiate));
}

template <class... Args>
class AsioOp<void(Args...)> {
 public:
  using Result = std::conditional_t<sizeof...(Args) == 1,
                                    std::tuple_element_t<0, std::tuple<std::decay_t<Args>..., int>>,
                                    std::tuple<std::decay_t<Args>...>>;

  template <class Initiate>
  explicit AsioOp(Initiate initiate)
      : initiate_([initiate = std::move(initiate)](Handler handler) mutable {
          initiate(asio::bind_cancellation_slot(handler.state->signal.slot(), std::move(handler)));
        }) {}
  AsioOp(const AsioOp&) = delete;
  AsioOp& operator=(const AsioOp&) = delete;

  ~AsioOp() {
    // Only a cancelled task leaves a pending operation behind; we are on its strand here.
    if (state_ && !state_->done) state_->signal.emit(asio::cancellation_type::terminal);
  }

  bool await_ready() const noexcept { return false; }

  void await_suspend(std::coroutine_handle<> h) {
    static_cast<void>(current_strand());
    state_ = std::make_shared<State>();
    state_->hold = fw::detail::hold_current_task();
    state_->waker = fw::detail::suspend_current(h);
    initiate_(Handler{state_});
  }

  Result await_resume() { return std::move(*state_->result); }

 private:
  struct State {
    // Keeps an aborted task from counting as gone until the completion has run (io/abort.h).
    fw::detail::TaskHold hold;
    asio::cancellation_signal signal;
    std::optional<Result> result;
    // Set where the completion runs, which may be another strand than the task's.
    std::atomic<bool> done = false;
    fw::detail::Waker waker;
  };

  struct Handler {
    std::shared_ptr<State> state;
    template <class... A>
    void operator()(A&&... args) {
      state->result.emplace(std::forward<A>(args)...);
      state->done = true;
      state->waker.wake();
    }
  };

  std::move_only_function<void(Handler)> initiate_;
  std::shared_ptr<State> state_;
};

}  // namespace fw::io
