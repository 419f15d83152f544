#pragma once
// The CPU time the calling thread has used, in milliseconds: frame costs beside the wall clock
// on a loaded machine.

#include <time.h>

namespace velpra::bench {

inline double thread_cpu_ms() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

}  // namespace velpra::bench
