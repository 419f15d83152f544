#include "framework/platform/thread_pool.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace fw::platform {
namespace {

// Counts finished work; a test waits for a count (real threads are the subject, so real waiting,
// bounded so that a lost wake fails instead of hanging).
struct Tally {
  std::mutex mutex;
  std::condition_variable changed;
  int done = 0;

  void add() {
    {
      std::lock_guard lock(mutex);
      ++done;
    }
    changed.notify_all();
  }
  bool reaches(int n, std::chrono::seconds limit = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, [&] { return done >= n; });
  }
};

// Work that only finishes once every thread of the pool runs some at the same time: a burst
// posted at once must wake them all, though the poster woke one.
TEST(ThreadPool, ABurstOfPostsRunsOnEveryThreadAtOnce) {
  constexpr int kThreads = 4;
  for (int round = 0; round < 20; ++round) {
    ThreadPool pool(kThreads, "pool-test");
    Tally started, finished;
    for (int i = 0; i < kThreads; ++i) {
      pool.post([&] {
        started.add();
        if (started.reaches(kThreads)) finished.add();
      });
    }
    ASSERT_TRUE(finished.reaches(kThreads)) << "round " << round;
  }
}

// Bursts of every size from two posters and from the work itself, with the threads going to
// sleep and waking between them: every piece of work runs.
TEST(ThreadPool, EveryPostRunsWhateverTheBurstsAndPosters) {
  ThreadPool pool(3, "pool-test");
  Tally tally;
  int posted = 0;
  for (int burst = 1; burst <= 40; ++burst) {
    std::thread other([&pool, &tally, burst] {
      for (int i = 0; i < burst; ++i) pool.post([&tally] { tally.add(); });
    });
    for (int i = 0; i < burst; ++i) {
      pool.post([&pool, &tally, i] {
        if (i % 3 == 0) pool.post([&tally] { tally.add(); });
        tally.add();
      });
    }
    other.join();
    posted += 2 * burst + (burst + 2) / 3;
    ASSERT_TRUE(tally.reaches(posted)) << "burst " << burst;
    if (burst % 8 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// A background pool's threads run below the thread that made the pool, a normal pool's at its
// level.
TEST(ThreadPool, BackgroundThreadsRunBelowTheirMaker) {
  errno = 0;
  const int maker = getpriority(PRIO_PROCESS, 0);
  ASSERT_EQ(errno, 0);
  for (const auto& [priority, expected] :
       {std::pair{ThreadPriority::Normal, maker},
        std::pair{ThreadPriority::Background, std::min(19, maker + 10)}}) {
    ThreadPool pool(2, "pool-test", priority);
    std::mutex mutex;
    std::vector<int> seen;
    Tally tally;
    for (int i = 0; i < 2; ++i) {
      pool.post([&] {
        {
          std::lock_guard lock(mutex);
          seen.push_back(getpriority(PRIO_PROCESS, 0));
        }
        tally.add();
        tally.reaches(2);  // both threads take one
      });
    }
    ASSERT_TRUE(tally.reaches(2));
    pool.shutdown();
    EXPECT_EQ(seen, (std::vector<int>{expected, expected}));
  }
  EXPECT_EQ(getpriority(PRIO_PROCESS, 0), maker);
}

}  // namespace
}  // namespace fw::platform
