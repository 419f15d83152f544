#pragma once
// The reader's database work: jobs run one at a time, in the order queued, on a background
// thread, so that a statement waiting for the database's lock never holds up the UI thread. A job
// queued runs to its end even when nobody awaits its answer any more (a position written at
// teardown still lands).

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "framework/async/channel.h"
#include "framework/async/executor.h"
#include "framework/async/task.h"
#include "src/storage/database.h"

namespace velpra::ui::reader {

class ReaderDbQueue : public std::enable_shared_from_this<ReaderDbQueue> {
 public:
  ReaderDbQueue(std::shared_ptr<storage::LibraryDatabase> db, fw::BackgroundExecutor background)
      : db_(std::move(db)), background_(std::move(background)) {}

  // Queues `job` after every job queued before; the task gives its answer (none when the queue
  // could not run it). Any thread may queue; await the task from any executor.
  template <class R>
  fw::Task<std::optional<R>> run(std::function<R(storage::LibraryDatabase&)> job) {
    auto [sender, receiver] = fw::oneshot<R>();
    auto shared_sender = std::make_shared<fw::OneshotSender<R>>(std::move(sender));
    push([db = db_, job = std::move(job), shared_sender] {
      if (db) shared_sender->send(job(*db));
    });
    return answer_of<R>(std::move(receiver));
  }

  // Blocks the calling (plain, never UI) thread until every job queued so far has run.
  void wait_idle();

 private:
  template <class R>
  static fw::Task<std::optional<R>> answer_of(fw::OneshotReceiver<R> receiver) {
    auto answer = co_await std::move(receiver);
    if (!answer) co_return std::nullopt;
    co_return std::move(*answer);
  }

  void push(std::function<void()> job);
  void drain();

  std::shared_ptr<storage::LibraryDatabase> db_;
  fw::BackgroundExecutor background_;
  std::mutex mutex_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> jobs_;  // guarded by mutex_
  bool draining_ = false;                   // guarded by mutex_
};

// Ends once every job queued before the call has run.
fw::Task<void> wait_for_queued_jobs(std::shared_ptr<ReaderDbQueue> queue);

}  // namespace velpra::ui::reader
