#pragma once
// The first frame something causes in a shown test window (header only): from the cause to the
// end of the first frame drawn after it, what that frame showed, and the share background work
// took (the test platform runs it on this thread). The frames after it (sections measured, the
// overscan below the view built) are drawn untimed, so a page's cost is not counted four times.

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/accessibility/accessibility.h"
#include "framework/app/test_app.h"
#include "framework/window/testing/test_window.h"

namespace velpra::bench {

struct FirstFrame {
  double ms = 0;
  // Of `ms`, the background work's share.
  double background_ms = 0;
  // The background work from the cause until the window settled.
  double settled_background_ms = 0;
  // The texts of the timed frame.
  std::vector<std::string> texts;

  // A text of the timed frame holds `text`.
  bool shows(std::string_view text) const {
    return std::ranges::any_of(texts, [&](const std::string& t) { return t.find(text) != t.npos; });
  }
};

// Runs `cause` on the parked window and draws one frame; with `until_data`, the tasks that frame
// left are run and the frame they ask for is timed too (a page whose data comes after its first
// frame).
inline FirstFrame first_frame(fw::TestApp& t, fw::testing::TestWindow& win,
                              const std::function<void()>& cause, bool until_data = false) {
  using Ms = std::chrono::duration<double, std::milli>;
  t.run_until_parked();
  const auto busy = t.dispatcher().background_busy();
  const auto began = std::chrono::steady_clock::now();
  cause();
  win.window().draw(t.app());
  if (until_data) {
    t.run_until_parked();
    if (win.window().needs_draw()) win.window().draw(t.app());
  }
  FirstFrame out;
  out.ms = Ms(std::chrono::steady_clock::now() - began).count();
  out.background_ms = Ms(t.dispatcher().background_busy() - busy).count();
  out.texts = win.window().accessibility_tree().texts;
  win.draw();
  out.settled_background_ms = Ms(t.dispatcher().background_busy() - busy).count();
  return out;
}

}  // namespace velpra::bench
