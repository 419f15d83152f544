/*
 * Counts the CPUs in the process's affinity mask, else asks the standard library.
 */
#include "base/threads/cores.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace velpra::threads {

std::size_t usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    if (const int n = CPU_COUNT(&set); n > 0) return static_cast<std::size_t>(n);
  }
  // hardware_concurrency may return 0 for "unknown".
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace velpra::threads
