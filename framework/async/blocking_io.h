#pragma once
// The executor for blocking file-system calls: a pool of four threads of its own, shared by the
// whole process, so a hung network mount holds these threads and never the app's background
// pool (picture decoding and the rest). Made on first use; lives until the process ends.

#include "framework/async/executor.h"

namespace fw {

inline constexpr std::size_t kBlockingIoThreads = 4;

BackgroundExecutor blocking_io_executor();

}  // namespace fw
