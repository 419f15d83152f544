/*
 * Takes SIGTERM and SIGINT with sigwait on a thread of their own, so ordinary code such as logging
 * can run, which a signal handler could not do. Blocking and waiting use the same set, and
 * blocking comes first.
 */
#include "app/start/termination.h"

#include <pthread.h>
#include <signal.h>

#include <thread>

#include "framework/app/app.h"
#include "framework/diag/thread_name.h"
#include "framework/log/log.h"

namespace velpra::ui::start {
namespace {

sigset_t termination_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

}  // namespace

void block_termination_signals() {
  const sigset_t set = termination_signals();
  // Threads inherit this mask when they start; one started earlier could still receive the signal
  // and end the process by its default action.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void quit_on_termination_signals(fw::App& app) {
  const fw::AsyncApp cx = app.to_async();
  // The thread lives as long as the process; it only ever waits.
  std::thread([cx] {
    fw::diag::set_current_thread_name("signals");
    const sigset_t set = termination_signals();
    while (true) {
      int signal = 0;
      if (sigwait(&set, &signal) != 0) return;
      fw::log::info("velpra::ui::start", "quitting on signal {}", signal);
      // The quit runs as a foreground task, not on this thread, which goes back to waiting.
      cx.foreground()
          .spawn([cx]() -> fw::Task<void> {
            static_cast<void>(cx.update([](fw::App& app) { app.quit(); }));
            co_return;
          })
          .detach();
    }
  }).detach();
}

}  // namespace velpra::ui::start
