#pragma once
// Spawning an Asio coroutine that its caller may cancel from another thread. Asio hands a cancel
// from the caller's slot straight to the coroutine's cancellation state, on the thread that emits
// it; that state may be touched only where the coroutine runs. A cancel emitted while the
// coroutine starts a wait is then lost, and the wait lasts until it ends by itself.

#include <asio/associated_cancellation_slot.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/dispatch.hpp>
#include <asio/io_context.hpp>
#include <asio/strand.hpp>
#include <exception>
#include <memory>
#include <utility>

namespace velpra::net {

namespace detail {
// The handler with `slot` in place of its own (Asio cannot wrap a binder in another).
template <class Handler>
auto with_slot(asio::cancellation_slot slot, Handler handler) {
  return asio::bind_cancellation_slot(slot, std::move(handler));
}
template <class Target, class Slot>
auto with_slot(asio::cancellation_slot slot, asio::cancellation_slot_binder<Target, Slot> handler) {
  return asio::cancellation_slot_binder<Target, asio::cancellation_slot>(slot, std::move(handler));
}

// What a cancel from the caller's slot needs to reach the coroutine. The coroutine owns it; the
// caller's slot holds it weakly, since that slot may outlive the io_context and a strand must not
// (its last copy unlinks it from the io_context's strand service).
struct StrandLink {
  asio::strand<asio::io_context::executor_type> strand;
  std::shared_ptr<asio::cancellation_signal> forward;
};

// `work`, keeping `link` while it runs.
template <class T>
asio::awaitable<T> holding(std::shared_ptr<StrandLink> link, asio::awaitable<T> work) {
  static_cast<void>(link);
  co_return co_await std::move(work);
}

}  // namespace detail

// Spawns `work` on a strand of its own, and hands a cancel from the caller's slot to that strand
// before it reaches the coroutine; a cancel after the coroutine ended does nothing. Completes with
// (std::exception_ptr, T) as asio::co_spawn does.
template <class T, class Token>
auto spawn_on_strand(asio::io_context& io, asio::awaitable<T> work, Token&& token) {
  return asio::async_initiate<Token, void(std::exception_ptr, T)>(
      [](auto handler, asio::strand<asio::io_context::executor_type> strand,
         asio::awaitable<T> work) {
        auto slot = asio::get_associated_cancellation_slot(handler);
        if (!slot.is_connected()) {
          asio::co_spawn(strand, std::move(work), std::move(handler));
          return;
        }
        // The signal the coroutine listens on holds its cancellation state; the caller's slot
        // keeps it as well, since the spawn's last steps still see that state.
        auto forward = std::make_shared<asio::cancellation_signal>();
        auto link = std::make_shared<detail::StrandLink>(detail::StrandLink{strand, forward});
        slot.assign([weak = std::weak_ptr<detail::StrandLink>(link),
                     forward](asio::cancellation_type type) {
          auto held = weak.lock();
          if (!held) return;  // the coroutine has ended: nothing to cancel
          const auto on = held->strand;
          asio::dispatch(on, [held = std::move(held), type] { held->forward->emit(type); });
        });
        asio::co_spawn(strand, detail::holding(std::move(link), std::move(work)),
                       detail::with_slot(forward->slot(), std::move(handler)));
      },
      token, asio::make_strand(io), std::move(work));
}

}  // namespace velpra::net
