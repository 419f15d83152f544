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

}  // namespace

Task<void> IoAbort::abort() const {
  auto core = core_;
  if (!core) co_return;
  core->cancel();
  // A named awaiter: g++ 12 destroys a temporary one twice, releasing the task's core once too
  // often.
  GoneAwaiter gone{core};
  co_await gone;
}

bool IoAbort::gone() const { return !core_ || core_->is_gone(); }

}  // namespace fw::io
