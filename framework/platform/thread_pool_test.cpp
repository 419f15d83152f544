#include "framework/platform/thread_pool.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <future>

namespace fw::platform {
namespace {

int current_niceness() { return ::getpriority(PRIO_PROCESS, ::gettid()); }

// The work of a lowered pool runs below the thread that made it; a plain pool's runs alike.
TEST(ThreadPool, RunsItsWorkAtTheNicenessItWasGiven) {
  const int here = current_niceness();
  struct Case {
    int niceness;
    int expected;
  };
  for (const Case c : {Case{0, here}, Case{10, std::min(19, here + 10)}}) {
    ThreadPool pool(2, "niceness", c.niceness);
    for (int i = 0; i < 4; ++i) {
      std::promise<int> seen;
      auto answer = seen.get_future();
      pool.post([&seen] { seen.set_value(current_niceness()); });
      EXPECT_EQ(answer.get(), c.expected) << "niceness " << c.niceness;
    }
  }
  EXPECT_EQ(current_niceness(), here) << "the thread that made the pool keeps its own";
}

}  // namespace
}  // namespace fw::platform
