#pragma once
// A lock that serves its waiters in the order they asked. The library database's lock is taken
// by long runs of short operations (a bulk action over a thousand series, a sync pass); with an
// ordinary mutex the running thread takes it back at once after each operation and a page's
// fetch can wait for the whole run. Here each waiter gets its turn after the current holder.

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace velpra::storage {

class FairMutex {
 public:
  void lock() {
    std::unique_lock guard(mutex_);
    const std::uint64_t ticket = next_++;
    turn_.wait(guard, [&] { return serving_ == ticket; });
  }
  void unlock() {
    {
      std::lock_guard guard(mutex_);
      ++serving_;
    }
    turn_.notify_all();
  }
  // How many callers wait for their turn now.
  std::uint64_t waiting() const {
    std::lock_guard guard(mutex_);
    return next_ - serving_ - (next_ > serving_ ? 1 : 0);
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable turn_;
  std::uint64_t next_ = 0;     // the ticket the next caller of lock() draws
  std::uint64_t serving_ = 0;  // the ticket whose holder may run
};

}  // namespace velpra::storage
