// A real window on an X server (Xvfb): opens, draws, resizes, goes full screen and closes. Skipped
// with a message where no X server can start, or when Qt already runs in this process (ctest runs
// each test in a process of its own).

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QtGlobal>
#include <chrono>
#include <cstdlib>
#include <string>

#include "framework/app/app.h"
#include "framework/element/div.h"
#include "framework/platform/qt/qt_platform.h"
#include "framework/platform/qt/qt_text_system.h"
#include "framework/platform/qt/qt_window.h"
#include "framework/text/bundled_fonts.h"
#include "framework/window/window_host.h"

namespace fw::platform {
namespace {

// An Xvfb of our own on a display it picks; it tells the number when it is ready.
class Xvfb {
 public:
  Xvfb() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten",
             "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    if (pid_ < 0) {
      close(fds[0]);
      return;
    }
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~Xvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

struct Root {
  AnyElement render(Window&, Context<Root>&) {
    return div()
        .size_full()
        .bg(rgb(0xf4f4f5))
        .child(div()
                   .h(px(32))
                   .w_full()
                   .bg(rgb(0x2563eb))
                   .window_control_area(WindowControlArea::Drag));
  }
};

TEST(XvfbSmoke, RealWindowDrawsResizesGoesFullScreenAndCloses) {
  if (QCoreApplication::instance() != nullptr) {
    GTEST_SKIP() << "Qt already runs in this process; the smoke test needs a process of its own";
  }
  Xvfb server;
  if (server.display().empty()) {
    GTEST_SKIP() << "no X server could be started (install Debian's xvfb to run this test)";
  }
  qputenv("DISPLAY", QByteArray::fromStdString(server.display()));
  qputenv("QT_QPA_PLATFORM", QByteArray("xcb"));
  auto platform = make_qt_platform();
  auto app = App::create(platform);
  auto text = make_qt_text_system();
  ASSERT_TRUE(text->add_fonts(bundled_fonts()));
  install_qt_windows(*app, text);
  auto h = app->update([](App& a) {
    return open_window(a, {.title = "smoke", .bounds = Bounds{{20, 20}, {640, 400}}},
                       [](Window&, App& a) { return AnyView(a.new_entity<Root>(Root{})); });
  });
  ASSERT_TRUE(h) << h.error().display();
  auto run_until = [&](auto done) {
    platform->run_until(done, app->now() + std::chrono::seconds(10));
    return done();
  };
  auto query = [&](auto f) {
    return *update_window(*app, *h, [&](Window& w, PlatformWindow& n, App&) { return f(w, n); });
  };
  ASSERT_TRUE(
      run_until([&] { return query([](Window& w, auto&) { return w.frame_number(); }) >= 1; }));
  query([](Window&, PlatformWindow& n) {
    n.resize({800, 500});
    return 0;
  });
  ASSERT_TRUE(run_until([&] {
    return query([](Window& w, auto&) { return w.viewport_size(); }) == Size{800, 500};
  }));
  query([](Window&, PlatformWindow& n) {
    n.toggle_fullscreen();
    return 0;
  });
  ASSERT_TRUE(run_until([&] {
    return query([](Window&, PlatformWindow& n) { return n.mode(); }) == WindowMode::Fullscreen;
  }));
  auto frames = query([](Window& w, auto&) { return w.frame_number(); });
  ASSERT_TRUE(
      run_until([&] { return query([](Window& w, auto&) { return w.frame_number(); }) > frames; }));
  bool closed = false;
  auto sub = app->update(
      [&](App& a) { return on_window_closed(a, [&](WindowHandle, App&) { closed = true; }); });
  app->update([&](App& a) { remove_window(a, *h); });
  EXPECT_TRUE(closed);
  EXPECT_TRUE(app->update([](App& a) { return windows(a); }).empty());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the native window goes
  sub.reset();
  app->shutdown();
}

}  // namespace
}  // namespace fw::platform
