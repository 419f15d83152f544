/*
 * Builds window roots and checks what they draw and where their routers end up, from the title row
 * and breadcrumb to toasts, full screen, activation and links from the desktop. The plain tests
 * draw a root in a test window whose router windows are faked, then navigate or write state,
 * settle the app and look elements up by id. Where a root needs a window handle, to hear of mode
 * changes, activation or answers, the tests open windows on a faked platform and report events to
 * it. State changes show up only after pending work has run and a frame is drawn, so nearly every
 * check follows a settle, a refresh or a run until parked.
 */
#include "app/root.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_update/app_update.h"
#include "app/pages/testing/page_fixture.h"
#include "app/routes/app_handlers.h"
#include "app/routes/route_query.h"
#include "app/routes/testing/series_fetch_stand_in.h"
#include "app/routes/window_router.h"
#include "app/settings/persisted.h"
#include "app/shell/service_reads.h"
#include "app/window_title.h"
#include "framework/accessibility/accessibility.h"
#include "framework/testing/fake_platform_window.h"
#include "framework/window/testing/test_window.h"
#include "framework/window/window_host.h"
#include "ui-library/components/layout/breakpoints.h"
#include "ui-library/components/toasts/store.h"
#include "ui-library/query/client.h"
#include "ui-library/use/links.h"
#include "ui-library/use/notification.h"
#include "ui-library/use/share_target.h"
#include "ui-library/router/location.h"
#include "ui-library/router/outlet.h"
#include "ui-library/router/testing/router_fixture.h"

namespace velpra::ui {
namespace {

using namespace std::chrono_literals;

// UTF-8 bytes of an en dash (U+2013) with a space on each side: the title bar splits a page title
// here into head and tail.
constexpr std::string_view kEnDash = " \xE2\x80\x93 ";
// A middle dot (U+00B7) with spaces: it joins the page's title and the app's name in the window
// title, as in "Home · Velpra".
constexpr std::string_view kDot = " \xC2\xB7 ";

using testing::series_titled;
using testing::SeriesFetchStandIn;

// The app's services on a private folder (the page fixture's) and the router's windows faked.
class RootFixture : public ::testing::Test, public testing::PageFixture {
 protected:
  // The faked windows are in place before a root is built, so the titles a router sets are
  // recorded from the first page on. Id 0 is what create_window_outlet gives a window without a
  // handle, and the tests read titles under it.
  RootFixture() {
    windows->open = {vorl::router::WindowId{0}};
    t.update([&](fw::App& app) { vorl::router::set_router_windows(windows, app); });
  }

  // A test window drawing the root that `make` builds.
  void show(std::function<fw::Entity<Root>(fw::Window&, fw::App&)> make,
            fw::Size size = {900, 600}) {
    // The callback runs again for later frames, so it builds the root only while `root` is empty;
    // otherwise each frame would start over at the first page. `make` is captured by copy because
    // the window keeps the callback after show() has returned.
    root_win.emplace(t, size, [this, make](fw::Window& window, fw::App& app) {
      if (!root) root = make(window, app);
      return fw::AnyView(*root).into_element();
    });
    // The first draw in here is what creates the root; router() and go_to() work only after it.
    settle();
  }
  // The root around the app's own routes, starting at Home, with series fetches stood in.
  void show_app_routes(SeriesFetchStandIn& fetches) {
    show([&](fw::Window& window, fw::App& app) {
      // The same options as in the app except for the fetch maker: a series load then waits until
      // the test answers it.
      auto options = window_router_options(app_route_handlers(), vorl::router::WindowId{0}, app,
                                           fetches.maker());
      options.initial = vorl::router::parse_path_location("/");
      auto state = *vorl::router::create_router_state(std::move(options), app);
      return new_root_around(vorl::router::new_router_view(state, app), window, true, app);
    });
  }
  // Goes round twice because drawing can queue work of its own: the first frame may start a load
  // or change state, the second run carries that out and the second frame shows it. Needs a window
  // made by show().
  void settle() {
    t.run_until_parked();
    root_win->draw();
    t.run_until_parked();
    root_win->draw();
  }
  std::shared_ptr<vorl::router::RouterState> router() {
    return root->read(t.app()).outlet.read(t.app()).router;
  }
  // Pushes a history entry, as the deep-link handlers do. A route that loads data can still be
  // loading when this returns.
  void go_to(const vorl::router::Location& at) {
    t.update([&](fw::App& app) { router()->navigate(at, vorl::router::HistoryMode::push(), app); });
    settle();
  }
  bool showing(const char* id) { return root_win->find(id).has_value(); }
  // The title bar's brand and crumbs, in reading order: the window's texts before its first
  // control, the title bar's appearance menu.
  std::vector<std::string> title_bar_texts() {
    // Nodes point into the window's text list by range. The first node that has a parent and a
    // range that isn't empty marks the end: if the menu's texts begin at index 3, the result is
    // texts 0 to 2, such as "Velpra", "/", "Home". Without such a node all texts are returned.
    const auto& tree = root_win->window().accessibility_tree();
    std::uint32_t end = tree.texts.size();
    for (const auto& node : tree.nodes) {
      if (node.parent && node.text_begin < node.text_end) {
        end = node.text_begin;
        break;
      }
    }
    return {tree.texts.begin(), tree.texts.begin() + end};
  }

  std::shared_ptr<vorl::router::testing::FakeRouterWindows> windows =
      std::make_shared<vorl::router::testing::FakeRouterWindows>();
  // Declared before `root_win` so that it is destroyed after it: the window's draw callback reads
  // `root` through `this`.
  std::optional<fw::Entity<Root>> root;
  std::optional<fw::testing::TestWindow> root_win;
};

// The title reaches two places, the platform's window title and the breadcrumb; both are checked
// on the first page and again after a navigation, so neither can be a value set once at the start.
TEST_F(RootFixture, WindowTitleAndTitleBarFollowThePage) {
  show([](fw::Window& window, fw::App& app) { return new_root(window, true, app); });
  EXPECT_EQ(windows->titles[vorl::router::WindowId{0}], fmt::format("Home{}Velpra", kDot));
  EXPECT_EQ(title_bar_texts(), (std::vector<std::string>{"Velpra", "/", "Home"}));

  go_to(vorl::router::parse_path_location("/library"));
  EXPECT_EQ(windows->titles[vorl::router::WindowId{0}], fmt::format("Library{}Velpra", kDot));
  EXPECT_EQ(title_bar_texts(), (std::vector<std::string>{"Velpra", "/", "Library"}));
  const auto logo = root_win->find("titlebar-logo");
  const auto product = root_win->find("titlebar-product");
  ASSERT_TRUE(logo && product);
  EXPECT_LT(logo->right(), product->left()) << "the logo leads";
  EXPECT_EQ(logo->size.width, 18);

  // The title row sits above the page; the page area takes the rest.
  const auto row = root_win->find("title-row");
  const auto page = root_win->find("page-area");
  ASSERT_TRUE(row && page);
  EXPECT_EQ(row->size.height, 40);
  // The window is 600 high and the row takes 40, so the page area runs from 40 to 600.
  EXPECT_EQ(page->top(), 40);
  EXPECT_EQ(page->bottom(), 600);
}

// The reader's own changes render the reader alone: the root and its shell are replayed around
// it.
TEST_F(RootFixture, AChangeOfTheReaderRendersItAlone) {
  SeriesFetchStandIn fetches;
  show_app_routes(fetches);
  go_to(reader_route_path("md", "m1", "c1", std::nullopt));
  fetches.answer(series_titled("One"));
  settle();
  // Gives the pending view's least time a chance to run out, so that the reader itself is on
  // screen before anything is counted.
  t.advance_clock(500ms);
  settle();
  ASSERT_TRUE(showing("reader"));
  const std::uint64_t root_renders = root_win->window().render_count(root->id());
  // Adds up the renders of all drawn views, the root's included. A higher sum proves that a view
  // other than the root rendered only because the root's own count is checked to be unchanged.
  const auto reader_renders = [&] {
    std::uint64_t n = 0;
    for (const fw::EntityId view : root_win->window().drawn_views()) {
      n += root_win->window().render_count(view);
    }
    return n;
  };
  const std::uint64_t renders = reader_renders();
  // Across the reader's turn zones: each move changes the zone the pointer is over.
  for (const float x : {100.0f, 450.0f, 100.0f}) {
    root_win->move_to({x, 300});
    root_win->draw();
  }
  EXPECT_GT(reader_renders(), renders) << "the reader rendered";
  EXPECT_EQ(root_win->window().render_count(root->id()), root_renders);
}

TEST_F(RootFixture, WithoutTheLaunchFlagThePageStartsAtTheTop) {
  // An absent flag and an explicit "off" must look the same: new_root_around makes the title view
  // only when the flag equals true, and an empty optional doesn't.
  for (const std::optional<bool> flag : {std::optional<bool>(), std::optional<bool>(false)}) {
    // Without this the draw callback would find the first round's root and never build one with
    // the second flag.
    root.reset();
    show([flag](fw::Window& window, fw::App& app) { return new_root(window, flag, app); });
    EXPECT_FALSE(showing("titlebar"));
    ASSERT_TRUE(root_win->find("page-area"));
    EXPECT_EQ(root_win->find("page-area")->top(), 0);
  }
}

TEST_F(RootFixture, TitleBarBreadcrumb) {
  // Only 480 wide, so that the long head further down cannot fit.
  show([](fw::Window& window, fw::App& app) { return new_root(window, true, app); }, {480, 300});
  auto set_title = [&](std::optional<std::string> title) {
    // Writes the router's title directly, which lets the cases cover titles that no page here
    // would produce.
    t.update([&](fw::App& app) { router()->title.set(std::move(title), app); });
    settle();
  };
  struct Case {
    std::optional<std::string> title;
    std::vector<std::string> texts;
    bool head;
    bool tail;
  };
  // No title and an empty title differ: without one only the brand shows, while "" still draws the
  // separator and a head with no text. The split is at the last en dash, so "A – B – C" gives head
  // "A – B" and tail "C". A plain hyphen doesn't split.
  const Case cases[] = {
      {std::nullopt, {"Velpra"}, false, false},
      {"", {"Velpra", "/"}, true, false},
      {fmt::format("Some Series{}Chapter 3", kEnDash),
       {"Velpra", "/", "Some Series", "/", "Chapter 3"},
       true,
       true},
      {fmt::format("A{}B{}C", kEnDash, kEnDash),
       {"Velpra", "/", fmt::format("A{}B", kEnDash), "/", "C"},
       true,
       true},
      {"A - B", {"Velpra", "/", "A - B"}, true, false},
  };
  for (const auto& c : cases) {
    set_title(c.title);
    const std::string name = c.title.value_or("(none)");
    EXPECT_EQ(title_bar_texts(), c.texts) << name;
    EXPECT_EQ(showing("titlebar-separator"), c.title.has_value()) << name;
    EXPECT_EQ(showing("titlebar-head"), c.head) << name;
    EXPECT_EQ(showing("titlebar-tail"), c.tail) << name;
    EXPECT_EQ(showing("titlebar-separator-tail"), c.tail) << name;
    EXPECT_TRUE(showing("titlebar-logo")) << name;
  }

  // A long head gives way; the tail keeps its natural width and stays in the drag area.
  set_title(fmt::format("S{}Chapter 3", kEnDash));
  // Measured beside a one-letter head, where nothing has to shrink; the same tail beside the long
  // head must come out exactly as wide.
  const auto natural_tail = root_win->find("titlebar-tail");
  ASSERT_TRUE(natural_tail);
  // 200 wide letters need far more than 480 px, so the head has to be cut for the tail to stay
  // inside the bar.
  set_title(fmt::format("{}{}Chapter 3", std::string(200, 'W'), kEnDash));
  const auto head = root_win->find("titlebar-head");
  const auto tail = root_win->find("titlebar-tail");
  const auto drag = root_win->find("titlebar");
  ASSERT_TRUE(head && tail && drag);
  EXPECT_EQ(tail->size.width, natural_tail->size.width);
  EXPECT_LE(head->right(), tail->left());
  EXPECT_LE(tail->right(), drag->right());
  EXPECT_LT(head->size.width, 480);
}

TEST_F(RootFixture, NavigationProgressShowsExactlyWhileTheRouterLoads) {
  SeriesFetchStandIn fetches;
  show_app_routes(fetches);
  EXPECT_FALSE(showing("navigation-progress"));

  // The bar and the router's loading flag agree in every frame.
  auto loading = [&] {
    // Compares the drawn bar with the flag at this moment and returns the flag, so the caller can
    // also demand a certain value.
    const bool now = t.update([&](fw::App& app) { return router()->loading.get_untracked(app); });
    EXPECT_EQ(showing("navigation-progress"), now);
    return now;
  };
  go_to(series_route_path("md", "m1"));
  // One fetch is held open, which keeps the router loading for as long as the steps below need.
  ASSERT_EQ(fetches.waiting(), 1u);
  // Checks at 0, 100 and 200 ms: the bar is there from the first frame of the load and doesn't
  // wait for a delay.
  for (int step = 0; step < 3; ++step) {
    EXPECT_TRUE(loading()) << step * 100 << " ms into the load";
    t.advance_clock(100ms);
    settle();
  }
  // Over the top edge of the page, below the title row.
  const auto bar = root_win->find("navigation-progress");
  ASSERT_TRUE(bar);
  // The overlay sits at 0 within the page area, which itself begins below the 40 px title row.
  EXPECT_EQ(bar->top(), 40);

  // The series' pending view keeps the navigation going for its least time (0.5 s).
  fetches.answer(series_titled("One"));
  settle();
  // Only the agreement of bar and flag matters here. The data has arrived, but whether the
  // navigation has ended is left open, so the returned flag is dropped.
  static_cast<void>(loading());
  t.advance_clock(500ms);
  settle();
  EXPECT_FALSE(loading());
  EXPECT_EQ(windows->titles[vorl::router::WindowId{0}], fmt::format("One{}Velpra", kDot));
}

TEST_F(RootFixture, SixToastsInABurstShowFive) {
  show([](fw::Window& window, fw::App& app) { return new_root(window, true, app); });
  t.update([&](fw::App& app) {
    // All six are added in one update, before any frame, so the toaster meets them at once;
    // root_toaster() sets its limit to 5.
    for (int i = 0; i < 6; ++i) {
      vorl::components::add_toast(
          vorl::components::toast_titled_owned("", fmt::format("Toast {}", i)), app);
    }
  });
  settle();
  ASSERT_TRUE(showing("app-toaster"));
  int shown = 0;
  // Element ids are paths, so a slot is known by the start of its last part, wherever in the tree
  // it was drawn.
  for (const auto& [id, bounds] : root_win->window().drawn_elements()) {
    if (!id.path.empty() && fw::to_string(id.path.back()).starts_with("toast-slot")) ++shown;
  }
  EXPECT_EQ(shown, 5);
}

// The update dialog over the main window's page goes when `dialog_open` is written from outside
// it (a skip, a link in its notes) as when its own buttons close it.
TEST_F(RootFixture, TheUpdateDialogLeavesWhenClosedFromOutside) {
  // The helper below dereferences global_update(), so the update model has to be installed first.
  t.update([](fw::App& app) {
    app_update::AppUpdateBackEnd back_end;
    back_end.running_version = "0.3.1";
    app_update::install_app_update(app, false, std::move(back_end));
  });
  show([](fw::Window& window, fw::App& app) { return new_root(window, true, app); });
  // Runs `f` on the update model, then lets a second pass between two settles, so a dialog that
  // takes time to leave is gone before the check.
  const auto update = [&](auto f) {
    t.update([&](fw::App& app) {
      app_update::global_update(app)->update(
          app, [&](app_update::AppUpdate& u, fw::Context<app_update::AppUpdate>& cx) { f(u, cx.app()); });
    });
    settle();
    t.advance_clock(1s);
    settle();
  };
  // The second round shows that closing from outside leaves nothing behind that would keep the
  // dialog from opening again.
  for (int round = 0; round < 2; ++round) {
    update([](app_update::AppUpdate& u, fw::App& app) {
      u.state.set(app_update::UpdateState::of(app_update::UpdateState::Kind::Available,
                                              std::make_shared<const app_update::Release>(
                                                  app_update::Release{.version = "0.4.0"})),
                  app);
      u.open_dialog(app);
    });
    ASSERT_TRUE(showing("update-notes")) << round;
    // Goes to the model and not through a button of the dialog, so the view must follow the
    // written state.
    update([](app_update::AppUpdate& u, fw::App& app) { u.close_dialog(app); });
    EXPECT_FALSE(showing("update-notes")) << round;
  }
}

// In a window of the framework (faked), where the platform reports the window's mode.
class RootWindowFixture : public RootFixture {
 protected:
  // These windows have a handle, so new_root also registers the mode and activation listeners and
  // the router for desktop links. The base's `root` and `root_win` stay empty here: tests use
  // refresh() and drawn() in place of settle() and showing().
  RootWindowFixture() {
    platform = fw::testing::install_fake_windows(t.app(), {.size = {900, 600}});
    auto opened = fw::open_window(t.app(), {}, [](fw::Window& window, fw::App& app) {
      return fw::AnyView(new_root(window, true, app));
    });
    EXPECT_TRUE(opened);
    handle = *opened;
    native = platform->last();
    refresh();
  }
  // The counterpart of settle() for a platform window: two rounds, so that work queued by the
  // first frame shows in the second.
  void refresh() {
    t.run_until_parked();
    native->refresh();
    t.run_until_parked();
    native->refresh();
  }
  std::optional<fw::Bounds> drawn(std::string_view id) {
    // The outer dereference expects the window to be open; the inner optional is empty when
    // nothing with that id was drawn. The loop doesn't stop at a match, so of several elements
    // with the same last id part the one listed last counts.
    return t.update([&](fw::App& app) {
      return *fw::update_window(app, handle, [&](fw::Window& w, fw::PlatformWindow&, fw::App&) {
        std::optional<fw::Bounds> found;
        for (const auto& [gid, bounds] : w.drawn_elements()) {
          if (!gid.path.empty() && fw::to_string(gid.path.back()) == id) found = bounds;
        }
        return found;
      });
    });
  }
  // Matches role and exact name, null if there is none. The node belongs to the current tree, so
  // look it up again after a refresh and don't keep the pointer.
  const fw::accessibility::Node* button(std::string_view name) {
    for (const auto& node : native->accessibility_tree().nodes) {
      if (node.role == fw::accessibility::Role::Button && node.name == name) return &node;
    }
    return nullptr;
  }

  std::shared_ptr<fw::testing::FakeWindowPlatform> platform;
  fw::WindowHandle handle;
  // Not owned here. A test that opens another window sets this and `handle` together, since
  // refresh() draws the one and drawn() reads the other.
  fw::testing::FakePlatformWindow* native = nullptr;
};

TEST_F(RootWindowFixture, TitleRowFollowsTheReportedFullScreenMode) {
  ASSERT_TRUE(drawn("title-row"));
  // Asks for full screen without a report from the window. Root::full_screen is written by the
  // bounds listener, so the row must still be there after a refresh.
  native->toggle_fullscreen();
  refresh();
  EXPECT_TRUE(drawn("title-row")) << "the mode counts once the window reports it";
  native->report_moved_or_mode_changed();
  refresh();
  EXPECT_FALSE(drawn("title-row"));
  EXPECT_EQ(drawn("page-area")->top(), 0);

  native->toggle_fullscreen();
  native->report_moved_or_mode_changed();
  // A single refresh on purpose: refresh() draws twice and would hide a row that came back one
  // frame late.
  native->refresh();
  EXPECT_TRUE(drawn("title-row")) << "back in the first frame after leaving full screen";
}

TEST_F(RootWindowFixture, AWindowOpenedInFullScreenStartsWithoutTheTitleRow) {
  fw::WindowOpenOptions options;
  // No mode change is reported in this test, so the row can be missing only because
  // new_root_around reads the window's mode while it builds the root.
  options.mode = fw::WindowMode::Fullscreen;
  auto opened = fw::open_window(t.app(), options, [](fw::Window& window, fw::App& app) {
    return fw::AnyView(new_root(window, true, app));
  });
  ASSERT_TRUE(opened);
  handle = *opened;
  native = platform->last();
  refresh();
  EXPECT_FALSE(drawn("title-row"));
  EXPECT_EQ(drawn("page-area")->top(), 0);
}

TEST_F(RootWindowFixture, CaptionAreasAndButtons) {
  const auto drag = drawn("titlebar");
  const auto close = drawn("Close");
  ASSERT_TRUE(drag && close);
  // The area the window names for a point, which tells a press that drags or closes from one that
  // goes to the page; empty where the point is no caption.
  auto area_at = [&](fw::Point at) {
    return t.update([&](fw::App& app) {
      return *fw::update_window(app, handle, [&](fw::Window& w, fw::PlatformWindow&, fw::App&) {
        return w.window_control_area_at(at);
      });
    });
  };
  EXPECT_EQ(area_at(drawn("titlebar-product")->center()), fw::WindowControlArea::Drag)
      << "the brand drags the window too";
  EXPECT_EQ(area_at(drawn("Minimize")->center()), fw::WindowControlArea::Minimize);
  EXPECT_EQ(area_at(drawn("Maximize")->center()), fw::WindowControlArea::Maximize);
  EXPECT_EQ(area_at(drawn("theme-menu-trigger")->center()), std::nullopt)
      << "a press on the appearance menu opens it and never moves the window";
  EXPECT_EQ(area_at(close->center()), fw::WindowControlArea::Close);
  // Straight below the close button but at y 100, past the 40 px title row.
  EXPECT_EQ(area_at({close->center().x, 100}), std::nullopt) << "the page is no caption";
  // 900 - 10 - 1 = 889: the button ends at the inner edge of the frame, not at the window's edge.
  EXPECT_EQ(close->right(), 900 - 10 - 1) << "inside the frame's shadow margin and border";

  ASSERT_TRUE(button("Minimize") && button("Maximize") && button("Close"));
  EXPECT_TRUE(native->report_accessibility_action(button("Minimize")->key,
                                                  {fw::accessibility::Action::Kind::Press}));
  // Exactly one request: a press must not reach the window twice, by the button's own handler and
  // by its caption area.
  EXPECT_EQ(std::ranges::count(native->requests(), std::string("minimize")), 1);
  EXPECT_TRUE(native->report_accessibility_action(button("Maximize")->key,
                                                  {fw::accessibility::Action::Kind::Press}));
  EXPECT_EQ(std::ranges::count(native->requests(), std::string("zoom")), 1);
  // The native close asks the window's close handler, as a click on the caption does.
  EXPECT_TRUE(native->report_accessibility_action(button("Close")->key,
                                                  {fw::accessibility::Action::Kind::Press}));
  EXPECT_EQ(native->requests().back(), "close");
}

// Links handed to the app open in the active window only and raise it; of one hand-over the last
// deep link wins, and a link that is none of the app's deep links (a page path after the scheme
// too) opens nothing and raises nothing.
TEST(RootOpenedLinks, TheLastDeepLinkOfAHandOffOpensInTheActiveWindowAndRaisesIt) {
  testing::PageFixture f;
  auto platform = fw::testing::install_fake_windows(f.t.app());
  // Installs the app's own router windows and no fake, because on_opened_urls raises a window
  // through them.
  f.t.update([](fw::App& app) { install_router_windows(app); });
  std::vector<fw::Entity<Root>> roots;
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(fw::open_window(f.t.app(), {}, [&](fw::Window& window, fw::App& app) {
      roots.push_back(new_root(window, true, app));
      return fw::AnyView(roots.back());
    }));
  }
  f.t.run_until_parked();
  auto* first = platform->windows()[0];
  auto* second = platform->windows()[1];
  // Makes the older window the last active one. Without an activation answering_router() would
  // take the newest, so a wrong choice shows as a change in the second window.
  second->report_active(false);
  first->report_active(true);
  auto router = [&](std::size_t i) { return roots[i].read(f.t.app()).outlet.read(f.t.app()).router; };
  auto at = [&](std::size_t i) { return vorl::router::fmt_location(router(i)->location()); };
  const auto raised = [](const fw::testing::FakePlatformWindow* w) {
    return std::ranges::count(w->requests(), std::string("activate"));
  };
  struct Case {
    std::vector<std::string> urls;
    std::string page;  // empty: nothing opens
  };
  const Case cases[] = {
      {{"https://example.org/x", "velpra://app/updates"}, "/updates"},
      {{"velpra://app/updates", "not a link"}, "/updates"},
      // A file given on the command line is a share; as a link it opens no page.
      {{"velpra://app/updates", "file:///home/u/a.cbz"}, "/updates"},
      {{"velpra://app/updates", "velpra://library"}, "/updates"},
      {{"VELPRA://app/updates"}, "/updates"},
      {{"velpra://app/updates?page=2", "velpra://app/updates/"}, "/updates"},
      {{"https://example.org/x"}, ""},
      {{"velpra://library", "velpra://explore?q=a"}, ""},
      {{"velpra://APP/updates", "velpra://app/updates/", "velpra://other/updates"}, ""},
      {{"velpra://app/series?source=s&manga=" + std::string(513, 'm')}, ""},
  };
  for (const auto& c : cases) {
    f.t.update([&](fw::App& app) {
      // Every case starts from the library page, so "nothing opened" can be told from "the same
      // page opened again".
      router(0)->navigate(vorl::router::parse_path_location("/library"),
                          vorl::router::HistoryMode::push(), app);
    });
    f.t.run_until_parked();
    // The request lists grow through all cases, so only the difference to these counts says what
    // one hand-over did.
    const auto raised_before = std::pair(raised(first), raised(second));
    f.t.update([&](fw::App& app) { vorl::use::deliver_opened_urls({.urls = c.urls}, app); });
    f.t.run_until_parked();
    const auto& last = c.urls.back();
    if (c.page.empty()) {
      EXPECT_EQ(at(0), "/library") << last;
      EXPECT_EQ(raised(first), raised_before.first) << last;
    } else {
      // The target may still be loading when the app has run out of work; either state proves that
      // the navigation began.
      EXPECT_TRUE(router(0)->loading.get_untracked(f.t.app()) || at(0) == c.page)
          << last << " " << at(0);
      EXPECT_EQ(raised(first), raised_before.first + 1) << last;
    }
    EXPECT_EQ(at(1), "/") << "a hand-off opens in one window only";
    EXPECT_EQ(raised(second), raised_before.second) << last;
  }
  // Of a deep link to the updates page and one to a series, the series opens.
  f.t.update([](fw::App& app) {
    // Both links are valid, so this one is about order alone: the later link wins and the updates
    // page must not open.
    vorl::use::deliver_opened_urls(
        {.urls = {"velpra://app/updates", "velpra://app/series?source=mangadex&manga=abc"}}, app);
  });
  f.t.run_until_parked();
  EXPECT_TRUE(router(0)->loading.get_untracked(f.t.app()) ||
              at(0) == "/series?source=mangadex&manga=abc")
      << at(0);
}

// A notification's answer belongs to the window that was active last, and raises none.
TEST(RootNotificationAnswers, ADeepLinkMovesTheLastActiveWindowWithoutRaisingIt) {
  testing::PageFixture f;
  auto platform = fw::testing::install_fake_windows(f.t.app());
  f.t.update([](fw::App& app) { install_router_windows(app); });
  std::vector<fw::Entity<Root>> roots;
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(fw::open_window(f.t.app(), {}, [&](fw::Window& window, fw::App& app) {
      roots.push_back(new_root(window, true, app));
      return fw::AnyView(roots.back());
    }));
  }
  f.t.run_until_parked();
  auto* first = platform->windows()[0];
  auto* second = platform->windows()[1];
  // The older window was active last (the newer one would be the guess without it).
  second->report_active(true);
  second->report_active(false);
  first->report_active(true);
  // The activation listener ignores a window going inactive, so the first window stays the last
  // active one although none is active now.
  first->report_active(false);  // the user went to the notification
  f.t.run_until_parked();
  auto at = [&](std::size_t i) {
    return vorl::router::fmt_location(
        roots[i].read(f.t.app()).outlet.read(f.t.app()).router->location());
  };
  const auto raised = [](const fw::testing::FakePlatformWindow* w) {
    return std::ranges::count(w->requests(), std::string("activate"));
  };
  const auto raised_before = std::pair(raised(first), raised(second));
  const auto loading = [&](std::size_t i) {
    return roots[i].read(f.t.app()).outlet.read(f.t.app()).router->loading.get_untracked(f.t.app());
  };
  // Delivers one answer without an action, only with the given payload, and lets the app finish
  // its work.
  auto answer = [&](std::optional<std::string> payload) {
    f.t.update([&](fw::App& app) {
      vorl::use::deliver_notification_response({.id = "n", .action = {}, .payload = payload}, app);
    });
    f.t.run_until_parked();
  };

  // Without a payload the handler returns before it looks for a window.
  answer(std::nullopt);
  EXPECT_EQ(at(0), "/");
  EXPECT_EQ(at(1), "/");
  answer("velpra://library");
  EXPECT_EQ(at(0), "/") << "a page's path after the scheme is no deep link";
  answer("velpra://app/series?source=s&manga=m");
  EXPECT_TRUE(loading(0) || at(0) == "/series?source=s&manga=m") << at(0);
  EXPECT_EQ(at(1), "/");
  answer("velpra://app/updates");
  EXPECT_EQ(at(0), "/updates") << "a new-chapters notification's link";
  answer("velpra://APP/library");
  EXPECT_EQ(at(0), "/updates") << "the app host is exact";
  EXPECT_EQ(raised(first), raised_before.first);
  EXPECT_EQ(raised(second), raised_before.second);

  // A share belongs to the same window.
  f.t.run_until_parked();
  // The series load from the earlier answer must be over, or the check for loading after the share
  // would pass without the share doing anything.
  ASSERT_FALSE(loading(0));
  f.t.update([](fw::App& app) {
    // The name after the id in the address plays no part in the route: the page expected is the
    // series "abc" of the source "mangadex".
    vorl::use::deliver_received_share({.url = "https://mangadex.org/title/abc/some-name"}, app);
  });
  f.t.run_until_parked();
  // The series page loads its series first: the window is on its way there.
  EXPECT_TRUE(loading(0) || at(0) == "/series?source=mangadex&manga=abc");
  EXPECT_FALSE(loading(1));
  EXPECT_EQ(at(1), "/");
}

// The shell reads the window's bottom cover again after each resize or move; while it is above 0
// the touch tab bar gives way to it.
TEST_F(RootWindowFixture, TheTabBarGivesWayToABottomCoverTheWindowReports) {
  t.update([](fw::App& app) { app.set_global(vorl::components::ResponsiveLayout{1}); });
  native->report_resize({700, 600}, 1);
  refresh();
  ASSERT_TRUE(drawn("tab-bar"));
  // Changes the inset only, without telling the app that the window's bounds changed; the test
  // reports that separately to show which of the two the shell listens to.
  const auto report_cover = [&](float bottom) {
    t.update([&](fw::App& app) {
      static_cast<void>(
          fw::update_window(app, handle, [&](fw::Window& w, fw::PlatformWindow&, fw::App&) {
            w.set_content_insets({}, {.bottom = bottom});
          }));
    });
  };
  report_cover(30);
  refresh();
  EXPECT_TRUE(drawn("tab-bar")) << "read only after the window's bounds change";
  native->report_moved_or_mode_changed();
  refresh();
  EXPECT_FALSE(drawn("tab-bar"));
  // A negative value and minus zero are both not above 0. A cover of 30 is reported before each,
  // so the tab bar is away first and has to come back.
  for (const float none : {-4.0f, -0.0f}) {
    report_cover(30);
    native->report_moved_or_mode_changed();
    refresh();
    report_cover(none);
    native->report_moved_or_mode_changed();
    refresh();
    EXPECT_TRUE(drawn("tab-bar")) << none << " counts as no cover";
  }
}

TEST_F(RootWindowFixture, EachActivationAsksTheScannerOnceWithALibraryFolderSet) {
  int asked = 0;
  t.update([&](fw::App& app) {
    // Replaces the real scan request by a counter, so no folder is scanned.
    shell::set_folder_scan_request(app, [&asked](fw::App&) { ++asked; });
  });
  // Reports inactive first so that the following report is a real change, even if the window was
  // active already.
  auto activate = [&] {
    native->report_active(false);
    native->report_active(true);
    refresh();
  };
  activate();
  EXPECT_EQ(asked, 0) << "no library folder set";

  t.update([&](fw::App& app) {
    settings::persisted_library_folders(app).set({folder.path().string()}, app);
  });
  activate();
  EXPECT_EQ(asked, 1);
  native->report_active(false);
  refresh();
  EXPECT_EQ(asked, 1) << "leaving asks nothing";
  // The clock isn't advanced between the two activations, yet each one reaches the request: the
  // shell itself doesn't hold the second back.
  activate();
  EXPECT_EQ(asked, 2);
}

TEST(CapitalizeFirst, UpperCasesTheFirstCharacterByTheFullMapping) {
  // The literal is in two pieces because a hex escape takes every hex digit that follows: "\x9Fa"
  // would be read as a single escape. The bytes C3 9F are "ß", one character that becomes two
  // letters.
  EXPECT_EQ(capitalize_first("\xC3\x9F" "a"), "SSa");
  EXPECT_EQ(capitalize_first("tamsel sync"), "Tamsel sync");
  // Empty text has no first character and comes back empty.
  EXPECT_EQ(capitalize_first(""), "");
}

}  // namespace
}  // namespace velpra::ui
