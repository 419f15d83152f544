/*
 * Checks the shared I/O runtime from the outside: coroutines are run on it from the test thread,
 * from a foreground task and by a spawn whose handle is then dropped, and the tests look at which
 * thread executed them and what came back. Waits go through block_on, run_until or a receive with
 * a time limit, so the assertions read a result after the other thread has delivered it. The last
 * test runs its body in a child process, because it expects the program to stop.
 */
#include "framework/io/io_runtime.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <asio/steady_timer.hpp>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "framework/app/test_app.h"
#include "framework/diag/thread_name.h"
#include "framework/io/asio_bridge.h"

namespace fw::io {
namespace {

using namespace std::chrono_literals;

// Linux keeps one directory per live thread under /proc/self/task, with the thread's name in its
// comm file. getline drops the trailing newline, so the compare is exact; the kernel cuts names to
// 15 characters, so a longer one would match no thread.
int threads_named(std::string_view name) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(entry.path() / "comm");
    std::string line;
    std::getline(comm, line);
    if (line == name) ++count;
  }
  return count;
}

TEST(IoRuntime, OnePerProcessWithTwoNamedWorkers) {
  auto first = io_runtime();
  auto second = io_runtime();
  EXPECT_EQ(first, second);
  EXPECT_EQ(threads_named(kIoThreadName), static_cast<int>(kIoThreadCount));
  auto name = first->block_on([]() -> Task<std::string> {
    char system_name[16] = {};
    pthread_getname_np(pthread_self(), system_name, sizeof system_name);
    co_return diag::current_thread_name() + "/" + system_name;
  }());
  ASSERT_TRUE(name.has_value());
  EXPECT_EQ(*name, std::string(kIoThreadName) + "/" + std::string(kIoThreadName));
  EXPECT_FALSE(first->on_worker_thread());
}

TEST(IoRuntime, AwaitingFromAForegroundTaskResumesOnTheUiThread) {
  TestApp t;
  auto fg = t.app().foreground();
  bool resumed_on_ui = false;
  auto task = fg.spawn([&]() -> Task<int> {
    int value = co_await run_on_io([]() -> Task<int> {
      // A real Asio completion: posted to this task's strand.
      auto& strand = current_strand();
      co_await await_op<void()>([&](auto handler) { asio::post(strand, std::move(handler)); });
      co_return io_runtime()->on_worker_thread() ? 7 : -1;
    }());
    resumed_on_ui = t.dispatcher().is_main_thread() && detail::current_executor() == fg.raw().get();
    co_return value;
  });
  ASSERT_TRUE(t.run_until([&] { return task.is_finished(); }));
  EXPECT_EQ(task.get(), 7);
  EXPECT_TRUE(resumed_on_ui);
}

TEST(IoRuntime, DroppingTheTaskCancelsItsPendingOperation) {
  auto [report, outcome] = oneshot<asio::error_code>();
  auto [started_tx, started] = oneshot<bool>();
  auto task = io_runtime()->spawn(
      [report = std::move(report), started_tx = std::move(started_tx)]() mutable -> Task<void> {
        // An hour is far beyond the receive limits below, so the wait can end in time only by
        // being cancelled.
        asio::steady_timer timer(current_strand(), 1h);
        started_tx.send(true);
        // g++ 12 mishandles a closure with owning captures made inside a co_await expression, so
        // the operation is built first.
        auto wait =
            await_op<void(asio::error_code)>([&, report = std::move(report)](auto handler) mutable {
              timer.async_wait([handler = std::move(handler),
                                report = std::move(report)](asio::error_code ec) mutable {
                report.send(ec);
                handler(ec);
              });
            });
        auto error = co_await wait;
        static_cast<void>(error);
      });
  ASSERT_TRUE(started.recv_blocking(10s).has_value());
  // Assigning an empty task destroys the old handle, which is the drop being tested. The error
  // code then arrives through the sender that the timer's handler owns.
  task = Task<void>();
  auto ec = outcome.recv_blocking(10s);
  ASSERT_TRUE(ec.has_value());
  EXPECT_EQ(*ec, asio::error::operation_aborted);
}

TEST(IoRuntime, TimersAndFailuresOfIoTasks) {
  auto runtime = io_runtime();
  auto waited = runtime->block_on([runtime]() -> Task<bool> {
    co_await runtime->timer(0ms);  // ready at once
    co_await runtime->timer(1ms);
    co_return runtime->on_worker_thread();
  }());
  ASSERT_TRUE(waited.has_value());
  EXPECT_TRUE(*waited);

  auto failed = runtime->block_on([]() -> Task<int> {
    throw std::runtime_error("connection reset");
    // Unreachable, but a co_return in the body is what makes this lambda a coroutine; without it
    // the throw would leave the lambda at the call, before a task existed.
    co_return 0;
  }());
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(display(failed.error()), "task panicked: connection reset");
}

TEST(IoRuntimeDeathTest, AsioOperationsOutsideIoTasksStopTheProgram) {
  // This style starts the test binary afresh for the child instead of only forking, so the child
  // is not a copy of a process whose worker threads are gone.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        TestApp t;
        auto task = t.app().foreground().spawn(
            []() -> Task<void> { co_await await_op<void()>([](auto handler) { handler(); }); });
        t.run_until_parked();
      },
      "an Asio operation was awaited outside an I/O task");
}

}  // namespace
}  // namespace fw::io
