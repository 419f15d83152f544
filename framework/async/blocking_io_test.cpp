/*
 * Checks that the blocking executor runs kBlockingIoThreads jobs in parallel by having each job
 * wait for the others to arrive.
 */
#include "framework/async/blocking_io.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace fw {
namespace {

// Four blocking calls run at once, on threads other than the caller's.
TEST(BlockingIo, RunsFourCallsAtOnceOffTheCallersThread) {
  std::mutex mutex;
  std::condition_variable cv;
  int inside = 0;
  std::vector<Task<bool>> tasks;
  for (std::size_t i = 0; i < kBlockingIoThreads; ++i) {
    tasks.push_back(blocking_io_executor().spawn([&] {
      std::unique_lock lock(mutex);
      ++inside;
      cv.notify_all();
      // Waiting releases the mutex, so the next job can enter; on a smaller pool the first jobs
      // would time out with false.
      bool met = cv.wait_for(lock, std::chrono::seconds(10),
                             [&] { return inside == static_cast<int>(kBlockingIoThreads); });
      return met;
    }));
  }
  std::unique_lock lock(mutex);
  ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10),
                          [&] { return inside == static_cast<int>(kBlockingIoThreads); }));
  // Each job must retake this mutex to leave its wait, so holding it through the loop below would
  // hang.
  lock.unlock();
  for (auto& t : tasks) {
    while (!t.is_finished()) std::this_thread::yield();
    EXPECT_TRUE(t.get());
  }
}

}  // namespace
}  // namespace fw
