// The markdown view in a real window on an X server (Xvfb): an xdotool drag across two paragraphs
// and ctrl+c put their text on the app's clipboard, a click on a link reaches the installed URL
// opener, and over AT-SPI (a session bus of the test's own) a screen reader sees the heading and
// the code block's copy button. Skipped with a message where the X server, xdotool, the bus or
// pyatspi is missing, or when other tests run in the same process (ctest gives each its own).

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "framework/element/div.h"
#include "framework/platform/qt/testing/atspi_find.h"
#include "framework/platform/qt/testing/child_process.h"
#include "framework/platform/qt/testing/real_window_app.h"
#include "framework/platform/qt/testing/real_window_session.h"
#include "framework/testing/fake_clipboard.h"
#include "framework/window/window_host.h"
#include "ui-library/components/action/catalog.h"
#include "ui-library/components/icon_collection.h"
#include "ui-library/components/markdown/view.h"
#include "ui-library/router/links.h"
#include "ui-library/theme/design.h"
#include "ui-library/use/system.h"

namespace vorl::components {
namespace {

// The drag test takes the first three painted lines to be the three paragraphs, the third being
// all link, so a block put before them would shift its indexes.
constexpr const char* kRealDocument =
    "First paragraph here\n\nSecond paragraph too\n\n[Open the site](https://example.org/real)\n\n"
    "# Heading text\n\n```\ncode\n```\n";

struct RealDoc {
  fw::AnyElement render(fw::Window&, fw::Context<RealDoc>& cx) {
    const auto& th = theme::current_resolved_theme(cx.app());
    return fw::AnyElement(fw::div()
                              .size_full()
                              .bg(th.surface)
                              .p(fw::px(20))
                              .child(fw::AnyElement(Markdown("real-doc", kRealDocument))));
  }
};

// The app, its window and the two recorders the tests read: the clipboard that copies land on and
// the list of opened URLs. Both are shared pointers because the app holds on to them as well.
struct RealMarkdown {
  fw::testing::RealWindowApp started;
  std::optional<fw::WindowHandle> window;
  std::shared_ptr<fw::testing::FakeClipboard> clipboard =
      std::make_shared<fw::testing::FakeClipboard>();
  std::shared_ptr<std::vector<std::string>> opened = std::make_shared<std::vector<std::string>>();

  // On failure it returns with started.app or window empty; the other methods dereference these,
  // so a test asserts both first. Theme, icons, actions and key bindings are set up before the
  // window opens, and ctrl+c depends on the bindings.
  void open() {
    started = fw::testing::start_real_window_app();
    if (!started.app) return;
    started.app->update([&](fw::App& a) {
      theme::apply_theme(a);
      install_builtin_icons(a);
      register_library_actions(a);
      register_markdown_keymap(a);
      use::set_clipboard(a, clipboard);
      // The opener holds its own reference to the list, so it stays valid even if this struct goes
      // first.
      router::set_url_opener(
          [list = opened](std::string_view url) {
            list->emplace_back(url);
            return true;
          },
          a);
    });
    auto h = started.app->update([&](fw::App& a) {
      return fw::open_window(
          a,
          {.title = "velpra-markdown",
           .bounds = fw::Bounds{{0, 0}, {600, 460}},
           .decorations = fw::WindowDecorations::Server},
          [](fw::Window&, fw::App& a) { return fw::AnyView(a.new_entity<RealDoc>(RealDoc{})); });
    });
    if (h) window = *h;
  }
  // Runs the app until done() holds or the time is up; waiting without it would leave the app's
  // events unhandled.
  bool run_until(const std::function<bool()>& done, int seconds = 10) {
    return fw::testing::run_real_until(started, done, std::chrono::seconds(seconds));
  }
  std::uint64_t frames() { return fw::testing::frames_drawn(*started.app, *window); }
  // The painted text lines (top-left, line height, first row's width), in paint order.
  struct Line {
    fw::Point origin;
    float height = 0, width = 0;
  };
  // Reads the scene as last painted, so a frame must have been drawn. The tests pass these
  // positions to xdotool unscaled, as pixels relative to the window.
  std::vector<Line> lines() {
    std::vector<Line> out;
    fw::update_window(*started.app, *window, [&](fw::Window& w, fw::PlatformWindow&, fw::App&) {
      for (const auto& p : w.scene().primitives) {
        if (const auto* l = std::get_if<fw::PaintLine>(&p.kind); l && l->layout) {
          out.push_back({l->origin, l->line_height,
                         l->layout->rows.empty() ? 0 : l->layout->rows.front().width});
        }
      }
    });
    return out;
  }
  // Needs a successful open(), and removes the window while the app is still running.
  void close() {
    started.app->update([&](fw::App& a) { fw::remove_window(a, *window); });
    started.app->shutdown();
  }
};

// Fractions are cut off: 20.9 and 31.5 give "20 31".
std::string real_at(float x, float y) {
  return std::to_string(static_cast<int>(x)) + " " + std::to_string(static_cast<int>(y));
}

using fw::testing::xdotool;

TEST(MarkdownRealWindow, XdotoolDragCopyAndLinkClick) {
  // Declared before m, so the session is destroyed after the app that runs in it.
  fw::testing::RealWindowSession session({.xdotool = true});
  if (!session.skip_reason().empty()) GTEST_SKIP() << session.skip_reason();
  RealMarkdown m;
  m.open();
  ASSERT_TRUE(m.started.app);
  ASSERT_TRUE(m.window);
  // Three lines are needed because l[0] to l[2] are read below.
  ASSERT_TRUE(m.run_until([&] { return m.frames() >= 1 && m.lines().size() >= 3; }));
  fw::update_window(*m.started.app, *m.window,
                    [](fw::Window&, fw::PlatformWindow& n, fw::App&) { n.activate(); });
  const std::string& d = session.display();
  // Taken once and used again for the link click, so the layout must not move during the drag.
  const auto l = m.lines();
  // The name has to match the title given in open(). --sync waits for the window to turn up, and
  // %1 stands for the first window found.
  const std::string window = "search --sync --name velpra-markdown ";
  ASSERT_TRUE(xdotool(d, window + "windowfocus %1"));
  // One pixel inside the line's left edge, so that the selection starts before the "F".
  ASSERT_TRUE(xdotool(d, window + "mousemove --window %1 " +
                             real_at(l[0].origin.x + 1, l[0].origin.y + l[0].height / 2) +
                             " mousedown 1"));
  // A stop halfway along the second line with the button held, so the drag is more than a press
  // and a release.
  ASSERT_TRUE(xdotool(d, window + "mousemove --window %1 " +
                             real_at(l[1].origin.x + l[1].width / 2, l[1].origin.y + 4)));
  // Released 30 pixels past the end of the text, so that the last character is selected too.
  ASSERT_TRUE(
      xdotool(d, window + "mousemove --window %1 " +
                     real_at(l[1].origin.x + l[1].width + 30, l[1].origin.y + l[1].height / 2) +
                     " mouseup 1"));
  ASSERT_TRUE(xdotool(d, "key ctrl+c"));
  // xdotool only sends the key; the app has to run before the copy reaches the clipboard.
  EXPECT_TRUE(m.run_until([&] { return m.clipboard->text().has_value(); }));
  // The blank line between the paragraphs in the source is copied as a single line feed.
  EXPECT_EQ(m.clipboard->text().value_or(""), "First paragraph here\nSecond paragraph too");

  ASSERT_TRUE(
      xdotool(d, window + "mousemove --window %1 " +
                     real_at(l[2].origin.x + l[2].width / 2, l[2].origin.y + l[2].height / 2) +
                     " click 1"));
  EXPECT_TRUE(m.run_until([&] { return !m.opened->empty(); }));
  // Comparing the whole list also catches a link that was reported twice by then.
  EXPECT_EQ(*m.opened, (std::vector<std::string>{"https://example.org/real"}));
  m.close();
}

TEST(MarkdownRealWindow, ScreenReaderSeesTheHeadingAndTheCopyButton) {
  fw::testing::RealWindowSession session({.screen_reader = true});
  if (!session.skip_reason().empty()) GTEST_SKIP() << session.skip_reason();
  RealMarkdown m;
  m.open();
  ASSERT_TRUE(m.started.app);
  ASSERT_TRUE(m.window);
  // Wakes the app every 20 ms while the test waits for the screen reader's side. The loop has no
  // end of its own, so tick is emptied before close() shuts the app down.
  fw::Task<void> tick = m.started.app->spawn([](fw::AsyncApp cx) -> fw::Task<void> {
    for (;;) co_await cx.foreground().timer(std::chrono::milliseconds(20));
  });
  ASSERT_TRUE(m.run_until([&] { return m.frames() >= 1; }));
  // The lookup gets run_until as its way to wait, since this same app must keep running to answer
  // the AT-SPI queries. The result is role and name with a tab between them.
  auto seen = [&](const std::string& name) {
    return fw::testing::role_and_name(fw::testing::find_node_over_atspi(
        name, "20", [&](const auto& done, int seconds) { return m.run_until(done, seconds); }));
  };
  const auto heading = seen("Heading text");
  // A missing pyatspi shows up as the result of the first lookup, so this check has to come before
  // the comparison, which would otherwise fail.
  if (heading == "no pyatspi") GTEST_SKIP() << "python3-pyatspi is not installed";
  EXPECT_EQ(heading, "heading\tHeading text");
  EXPECT_EQ(seen("Copy code to clipboard"), "push button\tCopy code to clipboard");
  tick = {};
  m.close();
}

}  // namespace
}  // namespace vorl::components
