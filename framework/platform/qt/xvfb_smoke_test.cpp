// A real window on an X server (Xvfb): opens, draws, resizes, goes full screen and closes. Skipped
// with a message where no X server can start, or when Qt already runs in this process (ctest runs
// each test in a process of its own).

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QtGlobal>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "framework/app/app.h"
#include "framework/element/div.h"
#include "framework/platform/qt/qt_platform.h"
#include "framework/platform/qt/qt_text_system.h"
#include "framework/platform/qt/qt_window.h"
#include "framework/platform/qt/testing/real_window_app.h"
#include "framework/platform/qt/testing/screen_pixel.h"
#include "framework/platform/qt/testing/xvfb.h"
#include "framework/window/window_host.h"

namespace fw::platform {
namespace {

// Gives the window something to draw: a light ground over its whole area, with a blue strip 32
// pixels high at the top that is marked as a drag area. The test reads none of these colours; it
// only counts frames.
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
  testing::Xvfb server;
  if (server.display().empty()) {
    GTEST_SKIP() << "no X server could be started (install Debian's xvfb to run this test)";
  }
  // Qt's X11 plugin connects to the display this variable names when the application object is
  // made, so it is set before the app starts. `server` is declared ahead of `started` and so
  // destroyed after it, which keeps the X server up while the later locals go.
  qputenv("DISPLAY", QByteArray::fromStdString(server.display()));
  auto started = testing::start_real_window_app();
  ASSERT_TRUE(started.app);
  auto platform = started.platform;
  auto app = started.app;
  auto h = app->update([](App& a) {
    return open_window(a, {.title = "smoke", .bounds = Bounds{{20, 20}, {640, 400}}},
                       [](Window&, App& a) { return AnyView(a.new_entity<Root>(Root{})); });
  });
  ASSERT_TRUE(h) << h.error().display();
  // Pumps the platform until `done` holds or ten seconds on the app's clock have passed; asking
  // `done` once more at the end tells the two apart.
  auto run_until = [&](auto done) {
    platform->run_until(done, app->now() + std::chrono::seconds(10));
    return done();
  };
  // Runs `f` inside an update with both sides of the window, the framework's and the native one.
  // The result is dereferenced, so the window must still be open: each use comes before
  // remove_window.
  auto query = [&](auto f) {
    return *update_window(*app, *h, [&](Window& w, PlatformWindow& n, App&) { return f(w, n); });
  };
  ASSERT_TRUE(
      run_until([&] { return query([](Window& w, auto&) { return w.frame_number(); }) >= 1; }));
  query([](Window&, PlatformWindow& n) {
    n.resize({800, 500});
    return 0;
  });
  // The resize is asked of the native window but read back from the framework's, so this holds
  // only once the new size has travelled from one to the other.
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
  // Counted only after the mode has changed: a higher number then proves that drawing goes on in
  // full screen, which earlier frames could not show.
  auto frames = query([](Window& w, auto&) { return w.frame_number(); });
  ASSERT_TRUE(
      run_until([&] { return query([](Window& w, auto&) { return w.frame_number(); }) > frames; }));
  bool closed = false;
  // Nothing is pumped between the removal and the check of `closed`, so this callback has to run
  // before the removing update returns.
  auto sub = app->update(
      [&](App& a) { return on_window_closed(a, [&](WindowHandle, App&) { closed = true; }); });
  app->update([&](App& a) { remove_window(a, *h); });
  EXPECT_TRUE(closed);
  EXPECT_TRUE(app->update([](App& a) { return windows(a); }).empty());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the native window goes
  sub.reset();
  app->shutdown();
}

// A window mapped before its first frame shows the colour it was opened with, not the screen
// beneath it: this one is never drawn at all.
TEST(XvfbSmoke, AWindowNotYetDrawnShowsItsBackground) {
  if (QCoreApplication::instance() != nullptr) {
    GTEST_SKIP() << "Qt already runs in this process; the test needs a process of its own";
  }
  testing::Xvfb server;
  if (server.display().empty()) {
    GTEST_SKIP() << "no X server could be started (install Debian's xvfb to run this test)";
  }
  qputenv("DISPLAY", QByteArray::fromStdString(server.display()));
  if (!testing::screen_pixel(0, 0)) GTEST_SKIP() << "GDK's Python bindings are missing";
  auto started = testing::start_real_window_app();
  ASSERT_TRUE(started.app);
  // Made directly rather than through open_window, so there is no root view here that could paint
  // over the background.
  auto native = make_qt_window({.title = "undrawn",
                                .bounds = Bounds{{40, 40}, {300, 200}},
                                .decorations = WindowDecorations::Server,
                                .background = to_rgba(rgb(0xd03a2c))},
                               make_qt_text_system());
  ASSERT_TRUE(native) << native.error().display();
  std::optional<testing::Rgb> seen;
  // The point is the middle of the window: 40 + 300 / 2 = 190 and 40 + 200 / 2 = 140. `seen` lives
  // outside the lambda so that a failure can print the last colour read.
  const auto red = [&] {
    seen = testing::screen_pixel(190, 140);
    return seen && seen->r == 0xd0 && seen->g == 0x3a && seen->b == 0x2c;
  };
  const bool shown = testing::run_real_until(started, red);
  ASSERT_TRUE(seen);
  EXPECT_TRUE(shown) << seen->r << " " << seen->g << " " << seen->b;
  native->reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  started.app->shutdown();
}

// Tests start and end servers at once; each must get a display no other holds, and keep it while
// the others come and go.
TEST(XvfbSmoke, ServersStartedAndEndedTogetherEachKeepADisplayOfTheirOwn) {
  if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is missing";
  auto answers = [](const std::string& display) {
    return std::system(("DISPLAY=" + display + " xdotool getdisplaygeometry >/dev/null 2>&1").c_str()) ==
           0;
  };
  // Sized up front, so each thread gets a slot that no other thread writes and that does not move.
  std::vector<std::unique_ptr<testing::Xvfb>> kept(3);
  std::vector<std::unique_ptr<testing::Xvfb>> passing(6);
  {
    // Leaving this block joins the threads, so the code after it can read the slots without a
    // lock.
    std::vector<std::jthread> starting;
    for (auto& s : kept) starting.emplace_back([&s] { s = std::make_unique<testing::Xvfb>(); });
    // These start a server, end it and start another, so displays are given up while other threads
    // may still be choosing theirs.
    for (auto& s : passing) starting.emplace_back([&s] {
      s = std::make_unique<testing::Xvfb>();
      s.reset();
      s = std::make_unique<testing::Xvfb>();
    });
  }
  if (kept[0]->display().empty()) GTEST_SKIP() << "no X server could be started";
  std::set<std::string> displays;
  for (const auto& s : kept) displays.insert(s->display());
  for (const auto& s : passing) displays.insert(s->display());
  // The set folds equal names together, so 3 + 6 = 9 entries mean that no two servers share a
  // display. A single empty name would still count as an entry, hence the separate check for it.
  EXPECT_EQ(displays.size(), kept.size() + passing.size());
  EXPECT_FALSE(displays.contains(""));
  for (auto& s : passing) s.reset();
  for (const auto& s : kept) EXPECT_TRUE(answers(s->display())) << s->display();
}

}  // namespace
}  // namespace fw::platform
