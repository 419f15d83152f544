#pragma once
// The pieces both sync controllers run their network jobs with: a pass written as an Asio
// coroutine awaited from a framework task, and a job on the I/O runtime that a cancel can abort
// and await, whose end without a result becomes the "background task failed: " text.

#include <asio/co_spawn.hpp>
#include <exception>
#include <expected>
#include <optional>
#include <string>
#include <utility>

#include "app/data/source_tasks.h"
#include "framework/io/abort.h"
#include "framework/io/asio_bridge.h"
#include "framework/io/io_runtime.h"

namespace velpra::ui::services {

namespace sync_job_detail {
template <class T>
asio::awaitable<std::optional<T>> as_optional(asio::awaitable<T> work) {
  co_return co_await std::move(work);
}
}  // namespace sync_job_detail

// Awaits a pass (an Asio coroutine) on the network side's io_context.
template <class T>
fw::Task<T> await_asio_pass(asio::io_context& io, asio::awaitable<T> work) {
  auto [thrown, value] = co_await fw::io::await_op<void(std::exception_ptr, std::optional<T>)>(
      [&](auto handler) {
        asio::co_spawn(io, sync_job_detail::as_optional(std::move(work)), std::move(handler));
      });
  if (thrown) std::rethrow_exception(thrown);
  co_return *std::move(value);
}

// Runs `job` on the I/O runtime; `abort` (kept alive by the caller) then reaches it.
template <class T>
fw::Task<std::expected<T, std::string>> run_sync_job(fw::Task<T> job, fw::io::IoAbort& abort) {
  auto work = fw::io::run_on_io(std::move(job));
  abort = fw::io::IoAbort(work);
  auto outcome = co_await std::move(work).join();
  if (!outcome) {
    co_return std::unexpected(std::string(data::kBackgroundTaskFailed) +
                              fw::display(outcome.error()));
  }
  co_return std::move(*outcome);
}

}  // namespace velpra::ui::services
