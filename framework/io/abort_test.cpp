#include "framework/io/abort.h"

#include <gtest/gtest.h>

#include <asio/steady_timer.hpp>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "framework/app/test_app.h"
#include "framework/io/asio_bridge.h"

namespace fw::io {
namespace {

using namespace std::chrono_literals;

// An operation the test completes when it chooses; it ignores cancellation, like an operation
// that is past its last point of return.
struct HeldOperation {
  std::mutex mutex;
  std::optional<std::move_only_function<void(int)>> handler;
  std::optional<Strand> strand;
  std::atomic<bool> completed{false};

  bool started() {
    std::lock_guard lock(mutex);
    return handler.has_value();
  }
  void complete(int value) {
    std::lock_guard lock(mutex);
    asio::post(*strand, [this, h = std::move(*handler), value]() mutable {
      completed = true;
      h(value);
    });
  }
};

// Runs the UI thread's work until `done` holds; the I/O workers post nothing to it for these.
bool eventually(TestApp& t, const std::function<bool()>& done) {
  auto give_up = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < give_up) {
    t.run_until_parked();
    if (done()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

struct FrameFlag {
  std::atomic<bool>* destroyed;
  ~FrameFlag() { *destroyed = true; }
};

Task<void> await_held(HeldOperation& op, std::atomic<bool>& destroyed) {
  FrameFlag flag{&destroyed};
  auto wait = await_op<void(int)>([&op](auto handler) {
    std::lock_guard lock(op.mutex);
    op.strand = current_strand();
    op.handler = [h = std::move(handler)](int v) mutable { h(v); };
  });
  co_await wait;
}

TEST(IoAbort, WaitsForTheFrameAndTheHeldCompletion) {
  TestApp t;
  HeldOperation op;
  std::atomic<bool> destroyed{false};
  auto task = io_runtime()->spawn(await_held(op, destroyed));
  ASSERT_TRUE(eventually(t, [&] { return op.started(); }));
  IoAbort abort(task);
  auto first = t.app().foreground().spawn(abort.abort());
  auto second = t.app().foreground().spawn(abort.abort());
  // The frame goes at once; the operation's completion has not run, so nobody resumes yet.
  ASSERT_TRUE(eventually(t, [&] { return destroyed.load(); }));
  std::this_thread::sleep_for(20ms);
  t.run_until_parked();
  EXPECT_FALSE(first.is_finished());
  EXPECT_FALSE(abort.gone());
  op.complete(42);
  ASSERT_TRUE(t.run_until([&] { return first.is_finished() && second.is_finished(); }));
  EXPECT_TRUE(op.completed);
  EXPECT_TRUE(abort.gone());
  // The aborts let go of exactly what they took of the task: the handle, the abort and this copy
  // hold it now. The I/O thread drops its completion a moment after the aborts have finished.
  ASSERT_TRUE(eventually(t, [&] { return task.shared_core().use_count() <= 3; }));
  EXPECT_EQ(task.shared_core().use_count(), 3);
  // Aborting a task that is gone returns at once.
  auto again = t.app().foreground().spawn(abort.abort());
  ASSERT_TRUE(t.run_until([&] { return again.is_finished(); }));
}

TEST(IoAbort, AnAbortedTimerCompletesAsAbortedBeforeTheAwaiterResumes) {
  TestApp t;
  std::atomic<bool> destroyed{false};
  std::atomic<bool> aborted_seen{false};
  std::atomic<bool> started{false};
  auto task = io_runtime()->spawn([&]() -> Task<void> {
    FrameFlag flag{&destroyed};
    asio::steady_timer timer(current_strand(), 1h);
    started = true;
    auto wait = await_op<void(asio::error_code)>([&](auto handler) {
      timer.async_wait([&, h = std::move(handler)](asio::error_code ec) mutable {
        std::this_thread::sleep_for(5ms);  // a completion that takes a while
        aborted_seen = ec == asio::error::operation_aborted;
        h(ec);
      });
    });
    co_await wait;
  });
  ASSERT_TRUE(eventually(t, [&] { return started.load(); }));
  std::this_thread::sleep_for(5ms);
  auto waiting = t.app().foreground().spawn(IoAbort(task).abort());
  ASSERT_TRUE(t.run_until([&] { return waiting.is_finished(); }));
  EXPECT_TRUE(destroyed);
  EXPECT_TRUE(aborted_seen);
}

TEST(IoAbort, AFinishedOrEmptyTaskReturnsAtOnce) {
  TestApp t;
  auto task = io_runtime()->spawn([]() -> Task<int> { co_return 3; }());
  // The I/O thread destroys the frame a moment after the task reads as finished.
  ASSERT_TRUE(eventually(t, [&] { return task.is_finished() && IoAbort(task).gone(); }));
  IoAbort abort(task);
  EXPECT_TRUE(abort.gone());
  auto waiting = t.app().foreground().spawn(abort.abort());
  ASSERT_TRUE(t.run_until([&] { return waiting.is_finished(); }));
  EXPECT_EQ(task.get(), 3);  // its value is untouched
  EXPECT_TRUE(IoAbort().gone());
  EXPECT_TRUE(IoAbort(Task<int>::ready(1)).gone());
}

}  // namespace
}  // namespace fw::io
