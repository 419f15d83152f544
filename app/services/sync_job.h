#pragma once
// The pieces both sync controllers run their network jobs with: a pass written as an Asio
// coroutine awaited from a framework task, and a job on the I/O runtime that a cancel can abort
// and await, whose end without a result becomes the "background task failed: " text.

#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/data/source_tasks.h"
#include "framework/app/app.h"
#include "framework/io/abort.h"
#include "framework/io/asio_bridge.h"
#include "framework/io/io_runtime.h"
#include "src/net/spawn_on_strand.h"

namespace velpra::ui::services {

namespace sync_job_detail {
template <class T>
asio::awaitable<std::optional<T>> as_optional(asio::awaitable<T> work) {
  co_return co_await std::move(work);
}
}  // namespace sync_job_detail

// Awaits a pass (an Asio coroutine) on a strand of the network side's io_context.
template <class T>
fw::Task<T> await_asio_pass(asio::io_context& io, asio::awaitable<T> work) {
  auto [thrown, value] =
      co_await fw::io::await_op<void(std::exception_ptr, std::optional<T>)>([&](auto handler) {
        net::spawn_on_strand(io, sync_job_detail::as_optional(std::move(work)), std::move(handler));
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

// A running pass's I/O job, kept so that a cancel can abort it and wait for it.
struct SyncJobIo {
  fw::io::IoAbort io;
};

// A controller `S` counts the cancelled passes still draining in `draining`, keeps what waits
// for them in `after_drain` and a sync asked meanwhile in `again`; nothing clears a mirror or
// starts a pass until the count is back to 0.

// Runs `then` now, or once the I/O work of every cancelled pass is gone.
template <class S>
void after_sync_drain(S& sync, fw::App& app, std::function<void(S&, fw::App&)> then) {
  if (sync.draining == 0) {
    then(sync, app);
  } else {
    sync.after_drain.push_back(std::move(then));
  }
}

template <class S>
fw::Task<void> drain_sync_job(fw::AsyncApp cx, fw::WeakEntity<S> self,
                              std::shared_ptr<SyncJobIo> job) {
  co_await job->io.abort();
  static_cast<void>(self.update(cx, [](S& sync, fw::Context<S>& c) {
    if (--sync.draining > 0) return;
    auto waiting = std::exchange(sync.after_drain, {});
    for (auto& then : waiting) then(sync, c.app());
    if (sync.again && sync.draining == 0 && !sync.running.valid()) {
      sync.again = false;
      sync_now(sync, c.app());
    }
  }));
}

// Aborts a cancelled pass's I/O job and counts it as draining until it is gone.
template <class S>
void start_sync_drain(S& sync, fw::App& app, std::shared_ptr<SyncJobIo> job) {
  ++sync.draining;
  app.to_async()
      .foreground()
      .spawn(drain_sync_job(app.to_async(), sync.self, std::move(job)))
      .detach();
}

}  // namespace velpra::ui::services
