#include "app/start/first_frame.h"

#include <chrono>

#include "framework/app/app.h"
#include "framework/log/log.h"
#include "framework/window/window.h"

namespace velpra::ui::start {
namespace {

using StartClock = std::chrono::steady_clock;

StartClock::time_point& program_start() {
  static StartClock::time_point start = StartClock::now();
  return start;
}

fw::Task<void> first_frame_line() {
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(StartClock::now() -
                                                                          program_start());
  fw::log::info("velpra::start", "first frame after {} ms", took.count());
  co_return;
}

}  // namespace

void note_program_start() { program_start() = StartClock::now(); }

void log_first_frame(fw::Window& window, fw::App&) {
  // The callback runs as the first frame begins; a task it posts runs once that frame is drawn
  // and presented.
  window.on_next_frame([](fw::Window&, fw::App& app) {
    app.to_async().foreground().spawn(first_frame_line()).detach();
  });
}

}  // namespace velpra::ui::start
