#include "framework/platform/qt/testing/real_window_app.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>
#include <cstdlib>

#include "framework/platform/qt/qt_platform.h"
#include "framework/platform/qt/qt_text_system.h"
#include "framework/platform/qt/qt_window.h"
#include "framework/text/bundled_fonts.h"

namespace fw::testing {

RealWindowApp start_real_window_app() {
  qputenv("QT_QPA_PLATFORM", QByteArray("xcb"));
  RealWindowApp out;
  out.platform = platform::make_qt_platform();
  out.app = App::create(out.platform);
  auto text = platform::make_qt_text_system();
  if (!text->add_fonts(bundled_fonts())) {
    ADD_FAILURE() << "the bundled fonts could not be added";
    out.app.reset();
    return out;
  }
  platform::install_qt_windows(*out.app, text);
  return out;
}

bool run_real_until(const RealWindowApp& started, const std::function<bool()>& done,
                    std::chrono::seconds limit) {
  started.platform->run_until(done, started.app->now() + limit);
  return done();
}

bool run_real_until_drawn(const RealWindowApp& started, WindowHandle window,
                          const std::function<bool()>& state, std::chrono::seconds limit) {
  std::optional<std::uint64_t> held_at;
  return run_real_until(
      started,
      [&] {
        if (!held_at && state()) {
          held_at = frames_drawn(*started.app, window);
          static_cast<void>(update_window(*started.app, window,
                                          [](Window& w, PlatformWindow&, App&) { w.refresh(); }));
        }
        return held_at && frames_drawn(*started.app, window) > *held_at;
      },
      limit);
}

std::uint64_t frames_drawn(App& app, WindowHandle window) {
  return update_window(app, window,
                       [](Window& w, PlatformWindow&, App&) { return w.frame_number(); })
      .value_or(0);
}

std::optional<Bounds> drawn_bounds(App& app, WindowHandle window, const ElementId& id) {
  return update_window(app, window,
                       [&](Window& w, PlatformWindow&, App&) -> std::optional<Bounds> {
                         for (const auto& [gid, b] : w.drawn_elements()) {
                           if (!gid.path.empty() && gid.path.back() == id) return b;
                         }
                         return std::nullopt;
                       })
      .value_or(std::nullopt);
}

bool xdotool(const std::string& display, const std::string& command) {
  const std::string line = "DISPLAY=" + display + " xdotool " + command + " >/dev/null 2>&1";
  return std::system(line.c_str()) == 0;
}

}  // namespace fw::testing
