#pragma once
// The real platform's background threads and timers (no Qt here; the Qt platform composes them).

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/platform/platform.h"
#include "framework/platform/timer_queue.h"

namespace fw::platform {

// How a pool's threads share the cores with the rest of the process. Background threads yield to
// threads of normal priority (the UI thread's frames) whenever both want a core, and otherwise run
// at full speed.
enum class ThreadPriority { Normal, Background };

// A fixed set of named worker threads taking work from one FIFO queue. shutdown() (and the
// destructor) lets the running work finish, drops the work not started and joins the threads; later
// posts are dropped. A post wakes a sleeping thread only when none is waking already; a thread that
// takes work and leaves more wakes the next, so a burst of posts costs the poster one wake.
class ThreadPool {
 public:
  ThreadPool(std::size_t threads, std::string name,
             ThreadPriority priority = ThreadPriority::Normal);
  ~ThreadPool() { shutdown(); }
  void shutdown();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  void post(Runnable work);
  std::size_t size() const { return threads_.size(); }

 private:
  void work_loop();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Runnable> queue_;
  bool stopping_ = false;
  std::size_t sleeping_ = 0;  // threads waiting on `wake_`
  bool waking_ = false;       // one was notified and has not returned from its wait yet
  std::vector<std::thread> threads_;
};

// One thread that runs timer work when the steady clock reaches each deadline.
class TimerThread {
 public:
  explicit TimerThread(std::string name);
  ~TimerThread() { shutdown(); }
  // Stops the thread and drops the timers left; later timers are dropped.
  void shutdown();
  TimerThread(const TimerThread&) = delete;
  TimerThread& operator=(const TimerThread&) = delete;

  TimerId post_at(Instant deadline, Runnable work);
  void cancel(TimerId id);

  // The steady clock as an executor Instant.
  static Instant now();

 private:
  void work_loop();

  std::mutex mutex_;
  std::condition_variable wake_;
  TimerQueue timers_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace fw::platform
