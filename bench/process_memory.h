#pragma once
// The process's resident memory as Linux reports it, for benchmarks that measure memory beside
// time.

#include <fstream>
#include <string>
#include <string_view>

namespace velpra::bench {

// A line of /proc/self/status ("VmHWM:", "VmRSS:") in MiB.
inline double status_memory_mb(std::string_view field) {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word) {
    if (word == field) {
      double kb = 0;
      status >> kb;
      return kb / 1024;
    }
  }
  return 0;
}

// The high-water mark since the last reset.
inline double peak_memory_mb() { return status_memory_mb("VmHWM:"); }
inline double current_memory_mb() { return status_memory_mb("VmRSS:"); }

// Starts a new high-water mark from the memory in use now (Linux clear_refs).
inline void reset_peak_memory() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace velpra::bench
