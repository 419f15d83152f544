#pragma once
// Executors over a platform dispatcher: the app's foreground executor and the background pool.

#include <functional>
#include <memory>

#include "framework/async/detail/task_core.h"
#include "framework/platform/platform.h"

namespace fw::detail {

// Runs tasks on the dispatcher's UI thread; `after_run` is called after each task's turn.
std::shared_ptr<Executor> make_foreground_executor(std::shared_ptr<platform::Dispatcher> dispatcher,
                                                   std::function<void()> after_run);

// Runs tasks on the dispatcher's background threads.
std::shared_ptr<Executor> make_background_executor(
    std::shared_ptr<platform::Dispatcher> dispatcher);

}  // namespace fw::detail
