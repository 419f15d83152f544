#include "framework/io/abort.h"

namespace fw::io {
namespace {

struct GoneAwaiter {
  std::shared_ptr<detail::TaskCore> core;
  bool await_ready() const { return core->is_gone(); }
  bool await_suspend(std::coroutine_handle<> h) {
    return core->watch_gone(detail::suspend_current(h));
  }
  void await_resume() const noexcept {}
};

// The core is taken before the task starts: the IoAbort may be a temporary, gone by the time the
// task first runs.
Task<void> abort_core(std::shared_ptr<detail::TaskCore> core) {
  if (!core) co_return;
  core->cancel();
  // A named awaiter: g++ 12 destroys a temporary one twice, releasing the task's core once too
  // often.
  GoneAwaiter gone{core};
  co_await gone;
}

}  // namespace

Task<void> IoAbort::abort() const { return abort_core(core_); }

bool IoAbort::gone() const { return !core_ || core_->is_gone(); }

}  // namespace fw::io
