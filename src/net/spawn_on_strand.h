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
}  // namespace detail

// Spawns `work` on a strand of its own, and hands a cancel from the caller's slot to that strand
// before it reaches the coroutine. Completes with (std::exception_ptr, T) as asio::co_spawn does.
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
        // Held by the caller's slot, which outlives the operation as any slot must.
        auto forward = std::make_shared<asio::cancellation_signal>();
        slot.assign([strand, forward](asio::cancellation_type type) {
          asio::dispatch(strand, [forward, type] { forward->emit(type); });
        });
        asio::co_spawn(strand, std::move(work),
                       detail::with_slot(forward->slot(), std::move(handler)));
      },
      token, asio::make_strand(io), std::move(work));
}

}  // namespace velpra::net
