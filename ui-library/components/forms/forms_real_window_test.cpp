// The form controls in a real window on an X server (Xvfb): Tab walks the checkbox, switch,
// slider and tab strip, Space toggles and the arrows step; a thumb follows a real mouse drag; a
// sidebar-shaped menu's link reaches the navigator. Over AT-SPI (a session bus of the test's own)
// a screen reader sees the slider's value and range, the checkbox's states, the switch and the
// breadcrumb's section. Skipped with a message where the X server, xdotool, the bus or pyatspi is
// missing, or when other tests run in the same process (Qt would stay on this server).

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
#include "ui-library/components/action/breadcrumb.h"
#include "ui-library/components/forms/checkbox.h"
#include "ui-library/components/forms/slider.h"
#include "ui-library/components/forms/switch.h"
#include "ui-library/components/forms/tabs.h"
#include "ui-library/components/navigation/navigation_menu.h"
#include "ui-library/components/navigation/testing/nav_window.h"
#include "ui-library/router/framework_windows.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

// What the page's callbacks report, in order of arrival. The page and the test share one instance,
// so the test reads it while the app runs; `nav_log` is a shared pointer of its own because the
// navigator holds it too.
struct Seen {
  std::vector<bool> checkbox, switched;
  std::vector<double> slider;
  std::vector<std::size_t> tabs;
  std::shared_ptr<std::vector<std::string>> nav_log = std::make_shared<std::vector<std::string>>();
};

NavigationMenuItem sidebar_link(std::string label, std::string path) {
  NavigationMenuItem item;
  item.label = std::move(label);
  item.icon = "i-lucide-book";
  item.to = router::Location{std::move(path), "", ""};
  return item;
}

// The order of the children is the tab order the keyboard test counts on: the menu's two links,
// then checkbox, switch, slider and tab strip. Putting a focusable control before these shifts its
// key sequences.
struct ControlsPage {
  std::shared_ptr<Seen> seen;
  fw::AnyElement render(fw::Window&, fw::Context<ControlsPage>&) {
    // The callbacks hold their own reference to the record rather than the page's address.
    auto s = seen;
    fw::Div column = fw::div().flex().flex_col().gap(fw::px(16)).w(fw::px(320));
    column.child(
        new_checkbox("subscribe")
            .with_label("Subscribe")
            .with_on_change([s](bool on, fw::Window&, fw::App&) { s->checkbox.push_back(on); }));
    column.child(
        new_switch("notify")
            .with_label("Notifications")
            .with_on_change([s](bool on, fw::Window&, fw::App&) { s->switched.push_back(on); }));
    // Starting at 50 with a step of 1, one Right key reports 51. There is a single value, so
    // `front` is the whole of it.
    column.child(new_slider("volume")
                     .with_range(0, 100)
                     .with_step(1)
                     .with_default_value({50})
                     .with_on_change([s](const SliderValues& v, fw::Window&, fw::App&) {
                       s->slider.push_back(v.front());
                     }));
    std::vector<TabsItem> tabs;
    for (const char* label : {"One", "Two", "Three"}) tabs.push_back(TabsItem{label});
    column.child(new_tabs("tabs", std::move(tabs))
                     .with_on_change([s](const std::size_t& i, fw::Window&, fw::App&) {
                       s->tabs.push_back(i);
                     }));
    BreadcrumbItem home;
    home.label = "Home";
    home.to = router::Location{"/", "", ""};
    BreadcrumbItem here;
    here.label = "Series";
    std::vector<BreadcrumbItem> trail;
    trail.push_back(std::move(home));
    trail.push_back(std::move(here));
    column.child(Breadcrumb(std::move(trail)));
    // This checkbox and the switch after it report nothing; they give the screen reader test an
    // indeterminate and a checked state to read.
    column.child(
        new_checkbox("all").with_label("Select all").with_default_value(CheckState::Indeterminate));
    column.child(new_switch("wifi").with_label("Wi-Fi").with_default_value(true));

    std::vector<NavigationMenuItem> links;
    links.push_back(sidebar_link("Library", "/library"));
    links.push_back(sidebar_link("Browse", "/browse"));
    NavigationMenu menu = set_navigation_tooltips(
        NavigationMenu("links", std::move(links)).with_orientation(NavMenuOrientation::Vertical),
        true);
    return fw::AnyElement(
        fw::div()
            .size_full()
            .bg(fw::rgb(0xffffff))
            .flex()
            .gap(fw::px(24))
            .p(fw::px(20))
            .child(fw::AnyElement(fw::div().w(fw::px(200)).child(fw::AnyElement(std::move(menu)))))
            .child(fw::AnyElement(std::move(column))));
  }
};

// The running app, its window and the record. Call `open` first and check `started.app` and
// `window`; the other methods dereference them without a test of their own, and `close` comes
// last.
struct RealControls {
  fw::testing::RealWindowApp started;
  std::optional<fw::WindowHandle> window;
  std::shared_ptr<Seen> seen = std::make_shared<Seen>();

  // Gives up quietly at the first failure, leaving `started.app` or `window` empty for the caller
  // to assert on.
  void open() {
    started = fw::testing::start_real_window_app();
    if (!started.app) return;
    // Applied before the window opens, so the first frame already draws with the theme.
    started.app->update([](fw::App& a) { theme::apply_theme(a); });
    // xdotool finds the window by this title, so the searches in the keyboard and mouse test must
    // use the same one.
    auto h = started.app->update([&](fw::App& a) {
      return fw::open_window(a,
                             {.title = "velpra-controls",
                              .bounds = fw::Bounds{{0, 0}, {640, 480}},
                              .decorations = fw::WindowDecorations::Server},
                             [s = seen](fw::Window&, fw::App& a) {
                               return fw::AnyView(a.new_entity<ControlsPage>(ControlsPage{s}));
                             });
    });
    if (!h) return;
    window = *h;
    // Comes after the window because the navigator is registered under an id made from the
    // window's handle. The links' visits then end up in `nav_log`.
    started.app->update([&](fw::App& a) {
      const router::WindowId id = router::router_window_id(*window);
      router::register_link_navigator(id,
                                      std::make_shared<testing::PathNavigator>("/", seen->nav_log),
                                      std::vector<router::WindowId>{id}, a);
    });
  }
  // Input comes from another process and takes effect some time later, so the tests wait here for
  // a condition instead of checking it straight after sending.
  bool run_until(const std::function<bool()>& done, int seconds = 10) {
    return fw::testing::run_real_until(started, done, std::chrono::seconds(seconds));
  }
  std::uint64_t frames() { return fw::testing::frames_drawn(*started.app, *window); }
  // Empty when no bounds are known for the id, so the tests assert on the result before they aim
  // the mouse with it.
  std::optional<fw::Bounds> bounds(const fw::ElementId& id) {
    return fw::testing::drawn_bounds(*started.app, *window, id);
  }
  // Removes the window while the app still runs, then shuts the app down.
  void close() {
    started.app->update([&](fw::App& a) { fw::remove_window(a, *window); });
    started.app->shutdown();
  }
};

using fw::testing::xdotool;

// A point as xdotool's two arguments, cut to whole pixels: {12.7, 30.2} becomes "12 30".
std::string at(fw::Point p) {
  return std::to_string(static_cast<int>(p.x)) + " " + std::to_string(static_cast<int>(p.y));
}

fw::Point centre(const fw::Bounds& b) {
  return {b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
}

// Every input is followed by a wait for the callback it should cause. The records are not cleared
// between steps, so an expected list holds the whole history of its control.
TEST(FormControlsRealWindow, TabSpaceArrowsAMouseDragAndASidebarLink) {
  // Declared before `p`, so it is destroyed after the app that runs on its display.
  fw::testing::RealWindowSession session({.xdotool = true});
  if (!session.skip_reason().empty()) GTEST_SKIP() << session.skip_reason();
  RealControls p;
  p.open();
  ASSERT_TRUE(p.started.app);
  ASSERT_TRUE(p.window);
  ASSERT_TRUE(p.run_until([&] { return p.frames() >= 1; }));
  fw::update_window(*p.started.app, *p.window,
                    [](fw::Window&, fw::PlatformWindow& n, fw::App&) { n.activate(); });
  const std::string& d = session.display();
  // `--sync` waits until a window with the title turns up, and %1 is the first match. Keys sent
  // later go to whichever window has the focus, so this precedes them.
  ASSERT_TRUE(xdotool(d, "search --sync --name velpra-controls windowfocus %1"));

  // The menu's two links come first in the tab order; then the controls.
  ASSERT_TRUE(xdotool(d, "key Tab Tab Tab space"));
  EXPECT_TRUE(p.run_until([&] { return p.seen->checkbox == std::vector<bool>{true}; }));
  ASSERT_TRUE(xdotool(d, "key Tab space"));
  EXPECT_TRUE(p.run_until([&] { return p.seen->switched == std::vector<bool>{true}; }));
  // Each key steps from the value drawn last, so the second waits for the frame of the first.
  ASSERT_TRUE(xdotool(d, "key Tab Right"));
  EXPECT_TRUE(p.run_until([&] { return p.seen->slider == std::vector<double>{51}; }));
  const std::uint64_t drawn = p.frames();
  ASSERT_TRUE(p.run_until([&] { return p.frames() > drawn; }));
  ASSERT_TRUE(xdotool(d, "key Right"));
  // Had both keys stepped from the same drawn value, the list would read 51, 51.
  EXPECT_TRUE(p.run_until([&] {
    return p.seen->slider == std::vector<double>{51, 52};
  })) << p.seen->slider.size();
  // The strip starts on its first tab, so one Right moves to index 1, "Two".
  ASSERT_TRUE(xdotool(d, "key Tab Right"));
  EXPECT_TRUE(p.run_until([&] { return p.seen->tabs == std::vector<std::size_t>{1}; }));

  // A real drag of the thumb to the track's right end.
  const auto track = p.bounds("volume");
  ASSERT_TRUE(track);
  const auto thumb = p.bounds(fw::ElementId("slider-thumb-0"));
  ASSERT_TRUE(thumb);
  const fw::Point from = centre(*thumb);
  // 20 px beyond the end of the track, at the thumb's own height: the value must stop at the
  // maximum, 100, instead of running past it.
  const fw::Point to{track->origin.x + track->size.width + 20, from.y};
  // Press, a short 10 px move, the long move and the release go in one command, so the button
  // stays down throughout and the pointer is seen moving before it reaches the end.
  ASSERT_TRUE(xdotool(d, "search --name velpra-controls mousemove --window %1 " + at(from) +
                             " mousedown 1 mousemove --window %1 " + at({from.x + 10, from.y}) +
                             " mousemove --window %1 " + at(to) + " mouseup 1"));
  // Only the last value counts, since the number of values reported on the way depends on how the
  // moves arrive.
  EXPECT_TRUE(p.run_until([&] { return !p.seen->slider.empty() && p.seen->slider.back() == 100; }))
      << (p.seen->slider.empty() ? -1 : p.seen->slider.back());

  // The sidebar's first link.
  const auto library = p.bounds(fw::child_id("links", "link-item-0"));
  ASSERT_TRUE(library);
  ASSERT_TRUE(xdotool(d, "search --name velpra-controls mousemove --window %1 " +
                             at(centre(*library)) + " click 1"));
  // Looks for the entry anywhere in the log, so other navigator entries do not matter.
  EXPECT_TRUE(p.run_until([&] {
    const auto& log = *p.seen->nav_log;
    return std::find(log.begin(), log.end(), "follow /library") != log.end();
  }));
  p.close();
}

TEST(FormControlsRealWindow, ScreenReaderSeesValuesStatesAndTheBreadcrumbSection) {
  fw::testing::RealWindowSession session({.screen_reader = true});
  if (!session.skip_reason().empty()) GTEST_SKIP() << session.skip_reason();

  RealControls p;
  p.open();
  ASSERT_TRUE(p.started.app);
  ASSERT_TRUE(p.window);
  // The loop wakes now and then to see whether the script is done.
  fw::Task<void> tick = p.started.app->spawn([](fw::AsyncApp cx) -> fw::Task<void> {
    // Never returns by itself; the task is let go at the end of the test.
    for (;;) co_await cx.foreground().timer(std::chrono::milliseconds(20));
  });
  ASSERT_TRUE(p.run_until([&] { return p.frames() >= 1; }));

  // Asks for a node by its accessible name from outside the app. The app has to answer that query
  // itself, so its loop keeps turning through `run_until` during the search. The node's place is
  // left out of the text, as it would vary with the layout.
  auto seen = [&](const std::string& name) {
    return fw::testing::without_place(fw::testing::find_node_over_atspi(
        name, "20", [&](const auto& done, int seconds) { return p.run_until(done, seconds); }));
  };
  const auto thumb = seen("Thumb");
  // The first lookup also tells whether the script can run at all, so this check stands before the
  // comparisons.
  if (thumb == "no pyatspi") GTEST_SKIP() << "python3-pyatspi is not installed";
  // The fields are role, name, states, then value with its range, parted by tabs; a dash is an
  // empty field. Here the value is 50 between 0 and 100.
  EXPECT_EQ(thumb, "slider\tThumb\t-\t50 0 100");
  // Unchecked has no word of its own: the state field is just a dash.
  EXPECT_EQ(seen("Subscribe"), "check box\tSubscribe\t-\t-");
  EXPECT_EQ(seen("Select all"), "check box\tSelect all\tindeterminate\t-");
  // Qt 6.4 has no switch role: a check box, the toggle a screen reader says on or off (no
  // checkable state reaches AT-SPI, so the role is what marks it).
  EXPECT_EQ(seen("Notifications"), "check box\tNotifications\t-\t-");
  EXPECT_EQ(seen("Wi-Fi"), "check box\tWi-Fi\tchecked\t-");
  const auto trail = seen("breadcrumb");
  ASSERT_TRUE(trail);
  // Cuts at the second tab, keeping role and name. The inner `find` gives the first tab, and the
  // outer one starts just after it.
  EXPECT_EQ(trail->substr(0, trail->find('\t', trail->find('\t') + 1)), "section\tbreadcrumb");
  // Releases the endless timer task before the app it was spawned on shuts down.
  tick = {};
  p.close();
}

}  // namespace
}  // namespace vorl::components
