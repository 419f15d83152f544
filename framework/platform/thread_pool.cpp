#include "framework/platform/thread_pool.h"

#include <fmt/core.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "framework/diag/thread_name.h"

namespace fw::platform {

namespace {

// The usual background level (Android's, for one): a thread at nice 10 gets about a tenth of what
// a thread at 0 gets of a core both want.
constexpr int kBackgroundNiceness = 10;

void lower_current_thread(ThreadPriority priority) {
  if (priority != ThreadPriority::Background) return;
  // Linux keeps a niceness per thread; who 0 is the calling thread. Lowering needs no right, and
  // where it fails the thread simply keeps its priority.
  errno = 0;
  const int now = getpriority(PRIO_PROCESS, 0);
  if (errno == 0) setpriority(PRIO_PROCESS, 0, std::min(19, now + kBackgroundNiceness));
}

}  // namespace

ThreadPool::ThreadPool(std::size_t threads, std::string name, ThreadPriority priority) {
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) {
    threads_.emplace_back([this, priority, name = fmt::format("{}-{}", name, i)] {
      diag::set_current_thread_name(name);
      lower_current_thread(priority);
      work_loop();
    });
  }
}

void ThreadPool::shutdown() {
  std::deque<Runnable> dropped;
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    dropped = std::move(queue_);
    threads = std::move(threads_);
  }
  wake_.notify_all();
  for (auto& thread : threads) {
    // A pool let go by one of its own threads cannot wait for that thread.
    if (thread.get_id() == std::this_thread::get_id()) {
      thread.detach();
    } else {
      thread.join();
    }
  }
}

void ThreadPool::post(Runnable work) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    queue_.push_back(std::move(work));
    // A thread awake or being woken takes it, or wakes another for it.
    if (waking_ || sleeping_ == 0) return;
    waking_ = true;
  }
  wake_.notify_one();
}

void ThreadPool::work_loop() {
  for (;;) {
    Runnable work;
    bool wake_next = false;
    {
      std::unique_lock lock(mutex_);
      while (!stopping_ && queue_.empty()) {
        ++sleeping_;
        wake_.wait(lock);
        --sleeping_;
        // Whichever thread returns first ends the wake: a later post notifies again.
        waking_ = false;
      }
      if (stopping_) return;
      work = std::move(queue_.front());
      queue_.pop_front();
      if (!queue_.empty() && sleeping_ > 0 && !waking_) {
        waking_ = true;
        wake_next = true;
      }
    }
    if (wake_next) wake_.notify_one();
    work();
  }
}

TimerThread::TimerThread(std::string name) {
  thread_ = std::thread([this, name = std::move(name)] {
    diag::set_current_thread_name(name);
    work_loop();
  });
}

void TimerThread::shutdown() {
  std::map<std::pair<Instant, TimerId>, Runnable> dropped;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
    dropped = timers_.take_all();
  }
  wake_.notify_all();
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();
  } else {
    thread_.join();
  }
}

Instant TimerThread::now() {
  return Instant(
      std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now().time_since_epoch()));
}

TimerId TimerThread::post_at(Instant deadline, Runnable work) {
  TimerId id;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return 0;
    id = timers_.add(deadline, std::move(work));
  }
  wake_.notify_all();
  return id;
}

void TimerThread::cancel(TimerId id) {
  Runnable dropped;
  std::lock_guard lock(mutex_);
  dropped = timers_.cancel(id);
}

void TimerThread::work_loop() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    auto next = timers_.next_deadline();
    if (!next) {
      wake_.wait(lock);
      continue;
    }
    if (auto work = timers_.pop_due(now())) {
      lock.unlock();
      (*work)();
      work.reset();
      lock.lock();
      continue;
    }
    wake_.wait_until(lock, std::chrono::steady_clock::time_point(
                               std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                   next->time_since_epoch())));
  }
}

}  // namespace fw::platform
