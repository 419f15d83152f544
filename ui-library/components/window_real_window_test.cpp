// A real window on an X server (Xvfb), rooted in `App` and `WindowFrame` with a caption title bar:
// xdotool's Tab and Shift+Tab cycle inside a focus trap and never reach the page behind it; a
// click on the Close button asks the window's close handler; over AT-SPI a screen reader sees the
// three window buttons and, after an announcement, a status node named by it. Skipped with a
// message where the X server, xdotool, the bus or pyatspi is missing.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "framework/element/div.h"
#include "framework/platform/qt/testing/atspi_find.h"
#include "framework/platform/qt/testing/real_window_app.h"
#include "framework/platform/qt/testing/real_window_session.h"
#include "framework/window/window_host.h"
#include "ui-library/components/action/catalog.h"
#include "ui-library/components/announce.h"
#include "ui-library/components/focus.h"
#include "ui-library/components/providers.h"
#include "ui-library/components/window.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

// The caller adds the focus handle. The fixed 60 × 24 size gives each stop a visible area in the
// page.
fw::Div box(fw::ElementId id) {
  return fw::div().id(std::move(id)).w(fw::px(60)).h(fw::px(24)).bg(fw::rgb(0xe4e4e7));
}

// A page with two tab stops, and a panel over it that traps the focus among its three.
struct Page {
  // Shared with `RealFrame`, so the test asks about the very handles the page draws with.
  // `outside` must hold at least two, since `render` indexes 0 and 1 unchecked; `inside` may have
  // any length.
  std::shared_ptr<std::vector<fw::FocusHandle>> outside, inside;
  fw::FocusHandle trap;
  fw::AnyElement render(fw::Window& window, fw::Context<Page>& cx) {
    // The panel tracks `trap` itself, and the same handle goes to `trap_focus` below, which ties
    // the trap to this element.
    auto panel = fw::div().id("panel").flex().gap(fw::px(8)).p(fw::px(8)).track_focus(trap);
    for (std::size_t i = 0; i < inside->size(); ++i) {
      panel.child(fw::AnyElement(box(fw::ElementId("in", i)).track_focus((*inside)[i])));
    }
    auto page = fw::div()
                    .id("page")
                    .flex()
                    .flex_col()
                    .gap(fw::px(8))
                    .p(fw::px(8))
                    .child(fw::AnyElement(box("before").track_focus((*outside)[0])))
                    .child(fw::AnyElement(trap_focus(std::move(panel), trap)))
                    .child(fw::AnyElement(box("after").track_focus((*outside)[1])));
    // Default settings give the caption style with all three buttons; the tests find them as
    // "Minimize", "Maximize" and "Close".
    TitleBar bar;
    bar.title = "Frame";
    // Unqualified `App` is this namespace's root component, not `fw::App`. It wraps the frame,
    // which in turn holds the bar and the page.
    return App{}
        .child(WindowFrame{}
                   .child(std::move(bar).render(window, cx.app()))
                   .child(fw::AnyElement(std::move(page)))
                   .render(window, cx.app()))
        .render(window, cx.app());
  }
};

std::shared_ptr<std::vector<fw::FocusHandle>> tab_stops(std::size_t n) {
  auto out = std::make_shared<std::vector<fw::FocusHandle>>(n);
  for (auto& h : *out) h.tab_stop(true);
  return out;
}

struct RealFrame {
  fw::testing::RealWindowApp started;
  std::optional<fw::WindowHandle> window;
  // Two stops for the page and three for the trap: `Page::render` needs the first count, and the
  // expected landings 0 to 2 in the Tab test need the second.
  std::shared_ptr<std::vector<fw::FocusHandle>> outside = tab_stops(2), inside = tab_stops(3);
  int close_asked = 0;

  // Leaves `started.app` or `window` empty on failure instead of asserting, so each test checks
  // both before using any other helper. The callbacks capture `this`, so the object must stay
  // where it is while the window lives.
  void open() {
    started = fw::testing::start_real_window_app();
    if (!started.app) return;
    // Actions, focus key bindings and the theme are set up before the window opens, so its first
    // frame already has them.
    started.app->update([](fw::App& a) {
      register_library_actions(a);
      register_focus_bindings(a);
      theme::apply_theme(a);
    });
    auto h = started.app->update([&](fw::App& a) {
      return fw::open_window(a,
                             {.title = "velpra-frame",
                              .bounds = fw::Bounds{{0, 0}, {480, 240}},
                              .decorations = fw::WindowDecorations::Client},
                             [this](fw::Window&, fw::App& a) {
                               return fw::AnyView(a.new_entity<Page>(Page{outside, inside, {}}));
                             });
    });
    if (!h) return;
    window = *h;
    started.app->update([&](fw::App& a) {
      fw::set_close_handler(a, *window, [this](fw::App&) {
        // Returning false refuses the close, so the window outlives the click and the test can
        // still inspect it and remove it itself.
        ++close_asked;
        return false;
      });
    });
  }
  bool run_until(const std::function<bool()>& done, int seconds = 10) {
    return fw::testing::run_real_until(started, done, std::chrono::seconds(seconds));
  }
  std::uint64_t frames() { return fw::testing::frames_drawn(*started.app, *window); }
  // The centre of a drawn element as "x y", cut to whole pixels, ready to paste into an xdotool
  // command. Bounds at 400,11 of size 46 × 32 give "423 27"; an element that was not drawn gives
  // "-1 -1".
  std::string at(const char* id) {
    const auto b = fw::testing::drawn_bounds(*started.app, *window, fw::ElementId(id));
    if (!b) return "-1 -1";
    return std::to_string(static_cast<int>(b->origin.x + b->size.width / 2)) + " " +
           std::to_string(static_cast<int>(b->origin.y + b->size.height / 2));
  }
  // The index of the focused element among the trap's, or -1 (outside) / -2 (none).
  int focused_inside() {
    // The inner `*` unwraps the result of `update_window`, so the window must still be open when
    // this runs.
    return started.app->update([&](fw::App& a) {
      return *fw::update_window(a, *window, [&](fw::Window& w, fw::PlatformWindow&, fw::App&) {
        for (std::size_t i = 0; i < inside->size(); ++i) {
          if ((*inside)[i].is_focused(w)) return static_cast<int>(i);
        }
        for (const auto& h : *outside) {
          if (h.is_focused(w)) return -1;
        }
        return -2;
      });
    });
  }
  // Removes the window first and then shuts the app down; both must have opened.
  void close() {
    started.app->update([&](fw::App& a) { fw::remove_window(a, *window); });
    started.app->shutdown();
  }
};

using fw::testing::xdotool;

TEST(WindowFrameRealWindow, TabCyclesInsideTheTrapAndCloseAsksTheHandler) {
  fw::testing::RealWindowSession session({.xdotool = true});
  if (!session.skip_reason().empty()) GTEST_SKIP() << session.skip_reason();
  RealFrame f;
  f.open();
  ASSERT_TRUE(f.started.app);
  ASSERT_TRUE(f.window);
  // Focus and button positions rely on drawn elements, so nothing is sent before the first frame.
  ASSERT_TRUE(f.run_until([&] { return f.frames() >= 1; }));
  f.started.app->update([&](fw::App& a) {
    static_cast<void>(fw::update_window(a, *f.window, [&](fw::Window& w, fw::PlatformWindow& n,
                                                         fw::App&) {
      // Starting on the trap's first stop makes the first Shift+Tab wrap at once, from 0 to 2.
      n.activate();
      (*f.inside)[0].focus(w);
    }));
  });
  const std::string& d = session.display();
  // `--sync` waits until a window with the title given in `open` exists; `%1` is the first match.
  ASSERT_TRUE(xdotool(d, "search --sync --name velpra-frame windowfocus %1"));
  // Shift+Tab from the first wraps to the last; Tab from the last to the first, and on.
  const struct {
    const char* key;
    int lands;
  } steps[] = {{"shift+Tab", 2}, {"Tab", 0}, {"Tab", 1}, {"Tab", 2}, {"Tab", 0}, {"shift+Tab", 2}};
  for (const auto& step : steps) {
    ASSERT_TRUE(xdotool(d, std::string("key ") + step.key));
    // Keys arrive through the X server some time after xdotool returns, so each step waits for its
    // landing before the next key is sent. Focus leaking to "before" or "after" would read as -1
    // and time out.
    EXPECT_TRUE(f.run_until([&] { return f.focused_inside() == step.lands; }))
        << step.key << " landed on " << f.focused_inside();
  }

  // With `--window %1` the coordinates count from the window's corner, which is the space `at`
  // reports in.
  ASSERT_TRUE(xdotool(d, "search --name velpra-frame mousemove --window %1 " + f.at("Close") +
                             " click 1"));
  EXPECT_TRUE(f.run_until([&] { return f.close_asked == 1; })) << f.close_asked;
  f.close();
}

TEST(WindowFrameRealWindow, ScreenReaderSeesTheWindowButtonsAndAnAnnouncement) {
  fw::testing::RealWindowSession session({.screen_reader = true});
  if (!session.skip_reason().empty()) GTEST_SKIP() << session.skip_reason();
  RealFrame f;
  f.open();
  ASSERT_TRUE(f.started.app);
  ASSERT_TRUE(f.window);
  // Wakes the foreground every 20 ms until `tick` is reset at the end of the test.
  fw::Task<void> tick = f.started.app->spawn([](fw::AsyncApp cx) -> fw::Task<void> {
    for (;;) co_await cx.foreground().timer(std::chrono::milliseconds(20));
  });
  ASSERT_TRUE(f.run_until([&] { return f.frames() >= 1; }));
  // Gives the role and name joined by a tab. The search receives `run_until` as its way to wait,
  // so the app keeps running and can answer while the tree is read.
  auto seen = [&](const std::string& name) {
    return fw::testing::role_and_name(fw::testing::find_node_over_atspi(
        name, "20", [&](const auto& done, int seconds) { return f.run_until(done, seconds); }));
  };
  const auto minimise = seen("Minimize");
  // The first lookup doubles as the check for the Python bindings, reported as this fixed text
  // rather than a role.
  if (minimise == "no pyatspi") GTEST_SKIP() << "python3-pyatspi is not installed";
  EXPECT_EQ(minimise, "push button\tMinimize");
  EXPECT_EQ(seen("Maximize"), "push button\tMaximize");
  EXPECT_EQ(seen("Close"), "push button\tClose");
  f.started.app->update([](fw::App& a) { announce("Saved", a); });
  EXPECT_EQ(seen("Saved"), "status bar\tSaved");
  // Drops the endless timer task before the app it runs on is shut down.
  tick = {};
  f.close();
}

}  // namespace
}  // namespace vorl::components
