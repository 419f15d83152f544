/*
 * Keeps at most one drain running: push starts it when none is active, and it takes jobs from the
 * front until the queue is empty.
 */
#include "app/reader/db_queue.h"

namespace velpra::ui::reader {

void ReaderDbQueue::push(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    if (draining_) return;
    draining_ = true;
  }
  // The task holds a shared pointer, so the queue outlives its owner until the jobs are done.
  background_.spawn([self = shared_from_this()] { self->drain(); }).detach();
}

void ReaderDbQueue::drain() {
  for (;;) {
    std::function<void()> job;
    {
      std::lock_guard lock(mutex_);
      if (jobs_.empty()) {
        draining_ = false;
        idle_.notify_all();
        return;
      }
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Runs without the lock, so others can queue meanwhile.
    job();
  }
}

void ReaderDbQueue::wait_idle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] { return !draining_ && jobs_.empty(); });
}

fw::Task<void> wait_for_queued_jobs(std::shared_ptr<ReaderDbQueue> queue) {
  // A job queued last answers once everything before it has run.
  auto barrier = queue->run<bool>([](storage::LibraryDatabase&) { return true; });
  static_cast<void>(co_await std::move(barrier));
}

}  // namespace velpra::ui::reader
