#pragma once
// The process's asynchronous I/O runtime: one Asio io_context run by two worker threads, started on
// first use and never shut down. Network and file work runs here, as tasks; a task of any other
// executor awaits such a task and resumes on its own executor. Dropping the handle of an I/O task
// cancels it like any task, and an Asio operation it is waiting on is cancelled on the operation's
// strand (see asio_bridge.h).
//
// This header stays free of Asio; code that drives Asio objects includes io/asio_bridge.h.

#include <cstddef>
#include <expected>
#include <memory>
#include <string_view>

#include "framework/async/channel.h"
#include "framework/async/executor.h"
#include "framework/async/task.h"

namespace fw::io {

// The worker threads' name.
inline constexpr std::string_view kIoThreadName = "vorl_query";
inline constexpr std::size_t kIoThreadCount = 2;

class IoRuntime {
 public:
  explicit IoRuntime(std::shared_ptr<detail::Executor> executor) : executor_(std::move(executor)) {}

  // Queues the task's first run on the runtime (each I/O task runs on a strand of its own).
  template <class T>
  Task<T> spawn(Task<T> task) const {
    return detail::spawn_on(executor_, std::move(task));
  }

  // Spawns the task `make()` makes; `make` lives as long as that task.
  template <class F>
    requires TaskFactory<F>
  auto spawn(F make) const { return spawn(detail::call_owned(std::move(make))); }

  // Runs the task on the runtime and blocks the calling thread until it ends: its value, or why it
  // gave none. Stops the program when called on one of the runtime's own threads.
  template <class T>
  std::expected<T, TaskError> block_on(Task<T> task) const;

  // A timer on the steady clock, awaitable from any task.
  Timer timer(Duration d) const { return Timer(executor_, saturating_add(now(), d)); }
  Instant now() const { return executor_->now(); }

  // True on one of the runtime's worker threads.
  bool on_worker_thread() const { return executor_->on_executor_thread(); }

  const std::shared_ptr<detail::Executor>& raw() const { return executor_; }

 private:
  std::shared_ptr<detail::Executor> executor_;
};

// The runtime, started by the first call in the process (a caller arriving meanwhile waits for it).
// Stops the program with a message naming the failure when it cannot start.
std::shared_ptr<IoRuntime> io_runtime();

// Spawns `task` on the I/O runtime.
template <class T>
Task<T> run_on_io(Task<T> task) {
  return io_runtime()->spawn(std::move(task));
}

// ---------------------------------------------------------------------------------------------
// Implementation.

}  // namespace fw::io

namespace fw::detail {
template <class T>
Task<void> forward_outcome(Task<T> task, OneshotSender<std::expected<T, TaskError>> result) {
  auto outcome = co_await std::move(task).join();
  result.send(std::move(outcome));
}
}  // namespace fw::detail

namespace fw::io {

template <class T>
std::expected<T, TaskError> IoRuntime::block_on(Task<T> task) const {
  if (on_worker_thread()) fw::detail::panic_task("block_on was called on an I/O worker thread");
  auto [sender, receiver] = oneshot<std::expected<T, TaskError>>();
  spawn(fw::detail::forward_outcome(spawn(std::move(task)), std::move(sender))).detach();
  auto outcome = receiver.recv_blocking();
  if (!outcome) return std::unexpected(TaskError{TaskErrorKind::Cancelled, {}});
  return std::move(*outcome);
}

}  // namespace fw::io
