// Typing and clicking into a real window on an X server (Xvfb) with xdotool reaches the same
// handlers as injected input. Skipped with a message where no X server starts or xdotool is
// missing, or when Qt already runs in this process (ctest runs each test in its own process).

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "framework/app/app.h"
#include "framework/element/div.h"
#include "framework/platform/qt/qt_platform.h"
#include "framework/platform/qt/qt_text_system.h"
#include "framework/platform/qt/qt_window.h"
#include "framework/platform/qt/testing/real_window_app.h"
#include "framework/platform/qt/testing/xvfb.h"
#include "framework/window/window_host.h"

namespace fw::platform {
namespace {

// A field that appends what it is given (enough for typing at the end).
struct AppendField : InputHandler {
  std::string text;
  std::optional<Utf16Selection> selected_text_range(bool) override {
    // The caret is given as a byte count, which equals the UTF-16 count for the ASCII typed here:
    // after "Hi?" both are 3.
    return Utf16Selection{{text.size(), text.size()}, false};
  }
  std::optional<Utf16Range> marked_text_range() override { return std::nullopt; }
  std::optional<std::string> text_for_range(Utf16Range, std::optional<Utf16Range>&) override {
    return text;
  }
  void replace_text_in_range(std::optional<Utf16Range>, const std::string& s) override {
    text += s;
  }
  void replace_and_mark_text_in_range(std::optional<Utf16Range>, const std::string&,
                                      std::optional<Utf16Range>) override {}
  void unmark_text() override {}
  std::optional<Bounds> bounds_for_range(Utf16Range) override { return std::nullopt; }
};

// Owned jointly by the test body and the handlers that render() creates, so the test can read what
// the handlers recorded.
struct Shared {
  FocusHandle field_focus;
  std::shared_ptr<AppendField> field = std::make_shared<AppendField>();
  int clicks = 0;
  std::vector<std::string> keys;
  ScrollHandle scroll;
};

// The children stack from the top: field at 0 to 40 px, button at 40 to 80, scroll area at 80 to
// 140. The test's pointer positions 20, 60 and 110 depend on these heights, so change them
// together.
struct Root {
  std::shared_ptr<Shared> shared;
  AnyElement render(Window&, Context<Root>&) {
    auto s = shared;
    return div()
        .size_full()
        .bg(rgb(0xffffff))
        .on_key_down([s](const KeyDownEvent& e, Window&, App&) {
          s->keys.push_back(keystroke_text(e.keystroke));
        })
        .child(div()
                   .id("field")
                   .w(px(200))
                   .h(px(40))
                   .track_focus(s->field_focus)
                   .on_bounds([s](const Bounds&, Window& w, App&) {
                     w.handle_input(s->field_focus, s->field);
                   }))
        .child(div().id("button").w(px(200)).h(px(40)).on_click(
            [s](const ClickEvent&, Window&, App&) { ++s->clicks; }))
        .child(
            div().id("area").w(px(200)).h(px(60)).overflow_y_scroll().track_scroll(s->scroll).child(
                div().w(px(200)).h(px(600))));
  }
};

// The prefix sets DISPLAY for this one command. The call blocks the test's thread until the
// command ends, so the effects have to be awaited afterwards with run_until.
bool run(const std::string& display, const std::string& command) {
  std::string line = "DISPLAY=" + display + " " + command + " >/dev/null 2>&1";
  return std::system(line.c_str()) == 0;
}

TEST(XdotoolInput, TypingAndClickingReachTheHandlers) {
  // Qt picks its display when the application starts, so one already running could not be moved to
  // the new server.
  if (QCoreApplication::instance() != nullptr) {
    GTEST_SKIP() << "Qt already runs in this process; the test needs a process of its own";
  }
  if (std::system("command -v xdotool >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "xdotool is missing (install Debian's xdotool to run this test)";
  }
  // Declared before the application so that it is destroyed after it; otherwise the server would
  // vanish under an open connection.
  testing::Xvfb server;
  if (server.display().empty()) {
    GTEST_SKIP() << "no X server could be started (install Debian's xvfb to run this test)";
  }
  // Must be set before the application starts, since that is when DISPLAY is read.
  qputenv("DISPLAY", QByteArray::fromStdString(server.display()));
  auto started = testing::start_real_window_app();
  ASSERT_TRUE(started.app);
  auto platform = started.platform;
  auto app = started.app;
  auto shared = std::make_shared<Shared>();
  auto h = app->update([&](App& a) {
    return open_window(a,
                       {.title = "velpra-xdotool",
                        .bounds = Bounds{{0, 0}, {400, 200}},
                        .decorations = WindowDecorations::Server},
                       [&](Window&, App& a) { return AnyView(a.new_entity<Root>(Root{shared})); });
  });
  ASSERT_TRUE(h) << h.error().display();
  // The condition is evaluated once more after the wait, so the result tells success from running
  // out of the ten seconds.
  auto run_until = [&](auto done) {
    platform->run_until(done, app->now() + std::chrono::seconds(10));
    return done();
  };
  auto frames = [&] {
    return *update_window(*app, *h,
                          [](Window& w, PlatformWindow&, App&) { return w.frame_number(); });
  };
  // Clicks need a laid-out window, so a first frame has to exist before any input is sent.
  ASSERT_TRUE(run_until([&] { return frames() >= 1; }));
  // The type and key commands below name no window, so their keys go to whichever window holds the
  // X input focus.
  update_window(*app, *h, [](Window&, PlatformWindow& n, App&) { n.activate(); });

  // In the commands below, --sync makes the first search wait until the window can be found, and
  // %1 stands for the first match, which makes the coordinates relative to that window.
  const std::string& d = server.display();
  // The field (top 40 px), then the button below it, in window coordinates.
  ASSERT_TRUE(run(d,
                  "xdotool search --sync --name velpra-xdotool mousemove --window %1 50 20 "
                  "click 1"));
  // xdotool returns once the click is sent, not once it is handled. Typing before the field has
  // focus would lose the first characters.
  ASSERT_TRUE(run_until([&] {
    return *update_window(*app, *h, [&](Window& w, PlatformWindow&, App&) {
      return shared->field_focus.is_focused(w);
    });
  }));
  ASSERT_TRUE(run_until([&] { return frames() >= 2; }));  // the field hands over its handler
  // The single quotes keep the shell from reading the question mark as a file pattern.
  ASSERT_TRUE(run(d, "xdotool type --delay 20 'Hi?'"));
  ASSERT_TRUE(run(d, "xdotool key ctrl+k"));
  EXPECT_TRUE(run_until([&] { return shared->field->text == "Hi?"; })) << shared->field->text;
  // ctrl-k was sent last, so seeing it at the end of the list means the typed keys have arrived
  // too, and the search below needs no wait of its own.
  EXPECT_TRUE(run_until([&] { return !shared->keys.empty() && shared->keys.back() == "ctrl-k"; }));
  // Typed characters arrive as key names without the shift layer.
  EXPECT_NE(std::find(shared->keys.begin(), shared->keys.end(), "shift-/"), shared->keys.end());
  ASSERT_TRUE(run(d, "xdotool search --name velpra-xdotool mousemove --window %1 50 60 click 1"));
  EXPECT_TRUE(run_until([&] { return shared->clicks == 1; }));
  // A wheel notch down (button 5) scrolls the area by the desktop's lines.
  ASSERT_TRUE(run(d, "xdotool search --name velpra-xdotool mousemove --window %1 50 110 click 5"));
  // Scrolling down moves the content up, hence a negative offset. The 600 px child in a 60 px area
  // leaves 540 px to scroll, and any part of that passes.
  EXPECT_TRUE(run_until([&] { return shared->scroll.offset().y < 0; }));

  app->update([&](App& a) { remove_window(a, *h); });
  // Objects released with deleteLater are normally deleted by the event loop. No loop runs from
  // here on, so these deletions are delivered by hand before the application shuts down.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  app->shutdown();
}

}  // namespace
}  // namespace fw::platform
