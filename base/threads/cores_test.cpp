#include "base/threads/cores.h"

#include <gtest/gtest.h>
#include <sched.h>

namespace velpra::threads {
namespace {

// Pinned to one core, the process may use one, whatever the machine has.
TEST(UsableCores, FollowTheAffinityMask) {
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  int first = 0;
  while (!CPU_ISSET(first, &before)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const std::size_t pinned = usable_cores();
  sched_setaffinity(0, sizeof before, &before);
  EXPECT_EQ(pinned, 1u);
}

}  // namespace
}  // namespace velpra::threads
