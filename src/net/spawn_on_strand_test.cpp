/*
 * Emits a cancel from the test's thread while a coroutine on another thread is still starting an
 * hour-long timer wait, and expects the wait to end soon with operation_aborted.
 */
#include "src/net/spawn_on_strand.h"

#include <gtest/gtest.h>

#include <asio/error.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <atomic>
#include <chrono>
#include <future>
#include <system_error>
#include <thread>
#include <vector>

namespace velpra::net {
namespace {

using namespace std::chrono_literals;

// Waits an hour on a timer, taking its time to attach the wait: `attaching` is set when the
// coroutine is past its cancellation check and has not yet put the wait in its slot.
asio::awaitable<int> wait_attached_slowly(std::atomic<bool>& attaching) {
  asio::steady_timer timer(co_await asio::this_coro::executor, 1h);
  auto wait = asio::async_initiate<const asio::use_awaitable_t<>&, void(std::error_code)>(
      [&](auto handler) {
        attaching = true;
        // The sleep keeps the strand busy, so a cancel handed to the strand runs only after the
        // wait is attached.
        std::this_thread::sleep_for(200ms);
        timer.async_wait(std::move(handler));
      },
      asio::use_awaitable);
  co_await std::move(wait);
  co_return 1;
}

TEST(SpawnOnStrand, CancelFromAnotherThreadWhileTheCoroutineAttachesAWaitEndsThatWait) {
  std::atomic<bool> attaching = false;
  // Declared before the io_context and so destroyed after it: the slot outlives the strand's
  // service.
  asio::cancellation_signal cancel;
  std::promise<std::exception_ptr> completed;
  asio::io_context io;
  // Keeps run() from returning in threads that start before anything is spawned.
  auto guard = asio::make_work_guard(io);
  std::vector<std::jthread> threads;
  for (int i = 0; i < 3; ++i) threads.emplace_back([&] { io.run(); });
  spawn_on_strand(io, wait_attached_slowly(attaching),
                  asio::bind_cancellation_slot(
                      cancel.slot(), [&](std::exception_ptr e, int) { completed.set_value(e); }));
  while (!attaching) std::this_thread::yield();
  cancel.emit(asio::cancellation_type::terminal);

  auto outcome = completed.get_future();
  const bool ended = outcome.wait_for(10s) == std::future_status::ready;
  // Stopped and joined before the assertion: a failed ASSERT returns at once, and the joining
  // threads would then wait on a run() that the guard keeps going.
  io.stop();
  threads.clear();
  ASSERT_TRUE(ended) << "the cancel was lost and the wait went on";
  const std::exception_ptr thrown = outcome.get();
  // Null if the coroutine had returned its 1 normally.
  ASSERT_TRUE(thrown);
  try {
    std::rethrow_exception(thrown);
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), asio::error::operation_aborted);
  }
}

}  // namespace
}  // namespace velpra::net
