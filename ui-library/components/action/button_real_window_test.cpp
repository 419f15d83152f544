// Buttons and links in a real window on an X server (Xvfb): xdotool clicks, Tab then Enter or
// Space, and a middle click on a link reach the same handlers as injected input; over AT-SPI (a
// session bus of the test's own) a screen reader sees the push button, the icon-only button named
// by its tooltip and the link. Skipped with a message where the X server, xdotool, the bus or
// pyatspi is missing, or when other tests run in the same process (Qt would stay on this server;
// ctest gives each test its own).

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "framework/element/div.h"
#include "framework/platform/qt/testing/atspi_find.h"
#include "framework/platform/qt/testing/child_process.h"
#include "framework/platform/qt/testing/real_window_app.h"
#include "framework/platform/qt/testing/real_window_session.h"
#include "framework/window/window_host.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/action/testing/recording_navigator.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

struct Counts {
  int save = 0;
  std::shared_ptr<testing::RecordingNavigator> nav =
      std::make_shared<testing::RecordingNavigator>(router::Location{"/", "", ""});
};

// "Save changes" at (20, 20), the icon-only "Close" beside it, the link "Chapter 3" below.
struct Panel {
  std::shared_ptr<Counts> counts;
  fw::AnyElement render(fw::Window&, fw::Context<Panel>&) {
    auto c = counts;
    return fw::AnyElement(
        fw::div()
            .size_full()
            .bg(fw::rgb(0xffffff))
            .flex()
            .flex_col()
            .items_start()
            .gap(fw::px(16))
            .p(fw::px(20))
            .child(fw::AnyElement(
                fw::div()
                    .flex()
                    .gap(fw::px(16))
                    .child(fw::AnyElement(button_on_click(new_button("save", "Save changes"),
                                                          [c](auto&&...) { ++c->save; })))
                    .child(fw::AnyElement(
                        new_button("close", "").with_icon("i-lucide-x").with_tooltip("Close")))))
            .child(fw::AnyElement(new_button("chapter", "Chapter 3")
                                      .with_variant(theme::ColorVariant::Link)
                                      .with_link(router::Location{"/chapter/3", "", ""})
                                      .with_navigator(c->nav))));
  }
};

// A real window showing the panel; empty `app` when it could not open.
struct RealPanel {
  fw::testing::RealWindowApp started;
  std::optional<fw::WindowHandle> window;
  std::shared_ptr<Counts> counts = std::make_shared<Counts>();

  void open() {
    started = fw::testing::start_real_window_app();
    if (!started.app) return;
    started.app->update([](fw::App& a) { theme::apply_theme(a); });
    auto h = started.app->update([&](fw::App& a) {
      return fw::open_window(a,
                             {.title = "velpra-buttons",
                              .bounds = fw::Bounds{{0, 0}, {400, 200}},
                              .decorations = fw::WindowDecorations::Server},
                             [c = counts](fw::Window&, fw::App& a) {
                               return fw::AnyView(a.new_entity<Panel>(Panel{c}));
                             });
    });
    if (h) window = *h;
  }
  bool run_until(const std::function<bool()>& done, int seconds = 10) {
    return fw::testing::run_real_until(started, done, std::chrono::seconds(seconds));
  }
  std::uint64_t frames() { return fw::testing::frames_drawn(*started.app, *window); }
  fw::Point center(const char* id) {
    const auto b = fw::testing::drawn_bounds(*started.app, *window, fw::ElementId(id));
    if (!b) return {-1, -1};
    return {b->origin.x + b->size.width / 2, b->origin.y + b->size.height / 2};
  }
  void close() {
    started.app->update([&](fw::App& a) { fw::remove_window(a, *window); });
    started.app->shutdown();
  }
};

using fw::testing::xdotool;

TEST(ButtonRealWindow, XdotoolClicksTabEnterSpaceAndMiddleClickReachTheHandlers) {
  fw::testing::RealWindowSession session({.xdotool = true});
  if (!session.skip_reason().empty()) GTEST_SKIP() << session.skip_reason();
  RealPanel p;
  p.open();
  ASSERT_TRUE(p.started.app);
  ASSERT_TRUE(p.window);
  ASSERT_TRUE(p.run_until([&] { return p.frames() >= 1; }));
  fw::update_window(*p.started.app, *p.window,
                    [](fw::Window&, fw::PlatformWindow& n, fw::App&) { n.activate(); });
  const std::string& d = session.display();
  auto at = [&](const char* id) {
    const fw::Point c = p.center(id);
    return std::to_string(static_cast<int>(c.x)) + " " + std::to_string(static_cast<int>(c.y));
  };

  // Tab onto the first tab stop ("Save changes"), then Enter and Space; then a click.
  ASSERT_TRUE(xdotool(d, "search --sync --name velpra-buttons windowfocus %1"));
  ASSERT_TRUE(xdotool(d, "key Tab"));
  ASSERT_TRUE(xdotool(d, "key Return"));
  EXPECT_TRUE(p.run_until([&] { return p.counts->save == 1; })) << p.counts->save;
  ASSERT_TRUE(xdotool(d, "key space"));
  EXPECT_TRUE(p.run_until([&] { return p.counts->save == 2; })) << p.counts->save;
  ASSERT_TRUE(
      xdotool(d, "search --name velpra-buttons mousemove --window %1 " + at("save") + " click 1"));
  EXPECT_TRUE(p.run_until([&] { return p.counts->save == 3; })) << p.counts->save;

  ASSERT_TRUE(xdotool(
      d, "search --name velpra-buttons mousemove --window %1 " + at("chapter") + " click 2"));
  EXPECT_TRUE(p.run_until([&] {
    const auto& calls = p.counts->nav->calls;
    return std::find(calls.begin(), calls.end(), "new window /chapter/3") != calls.end();
  }));
  EXPECT_EQ(p.counts->save, 3);
  p.close();
}

TEST(ButtonRealWindow, ScreenReaderSeesButtonsAndTheLink) {
  fw::testing::RealWindowSession session({.screen_reader = true});
  if (!session.skip_reason().empty()) GTEST_SKIP() << session.skip_reason();

  RealPanel p;
  p.open();
  ASSERT_TRUE(p.started.app);
  ASSERT_TRUE(p.window);
  // The loop wakes now and then to see whether the script is done.
  fw::Task<void> tick = p.started.app->spawn([](fw::AsyncApp cx) -> fw::Task<void> {
    for (;;) co_await cx.foreground().timer(std::chrono::milliseconds(20));
  });
  ASSERT_TRUE(p.run_until([&] { return p.frames() >= 1; }));

  auto seen = [&](const std::string& name) {
    return fw::testing::role_and_name(fw::testing::find_node_over_atspi(
        name, "20", [&](const auto& done, int seconds) { return p.run_until(done, seconds); }));
  };
  const auto save = seen("Save changes");
  if (save == "no pyatspi") GTEST_SKIP() << "python3-pyatspi is not installed";
  EXPECT_EQ(save, "push button\tSave changes");
  EXPECT_EQ(seen("Close"), "push button\tClose");
  EXPECT_EQ(seen("Chapter 3"), "link\tChapter 3");
  tick = {};
  p.close();
}

}  // namespace
}  // namespace vorl::components
