/*
 * Drives the shell and its pieces through test windows on a virtual clock, then checks the drawn
 * elements, the accessibility tree, the router and the stored settings. ShellWindow draws the real
 * route table, the smaller fixtures draw the tab bar, the sidebar's lists or the collapse button
 * alone, and the plain tests check tables and service reads. A typical step writes a signal or
 * sends input and then settles, which runs the pending work and draws. Bounds and tree nodes come
 * from the last drawn frame, so a check without a draw in between would look at the old state.
 */
#include "app/shell/shell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_update/app_update.h"
#include "app/data/observed_queries.h"
#include "app/pages/testing/page_fixture.h"
#include "app/root.h"
#include "app/services/cubari_sync.h"
#include "app/services/download_queue_state.h"
#include "app/services/tamsel_sync.h"
#include "app/settings/persisted.h"
#include "app/shell/page_navbar.h"
#include "app/shell/page_search.h"
#include "app/shell/pages.h"
#include "app/shell/service_reads.h"
#include "app/shell/sidebar_open.h"
#include "app/shell/tab_bar.h"
#include "app/start/connectivity.h"
#include "app/updates/update_checker.h"
#include "src/storage/library.h"
#include "src/testing/storage/test_database.h"
#include "framework/accessibility/accessibility.h"
#include "framework/window/testing/test_window.h"
#include "framework/window/window_host.h"
#include "ui-library/components/action/catalog.h"
#include "ui-library/components/forms/size.h"
#include "ui-library/components/input/input.h"
#include "ui-library/components/input/view.h"
#include "ui-library/components/layout/breakpoints.h"
#include "ui-library/router/location.h"
#include "ui-library/router/router.h"
#include "ui-library/router/testing/router_fixture.h"
#include "ui-library/use/device.h"

namespace velpra::ui::shell {
namespace {

using namespace std::chrono_literals;
using fw::accessibility::Role;
using sources::ConnectivityState;

// A window root (no title bar) over the app's services on a private folder, drawing the real
// route table: every page is inside the shell.
class ShellWindow : public ::testing::Test, public testing::PageFixture {
 protected:
  // Tells the router's side of window 0 before open(), whose first draw builds the root and with
  // it the router.
  ShellWindow() {
    windows->open = {vorl::router::WindowId{0}};
    t.update([&](fw::App& app) { vorl::router::set_router_windows(windows, app); });
  }

  // Makes the window and draws it until it is settled. Set field, reader_box and navbar before the
  // call, since the first draws read them.
  void open(fw::Size size = {1180, 760}) {
    shell_win.emplace(t, size, [this](fw::Window& window, fw::App& app) {
      // Made inside the first draw, as new_root needs the window, and kept for the later ones. A
      // test that opens a second window calls root.reset() first, or the new window would go on
      // with the root made for the old one.
      if (!root) root = new_root(window, std::nullopt, app);
      auto column = fw::div().flex().flex_col().size_full();
      if (field) {
        column.child(vorl::components::new_input(fw::ElementId("outside-field"), *field)
                         .render(window, app));
      }
      if (reader_box) {
        column.child(fw::AnyElement(fw::div()
                                        .id("reader-box")
                                        .key_context("Reader")
                                        .h(fw::px(40))
                                        .flex_none()
                                        .track_focus(reader_focus)));
      }
      if (navbar) {
        auto row = fw::div().flex().flex_row().h(fw::px(48)).flex_none();
        if (auto back = navbar_back_button(window, app)) row.child(std::move(*back));
        row.child(navbar_menu_button(window, app));
        row.child(navbar_collapse_button(window, app));
        column.child(padded_toolbar_row(fw::AnyElement(std::move(row))));
      }
      // The root takes the height the extra rows leave; the minimum of 0 lets it shrink below the
      // height of its content.
      column.child(fw::AnyElement(
          fw::div().flex_1().min_h(fw::px(0)).child(fw::AnyView(*root).into_element())));
      return fw::AnyElement(std::move(column));
    });
    settle();
  }
  // Switches the whole app to the touch layout. Call it before open(), so that the first frame
  // goes by it.
  void touch_mode() {
    t.update([](fw::App& app) { app.set_global(vorl::components::ResponsiveLayout{1}); });
  }
  // Two rounds, because a draw can itself write signals or start work, as the measure of the
  // sidebar's lists does, and the next draw has to show the outcome.
  void settle() {
    t.run_until_parked();
    shell_win->draw();
    t.run_until_parked();
    shell_win->draw();
  }
  // The clock moves in one jump and the frames are drawn afterwards: an animation sees the new
  // time, not the moments between.
  void advance(fw::Duration d) {
    t.advance_clock(d);
    settle();
  }
  // Goes through the current root, so it stays right after a test has replaced the root. Needs an
  // open() before it.
  std::shared_ptr<vorl::router::RouterState> router() {
    return root->read(t.app()).outlet.read(t.app()).router;
  }
  std::string path() { return router()->location().path; }
  // Pushes a history entry, which gives the back button somewhere to go, and settles, so the new
  // page is drawn on return.
  void go_to(std::string_view href) {
    t.update([&](fw::App& app) {
      router()->navigate(vorl::router::parse_path_location(href), vorl::router::HistoryMode::push(),
                         app);
    });
    settle();
  }
  bool showing(const char* id) { return shell_win->find(fw::ElementId(id)).has_value(); }
  void click(const char* id) { click(fw::ElementId(id)); }
  void click(const fw::ElementId& id) {
    // Aims at the centre of the box in the last frame, then settles, so the next check sees what
    // the click did.
    shell_win->click(shell_win->center_of(id));
    settle();
  }
  // Refers to the window's own tree: ask again after a draw and do not keep nodes across it.
  const fw::accessibility::Tree& tree() { return shell_win->window().accessibility_tree(); }
  // Keeps the order of the tree and the empty names, so a caller can compare the order as well as
  // the names.
  std::vector<std::string> names_of(Role role) {
    std::vector<std::string> names;
    for (const auto& node : tree().nodes) {
      if (node.role == role) names.push_back(node.name);
    }
    return names;
  }
  // The first node with exactly this name, or null. The pointer leads into the tree of the last
  // frame, so use it before the next draw.
  const fw::accessibility::Node* node_named(std::string_view name) {
    for (const auto& node : tree().nodes) {
      if (node.name == name) return &node;
    }
    return nullptr;
  }
  // A node's texts are the half-open range from text_begin to text_end: 3 and 5 join the texts 3
  // and 4, with nothing between them.
  std::string text_of(const fw::accessibility::Node& node) {
    std::string text;
    for (auto i = node.text_begin; i < node.text_end; ++i) text += tree().texts[i];
    return text;
  }
  // The text drawn inside the element `id` (through the accessibility tree).
  std::string drawn_text(const char* id) {
    const auto bounds = shell_win->find(fw::ElementId(id));
    if (!bounds) return {};
    std::string text;
    for (const auto& node : tree().nodes) {
      if (node.bounds == *bounds && node.text_end > node.text_begin) return text_of(node);
    }
    return text;
  }
  // Takes the function that yields a setting's signal, as the signal is looked up inside the app
  // update. T is deduced from both arguments and must agree: a float setting needs 18.0f, and 18
  // does not compile.
  template <class T>
  void set(vorl::use::Signal<T> (*setting)(fw::App&), T value) {
    t.update([&](fw::App& app) { setting(app).set(value, app); });
    settle();
  }
  void set_connection(ConnectivityState state) {
    // render_shell gets its signal from the same function, so a write here reaches the shell's
    // tracked read.
    t.update([&](fw::App& app) { start::create_connectivity_signal(app).set(state, app); });
    settle();
  }
  // Empty without a notice, else the known title found among the drawn texts. A notice with any
  // other title gives "?", so a test that expects none or a known one fails visibly.
  std::string notice_title() {
    if (!showing("source-trouble")) return {};
    for (const char* title : {"Offline: showing downloaded chapters", "MangaDex isn't responding",
                              "MangaDex asked to slow down"}) {
      for (const auto& text : tree().texts) {
        if (text == title) return title;
      }
    }
    return "?";
  }
  bool drawer_open() {
    return t.update([](fw::App& app) { return sidebar_open(app).get_untracked(app); });
  }

  std::shared_ptr<vorl::router::testing::FakeRouterWindows> windows =
      std::make_shared<vorl::router::testing::FakeRouterWindows>();
  std::optional<fw::Entity<Root>> root;
  // A text field above the root, standing in for any field of the window.
  std::optional<fw::Entity<vorl::components::InputState>> field;
  // The page navbar's pieces above the root.
  bool navbar = false;
  // A focusable box in the reader's key context above the root.
  bool reader_box = false;
  fw::FocusHandle reader_focus;
  // Declared last and so destroyed first, while the root, the field and the flags its draw
  // callback uses still exist.
  std::optional<fw::testing::TestWindow> shell_win;
};

TEST_F(ShellWindow, TheSidebarListsThePagesAndItsFooter) {
  open();
  std::vector<std::string> links;
  // Links without a name are left out, so the count below is one of named links.
  for (const auto& name : names_of(Role::Link)) {
    if (!name.empty()) links.push_back(name);
  }
  // The home page's own links follow the sidebar's.
  ASSERT_GE(links.size(), 9u);
  // The check before this has to end the test on a shorter list, which resize would fill up with
  // empty names.
  links.resize(9);
  EXPECT_EQ(links, (std::vector<std::string>{"Home", "Library", "Explore", "Updates", "History",
                                             "Bookmarks", "Stats", "Downloads", "Settings"}));
  const auto buttons = names_of(Role::Button);
  EXPECT_NE(std::ranges::find(buttons, "Turn incognito on"), buttons.end());

  // The accessible name spells the version out and the drawn text shortens it; both literals
  // change with the app's version.
  const auto* version = node_named("Velpra 0.3.1");
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(text_of(*version), "v0.3.1");
  EXPECT_TRUE(showing("sidebar-product"));

  // The settings list sits at the bottom of the lists' column, under the main list.
  const auto main = shell_win->find(fw::ElementId("links"));
  const auto secondary = shell_win->find(fw::ElementId("links-secondary"));
  const auto lists = shell_win->find(fw::ElementId("sidebar-lists"));
  ASSERT_TRUE(main && secondary && lists);
  EXPECT_LT(main->bottom(), secondary->top());
  // Half a pixel is allowed for rounding in the layout.
  EXPECT_NEAR(secondary->bottom(), lists->bottom(), 0.5f);
}

TEST_F(ShellWindow, CollapsingMovesTheWidthAndMarksTheSidebarCollapsedOnlyAtTheEnd) {
  open();
  // Looks the box up on each call, as the width wanted is that of the newest frame.
  auto width = [&] { return shell_win->find(fw::ElementId("main"))->size.width; };
  EXPECT_EQ(width(), 240);  // 15 rem

  set(settings::persisted_sidebar_collapsed, true);
  // Half of the 200 ms. The easing decides the exact width at this moment, so the test asks only
  // for a value between the two ends.
  advance(100ms);
  const float midway = width();
  EXPECT_GT(midway, 64);
  EXPECT_LT(midway, 240);
  EXPECT_TRUE(showing("sidebar-product")) << "not collapsed while the width moves";
  // Completes the 200 ms: t reaches 1, and the final width and the collapsed look arrive in the
  // same frame.
  advance(100ms);
  EXPECT_EQ(width(), 64);
  EXPECT_FALSE(showing("sidebar-product"));
  const auto logo = shell_win->find(fw::ElementId("sidebar-logo"));
  ASSERT_TRUE(logo);
  EXPECT_EQ(logo->size.width, 28);
  // Collapsed: the incognito button has no label but its tooltip text, the version is centred.
  const auto* button = node_named("Turn incognito on");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(text_of(*button), "");
  const auto version = shell_win->find(fw::ElementId("app-version"));
  ASSERT_TRUE(version);

  // A wider setting moves the expanded width, to the fraction of a pixel it gives (W × 16 px).
  set(settings::persisted_sidebar_width, 18.0f);
  set(settings::persisted_sidebar_collapsed, false);
  // The whole motion back to expanded: 18 × 16 = 288 px.
  advance(200ms);
  EXPECT_EQ(width(), 288);
  set(settings::persisted_sidebar_width, 15.3f);
  advance(200ms);
  EXPECT_FLOAT_EQ(width(), 244.8f);
}

// What a setting's file holds once the store has written it.
std::string stored(const std::filesystem::path& folder, const char* key) {
  // A missing file gives an empty string, so the comparison fails with a readable difference.
  std::ifstream in(folder / "settings" / (std::string(key) + ".json"));
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(ShellWindow, DraggingTheHandleKeepsTheWidthInRemAndACollapseInItsSetting) {
  open();
  // Ids nest: the handle is a child of the sidebar's id, and the hit area a child of the handle.
  const fw::ElementId hit_area = fw::child_id(fw::child_id("main", "handle"), "hit-area");
  fw::HeldButtons left;
  left.set(fw::MouseButton::Left, true);
  // Plays a drag as events: press, a move with the left button held, release. The start is looked
  // up for each drag, because the handle moves with the width.
  auto drag = [&](float by) {
    const fw::Point start = shell_win->center_of(hit_area);
    shell_win->move_to(start);
    shell_win->press(start);
    shell_win->move_to({start.x + by, start.y}, left);
    shell_win->release({start.x + by, start.y});
    settle();
  };
  // 48 px are 3 rem, so 15 becomes 18.
  drag(48);
  EXPECT_FLOAT_EQ(
      t.update([](fw::App& app) { return settings::persisted_sidebar_width(app).get(app); }),
      18.0f);
  EXPECT_EQ(shell_win->find(fw::ElementId("main"))->size.width, 288);
  // From 288 px this heads for 28 px, far below the minimum of 160, and the sidebar collapses. The
  // width setting is not touched by it: the file below still holds 18.0.
  drag(-260);
  EXPECT_TRUE(
      t.update([](fw::App& app) { return settings::persisted_sidebar_collapsed(app).get(app); }));
  // Gives the store time to write both files before they are read.
  advance(1s);
  EXPECT_EQ(stored(folder.path(), "sidebar-width"), "18.0");
  EXPECT_EQ(stored(folder.path(), "sidebar-collapsed"), "true");
}

TEST_F(ShellWindow, ReducedMotionCollapsesAtOnce) {
  t.update([](fw::App& app) { fw::set_reduced_motion(app, true); });
  open();
  set(settings::persisted_sidebar_collapsed, true);
  // No time passes between the setting and this check, so a running tween would still show a width
  // above 64.
  EXPECT_EQ(shell_win->find(fw::ElementId("main"))->size.width, 64);
}

TEST_F(ShellWindow, IncognitoButtonSetsTheOppositeOfWhatItShowed) {
  open();
  const auto at = shell_win->center_of(fw::ElementId("sidebar-incognito"));
  // Two presses before the next frame: both set what the drawn button offered.
  shell_win->move_to(at);
  // The events go straight to the window, as click() would draw between the presses. A button that
  // flipped the current value would end where it began after two presses; this one sets what its
  // frame offered, so both presses turn incognito on.
  for (int press = 0; press < 2; ++press) {
    shell_win->window().dispatch_event(fw::MouseDownEvent{fw::MouseButton::Left, at, {}, 1},
                                       t.app());
    shell_win->window().dispatch_event(fw::MouseUpEvent{fw::MouseButton::Left, at, {}, 1}, t.app());
  }
  settle();
  EXPECT_TRUE(t.update([](fw::App& app) { return settings::incognito_setting(app).get(app); }));
  EXPECT_NE(node_named("Turn incognito off"), nullptr);
  // Time for the thumb to finish its slide before its position is measured.
  advance(200ms);
  EXPECT_EQ(shell_win->find(fw::ElementId("incognito-switch-thumb"))->left() -
                shell_win->find(fw::ElementId("incognito-switch-track"))->left(),
            14)
      << "the thumb slid 12 px from its 2 px padding";
  EXPECT_TRUE(showing("incognito-band"));

  // The band's own button turns it off, and the sidebar follows.
  click("incognito-band-off");
  EXPECT_FALSE(t.update([](fw::App& app) { return settings::incognito_setting(app).get(app); }));
  EXPECT_NE(node_named("Turn incognito on"), nullptr);
}

TEST_F(ShellWindow, CountBadgesOnUpdatesAndDownloads) {
  open();
  // Puts a bare state signal where the download queue would publish its own, so the test sets the
  // counts without running a queue.
  auto queue = t.update([](fw::App& app) {
    vorl::use::Signal<services::DownloadQueueState> state({}, app);
    services::set_download_queue_state_signal(app, state);
    return state;
  });
  // Installed after the first frame: a page change draws the shell again. (The library's tabs
  // show counts of their own.)
  go_to("/bookmarks");
  struct Case {
    std::size_t queued;
    bool running;
    std::string badge;  // empty: none
  };
  // 12344 waiting and one running make 12345. The sidebar shows the number in full, unlike
  // tab_badge_text, which stops at 99+.
  for (const Case& c : {Case{0, false, ""}, Case{1, false, "1"}, Case{12344, true, "12345"}}) {
    services::DownloadQueueState state;
    state.queued.resize(c.queued);
    if (c.running) state.current = services::ChapterKey{"md", "m", "c"};
    t.update([&](fw::App& app) { queue.set(state, app); });
    settle();
    // Without an expected badge this starts as found; that case is checked the other way round
    // below, where no text may be "0".
    bool found = c.badge.empty();
    for (const auto& text : tree().texts) found = found || text == c.badge;
    EXPECT_TRUE(found) << c.badge;
    if (c.badge.empty()) {
      for (const auto& text : tree().texts) EXPECT_NE(text, "0");
    }
  }
}

TEST_F(ShellWindow, ConnectionNoticeClosesUntilTheTroubleChanges) {
  open();
  EXPECT_FALSE(showing("source-trouble"));
  set_connection(ConnectivityState::Offline);
  EXPECT_EQ(notice_title(), "Offline: showing downloaded chapters");

  // Stores Offline as the dismissed trouble, so later draws in that state leave the notice out.
  click(fw::child_id(fw::ElementId("source-trouble"), "close"));
  EXPECT_EQ(notice_title(), "");
  go_to("/library");
  EXPECT_EQ(notice_title(), "") << "closed across page changes in this shell";

  // Another trouble differs from the dismissed one, so its notice appears although the first was
  // closed.
  set_connection(ConnectivityState::SourceNotResponding);
  EXPECT_EQ(notice_title(), "MangaDex isn't responding");
  // The notice pushed the page's panel down under the resting pointer: hover waits for it to rest.
  advance(std::chrono::milliseconds(100));
  click(fw::child_id(fw::ElementId("source-trouble"), "close"));
  EXPECT_EQ(notice_title(), "");

  // Recovering for one draw and failing again brings it back.
  set_connection(ConnectivityState::Online);
  // The call before this settled, so the shell was drawn once while online, and that draw cleared
  // the dismissed trouble. Both writes without a draw between them would leave the notice closed.
  set_connection(ConnectivityState::SourceNotResponding);
  EXPECT_EQ(notice_title(), "MangaDex isn't responding");
}

TEST_F(ShellWindow, PageChordsOnTheVirtualClock) {
  open();
  struct Step {
    const char* key;
    fw::Duration wait;  // before the key
  };
  // home tells whether the keys end on the home page; if not, the page has to stay the library.
  struct Case {
    const char* name;
    std::vector<Step> keys;
    bool home;
  };
  // The limit is inclusive: 800 ms between the keys still count and 801 do not. A second g starts
  // the wait anew, an unrelated key ends it, g b and g t are bound to nothing, and Shift held with
  // both keys changes nothing.
  const Case cases[] = {
      {"g h", {{"g", 0ms}, {"h", 100ms}}, true},
      {"g h at 800 ms", {{"g", 0ms}, {"h", 800ms}}, true},
      {"g h at 801 ms", {{"g", 0ms}, {"h", 801ms}}, false},
      {"g g h", {{"g", 0ms}, {"g", 100ms}, {"h", 100ms}}, true},
      {"g x h", {{"g", 0ms}, {"x", 100ms}, {"h", 100ms}}, false},
      {"g b", {{"g", 0ms}, {"b", 100ms}}, false},
      {"g t", {{"g", 0ms}, {"t", 100ms}}, false},
      {"shift held", {{"shift-g", 0ms}, {"shift-h", 100ms}}, true},
  };
  for (const Case& c : cases) {
    // Starts away from the home page, so that arriving there proves the chord ran.
    go_to("/library");
    for (const Step& step : c.keys) {
      t.advance_clock(step.wait);
      shell_win->keystroke(step.key);
    }
    settle();
    EXPECT_EQ(path(), c.home ? "/" : "/library") << c.name;
    t.advance_clock(1s);  // nothing pending into the next case
  }

  // Every chord of the table, in order; explore last, as its search box takes the keys.
  const std::pair<const char*, const char*> table[] = {
      {"l", "/library"},  {"u", "/updates"}, {"y", "/history"}, {"d", "/downloads"},
      {"s", "/settings"}, {"h", "/"},        {"e", "/explore"}};
  for (const auto& [key, expected] : table) {
    // No time passes between the two keys, so only the table's mapping is tested here, not the
    // wait.
    shell_win->keystroke("g");
    shell_win->keystroke(key);
    settle();
    EXPECT_EQ(path(), expected) << key;
  }
}

TEST_F(ShellWindow, ChordKeysInATextFieldOrAnotherWindow) {
  field = t.update([](fw::App& app) { return vorl::components::new_input_state_with_str(app); });
  open();
  go_to("/library");
  click("outside-field");
  // Both keys arrive in the chord's order, but as text for the focused field.
  shell_win->type_text("gh");
  settle();
  EXPECT_EQ(path(), "/library");
  // Staying on the page is not enough: the letters must also have reached the field and not been
  // swallowed by the chord.
  EXPECT_EQ(
      t.update([&](fw::App& app) { return vorl::components::display_text_for(field->read(app)); }),
      "gh");

  // A g typed in the field still waits for its second key outside it.
  t.advance_clock(1s);
  // The g goes to the field, the click moves the focus out of it, and the h follows 500 ms later,
  // within the 800 allowed, so the chord completes.
  shell_win->type_text("g");
  click("shell-page");
  t.advance_clock(500ms);
  shell_win->keystroke("h");
  settle();
  EXPECT_EQ(path(), "/");

  // A second window's keys do not reach this shell.
  go_to("/library");
  // A window of the same app without a shell. The chords were attached to the first window, so
  // these keys find no binding.
  fw::testing::TestWindow other(t, {400, 300},
                                [](fw::Window&, fw::App&) { return fw::AnyElement(fw::div()); });
  other.keystroke("g");
  other.keystroke("h");
  settle();
  EXPECT_EQ(path(), "/library");
}

TEST_F(ShellWindow, NoChordActsWithTheFocusInTheReader) {
  reader_box = true;
  open();
  go_to("/library");
  reader_focus.focus(shell_win->window());
  // Draws once more, so the new focus is part of a frame before the keys are sent. navigate_chord
  // then finds the box's "Reader" context and drops the navigation.
  shell_win->draw();
  shell_win->keystroke("g");
  shell_win->keystroke("h");
  settle();
  EXPECT_EQ(path(), "/library");
}

TEST_F(ShellWindow, ALocationChangeClosesTheDrawer) {
  touch_mode();
  // 700 px in touch mode is class 0, the layout with the tab bar and the drawer.
  open({700, 600});
  go_to("/settings");
  ASSERT_TRUE(showing("tab-bar"));
  // More opens the drawer and keeps the page.
  click("tab-more");
  EXPECT_TRUE(drawer_open());
  // Had the tab navigated as well, the shell's step on a location change would have closed the
  // drawer again.
  EXPECT_EQ(path(), "/settings");
  settle();
  EXPECT_TRUE(drawer_open()) << "it stays open";

  // Here the location does change, and the drawer closes without being touched.
  go_to("/library");
  EXPECT_FALSE(drawer_open());
}

TEST_F(ShellWindow, TabBarMarksAndPresses) {
  touch_mode();
  open({700, 600});
  // The tab bar's marked tabs (a page's own tab strips aside).
  auto marked = [&] {
    const auto t = tree();
    const auto in_tab_bar = [&](std::size_t i) {
      // Climbs from the tab through its parents until it meets the navigation named "Pages".
      // Running out of parents means the tab belongs to the page.
      for (auto p = t.nodes[i].parent; p; p = t.nodes[*p].parent) {
        if (t.nodes[*p].role == Role::Navigation && t.nodes[*p].name == "Pages") return true;
      }
      return false;
    };
    std::vector<std::string> names;
    for (std::size_t i = 0; i < t.nodes.size(); ++i) {
      const auto& node = t.nodes[i];
      if (node.role == Role::Tab && node.properties.selected && in_tab_bar(i)) {
        names.push_back(node.name);
      }
    }
    return names;
  };
  EXPECT_EQ(marked(), std::vector<std::string>{"Home"});
  // The bar is the last navigation in the tree, so it is read out after the sidebar's and the
  // page's own.
  EXPECT_EQ(names_of(Role::Navigation).back(), "Pages");

  // Every press gives the device its tap feedback, even one that goes nowhere.
  struct HintCounter : vorl::use::DeviceAdapter {
    // Keeps the kinds in order, so the check at the end covers how many hints came as well as
    // which.
    std::vector<std::uint8_t> hints;
    bool device_hint(std::uint8_t kind) override {
      hints.push_back(kind);
      return true;
    }
  };
  const auto device = std::make_shared<HintCounter>();
  // Set without an app, so it is not bound to this test's app; it is taken off again below before
  // the test goes on.
  vorl::use::set_device_adapter(device);
  go_to("/library");
  // This path belongs to no tab, so last_tab still holds Library from the page before.
  go_to("/series?source=md&manga=m1");
  EXPECT_EQ(marked(), std::vector<std::string>{"Library"}) << "a series page keeps Library";
  // Library is marked but is not the current page, so the press has to lead there and must not
  // count as already done.
  click("tab-library");
  EXPECT_EQ(path(), "/library");
  const auto entries = router()->history().size();
  click("tab-library");
  EXPECT_EQ(router()->history().size(), entries) << "on the library page it does nothing";
  vorl::use::set_device_adapter(nullptr);
  // Two presses and two hints, the second from the press that left the history alone.
  EXPECT_EQ(device->hints, (std::vector<std::uint8_t>{3, 3}));

  // A page without a tab of its own is gathered under More.
  go_to("/stats");
  EXPECT_EQ(marked(), std::vector<std::string>{"More"});
  const auto before = router()->history().size();
  // go_to pushed /stats before the count was taken, so what is compared is the tab's own effect on
  // the history.
  click("tab-updates");
  EXPECT_EQ(path(), "/updates");
  EXPECT_EQ(router()->history().size(), before) << "a tab replaces the page it leaves";
}

TEST_F(ShellWindow, TabBarShowsBelow768PxInTouchModeOnly) {
  open({767, 600});
  EXPECT_FALSE(showing("tab-bar")) << "touch mode off";
  root.reset();
  touch_mode();
  open({767, 600});
  EXPECT_TRUE(showing("tab-bar"));
  // 768 is the first width of class 1, which holds the sidebar collapsed and has no tab bar.
  shell_win->resize({768, 600});
  settle();
  EXPECT_FALSE(showing("tab-bar"));
}

TEST_F(ShellWindow, TouchClassOneHoldsTheSidebarCollapsed) {
  touch_mode();
  // 900 px lies in class 1, from 768 to 1023 px.
  open({900, 600});
  advance(200ms);
  EXPECT_EQ(shell_win->find(fw::ElementId("main"))->size.width, 64);
  EXPECT_FALSE(shell_win->find(fw::child_id(fw::ElementId("main"), "handle")))
      << "no resize handle";

  // Past class 1 the shell goes by the setting again. The setting was never written, so the
  // sidebar returns to 15 rem, 240 px.
  shell_win->resize({1100, 600});
  settle();
  advance(200ms);
  EXPECT_EQ(shell_win->find(fw::ElementId("main"))->size.width, 240);
  EXPECT_FALSE(
      t.update([](fw::App& app) { return settings::persisted_sidebar_collapsed(app).get(app); }));
}

// Touch mode off: a narrow window is laid out as a wide one, with the sidebar inline as the
// settings say and the page navbar's collapse toggle in place of the drawer's menu button.
TEST_F(ShellWindow, ANarrowDesktopWindowKeepsTheWideLayout) {
  // A missing sidebar gives -1, so the comparison fails with the width in its message and the test
  // can go on.
  auto sidebar_width = [&] {
    const auto box = shell_win->find(fw::ElementId("main"));
    return box ? box->size.width : -1.0f;
  };
  // The signs of the wide layout: the collapse toggle and the resize handle are there, the menu
  // button and the tab bar are not, and the sidebar has the width of its setting.
  auto expect_wide = [&](float width) {
    EXPECT_TRUE(showing("collapse")) << width;
    EXPECT_FALSE(showing("menu")) << width;
    EXPECT_FALSE(showing("tab-bar")) << width;
    EXPECT_TRUE(shell_win->find(fw::child_id(fw::ElementId("main"), "handle"))) << width;
    EXPECT_EQ(sidebar_width(), 240) << width;
  };
  // 1023 and 767 are just below the two breakpoints, where touch mode would change the layout.
  for (const float width : {1180.0f, 1023.0f, 900.0f, 767.0f, 700.0f}) {
    // Settings outlive the window within this test, which is why the loop expands the sidebar
    // again before the next width.
    root.reset();
    open({width, 600});
    go_to("/library");
    expect_wide(width);

    click("collapse");
    EXPECT_TRUE(t.update(
        [](fw::App& app) { return settings::persisted_sidebar_collapsed(app).get(app); }))
        << width;
    advance(200ms);
    EXPECT_EQ(sidebar_width(), 64) << width;
    EXPECT_TRUE(showing("collapse")) << width << ": drawn again, still there to expand";
    set(settings::persisted_sidebar_collapsed, false);
    advance(200ms);

    // A page drawn outside the shell has no drawer to open either.
    go_to("/nowhere");
    ASSERT_TRUE(showing("not-found")) << width;
    EXPECT_FALSE(showing("menu")) << width;
  }

  // Narrowing a wide window across both breakpoints changes nothing either.
  root.reset();
  open({1180, 600});
  go_to("/library");
  shell_win->resize({700, 600});
  settle();
  expect_wide(700);
}

TEST_F(ShellWindow, NavbarPiecesOnTheDesktop) {
  navbar = true;
  open();
  go_to("/library");
  EXPECT_FALSE(showing("back")) << "never on the desktop";
  EXPECT_TRUE(showing("collapse"));
  click("collapse");
  EXPECT_TRUE(
      t.update([](fw::App& app) { return settings::persisted_sidebar_collapsed(app).get(app); }));
  // Long enough for the setting to reach its file, from which the next app reads.
  advance(1s);

  // The next start on the same folder starts collapsed.
  fw::TestApp next;
  // The second app shares the settings folder with the first and nothing else, so a collapsed
  // sidebar can only come from the file.
  vorl::use::set_storage_folder(next.app(), folder.path() / "settings");
  EXPECT_TRUE(next.update(
      [](fw::App& app) { return settings::persisted_sidebar_collapsed(app).get(app); }));
}

TEST_F(ShellWindow, NavbarPiecesInTouchMode) {
  navbar = true;
  touch_mode();
  open({700, 600});
  // The window has just opened, so its history holds nothing to go back to.
  EXPECT_FALSE(showing("back")) << "no earlier entry";
  EXPECT_FALSE(showing("menu"));
  EXPECT_FALSE(showing("collapse"));
  go_to("/library");
  go_to("/stats");
  // The two navigations pushed entries; going back from /stats leads to the one before it.
  ASSERT_TRUE(showing("back"));
  click("back");
  EXPECT_EQ(path(), "/library");
}

TEST_F(ShellWindow, CtrlKOpensThePageSearchWithItsFieldFocused) {
  open();
  go_to("/library");
  EXPECT_TRUE(shell_win->keystroke("ctrl-k"));
  // Lets the dialog open fully before its contents are looked at.
  advance(300ms);
  EXPECT_EQ(names_of(Role::Dialog), std::vector<std::string>{"Search\u2026"});
  const fw::accessibility::Node* focused = nullptr;
  for (const auto& node : tree().nodes) {
    if (node.focused) focused = &node;
  }
  ASSERT_NE(focused, nullptr);
  // The shell's own placeholder identifies the field: the focus is in this search and not in an
  // input of the page.
  EXPECT_EQ(focused->properties.placeholder, kShellSearchPlaceholder);

  // An item of "Go to" leads to its page.
  shell_win->type_text("Stats");
  advance(300ms);
  // Looked up by role as well as name, since the sidebar has a link called Stats too.
  std::optional<fw::Point> option;
  for (const auto& node : tree().nodes) {
    if (node.role == Role::Option && node.name == "Stats") option = node.bounds.center();
  }
  ASSERT_TRUE(option);
  shell_win->click(*option);
  advance(300ms);
  EXPECT_EQ(path(), "/stats");

  // Typing narrows the list to its best match, which Enter runs (the text field's keys are the
  // program's, registered at its start).
  t.update([](fw::App& app) {
    vorl::components::register_library_actions(app);
    vorl::components::register_text_input_bindings(app);
  });
  EXPECT_TRUE(shell_win->keystroke("ctrl-k"));
  advance(300ms);
  // Of the page names only Downloads fits this text, so Enter has one clear item to run.
  shell_win->type_text("Downl");
  advance(300ms);
  shell_win->keystroke("enter");
  advance(300ms);
  EXPECT_EQ(path(), "/downloads");
}

// The search's "Library" group is the library as it stands: a series added or retitled while the
// search is open is listed at once, under its new title.
TEST_F(ShellWindow, TheOpenSearchListsTheLibraryAsItStands) {
  // Writes to the database, then invalidates the queries, so that the library's observer reads it
  // again. Writing an id that is already there replaces its title. A failed ASSERT in here leaves
  // the lambda, not the whole test.
  const auto put = [&](const char* id, const char* title) {
    records::LibraryEntry entry;
    entry.manga = storage::testing::manga("md", id, title);
    ASSERT_TRUE(storage::add_to_library(*database, entry));
    t.update([](fw::App& app) { data::invalidate_db_queries(app); });
    advance(300ms);
  };
  // The prefix keeps the search's page items out of the result.
  const auto options = [&] {
    std::vector<std::string> names;
    for (const auto& node : tree().nodes) {
      if (node.role == Role::Option && node.name.starts_with("Series ")) {
        names.push_back(node.name);
      }
    }
    return names;
  };
  open();
  put("a", "Series A");
  EXPECT_TRUE(shell_win->keystroke("ctrl-k"));
  advance(300ms);
  EXPECT_EQ(options(), std::vector<std::string>{"Series A"});
  // The search stays open over both writes, one adding a series and one retitling the first;
  // closing it would hide a list that is read only on opening.
  put("b", "Series B");
  put("a", "Series A, renamed");
  auto listed = options();
  // The order of the items is not tested here, so they are sorted before the comparison.
  std::ranges::sort(listed);
  EXPECT_EQ(listed, (std::vector<std::string>{"Series A, renamed", "Series B"}));
}

TEST(ShellTables, SearchGroups) {
  const auto pages = pages_search_group();
  EXPECT_EQ(pages.id, "pages");
  EXPECT_EQ(pages.label, "Go to");
  std::vector<std::string> items;
  for (const auto& item : pages.items) {
    // Puts value, label and target into one string, so that a mismatch shows the whole item.
    items.push_back(item.value + " " + item.label + " " + vorl::router::fmt_link_target(*item.to));
  }
  EXPECT_EQ(items, (std::vector<std::string>{
                       "home Home /", "library Library /library", "explore Explore /explore",
                       "updates Updates /updates", "history History /history",
                       "bookmarks Bookmarks /bookmarks", "stats Stats /stats",
                       "downloads Downloads /downloads", "settings Settings /settings"}));

  // render_shell relies on getting none here to leave the group out.
  EXPECT_FALSE(library_search_group({}));
  records::LibraryEntry entry;
  entry.manga.id.text = "x";
  entry.manga.title = "X marks";
  entry.manga.attribution.source.text = "local";
  const auto library = library_search_group({entry});
  ASSERT_TRUE(library);
  EXPECT_EQ(library->id, "library");
  EXPECT_EQ(library->label, "Library");
  const auto& library_items = vorl::components::palette_group_items(*library);
  ASSERT_EQ(library_items.size(), 1u);
  // Source and id both go into the value, so the same id from two sources gives two different
  // items.
  EXPECT_EQ(library_items[0].value, "series-local-x");
  EXPECT_EQ(library_items[0].label, "X marks");
  EXPECT_EQ(library_items[0].icon, "i-lucide-book");
  EXPECT_EQ(vorl::router::fmt_link_target(*library_items[0].to), "/series?source=local&manga=x");
}

TEST(ShellServiceReads, AbsentServicesReadAsIdle) {
  fw::TestApp t;
  t.update([](fw::App& app) {
    EXPECT_EQ(download_count(app), 0u);
    EXPECT_FALSE(update_available(app));
    EXPECT_FALSE(scan_folders_if_due(app));
    // Installs a signal and not a value: the set(false) below shows in the next read without a
    // second installation.
    vorl::use::Signal<bool> offer(true, app);
    set_update_available_signal(app, offer);
    EXPECT_TRUE(update_available(app));
    offer.set(false, app);
    EXPECT_FALSE(update_available(app));
  });
}

TEST(ShellTables, TabOfPathAndBadges) {
  struct Case {
    const char* path;
    std::optional<Tab> tab;
  };
  // Pages without a tab of their own map to More, but a series page maps to none, which lets the
  // shell keep the earlier mark. The match is case-sensitive, so /Library is no page either.
  for (const Case& c :
       {Case{"/", Tab::Home}, Case{"/library", Tab::Library}, Case{"/updates", Tab::Updates},
        Case{"/explore", Tab::Explore}, Case{"/history", Tab::More}, Case{"/stats", Tab::More},
        Case{"/settings", Tab::More}, Case{"/bookmarks", Tab::More}, Case{"/downloads", Tab::More},
        Case{"/series", std::nullopt}, Case{"/Library", std::nullopt}, Case{"", std::nullopt}}) {
    EXPECT_EQ(tab_of_path(c.path), c.tab) << c.path;
  }
  EXPECT_EQ(tab_badge_text(1), "1");
  // 99 is the last count shown as it is.
  EXPECT_EQ(tab_badge_text(99), "99");
  EXPECT_EQ(tab_badge_text(100), "99+");
}

TEST(ShellTables, ContentHeightIsTheGroupsAndTheirGaps) {
  fw::TestApp t;
  fw::App& app = t.app();
  // NaN equals no total, so a measure that wrote nothing would fail the first comparison.
  const vorl::use::Signal<float> height(std::numeric_limits<float>::quiet_NaN(), app);
  const fw::Bounds one[] = {{{0, 0}, {10, 30}}};
  // The third row starts at 500 although the second ends at 66: that distance is not content. The
  // total is 30 + 20 + 40 and two gaps of 16, so 122. With no rows there is no gap to count and
  // the total is 0.
  const fw::Bounds three[] = {{{0, 0}, {10, 30}}, {{0, 46}, {10, 20}}, {{0, 500}, {10, 40}}};
  struct Case {
    std::span<const fw::Bounds> rows;
    float total;
  } cases[] = {{one, 30}, {three, 30 + 20 + 40 + 2 * 16}, {{}, 0}};
  for (const auto& c : cases) {
    measure_sidebar_rows(c.rows, height, app);
    EXPECT_EQ(height.get_untracked(app), c.total) << c.rows.size();
  }
}

// The launch installs these services before any window; a window that finds one missing has no
// way to draw what it shows, and stops naming the global.
TEST(ServiceGlobalsDeathTest, AMissingServiceStopsTheProgramNamingItsGlobal) {
  struct Case {
    const char* global;
    void (*read)(fw::App&);
  } cases[] = {
      {"GlobalUpdate", [](fw::App& app) { static_cast<void>(app_update::required_global_update(app)); }},
      {"GlobalSync", [](fw::App& app) { static_cast<void>(services::cubari_sync_state(app)); }},
      {"GlobalTamsel", [](fw::App& app) { static_cast<void>(services::tamsel_sync_state(app)); }},
      {"GlobalChecker",
       [](fw::App& app) { static_cast<void>(updates::update_checker_state(app)); }},
      {"GlobalChecker", [](fw::App& app) { updates::check_now(app); }},
  };
  for (const Case& c : cases) {
    // The app is made inside the statement, so it lives and ends in the child process and the loop
    // goes on with the next row. The global's name is matched against what the child writes to its
    // error output.
    EXPECT_DEATH(
        {
          fw::TestApp t;
          t.update(c.read);
        },
        c.global);
  }
}

}  // namespace
}  // namespace velpra::ui::shell

namespace velpra::ui::shell {
namespace {

// The tab bar alone, drawn from the input the test sets.
class TabBarAlone : public ::testing::Test, public testing::PageFixture {
 protected:
  // Draws the tab bar with the current input and gives one entry per tab: the badge's text, "dot"
  // for a dot, or nothing. "?" stands for a badge whose text was not found, so it can match no
  // expectation.
  std::vector<std::string> badges() {
    // The window draws from this copy, so changes to input have no effect before the next call.
    bar = input;
    win.refresh();
    std::vector<std::string> found;
    for (const char* id : {"tab-home", "tab-library", "tab-updates", "tab-explore", "tab-more"}) {
      const auto at = win.find(fw::child_id(fw::ElementId(id), "badge"));
      const bool dot = win.find(fw::child_id(fw::ElementId(id), "dot")).has_value();
      // The tab's texts are its badge's, then its label.
      std::string text;
      if (at) {
        const auto& tree = win.window().accessibility_tree();
        for (const auto& node : tree.nodes) {
          // A tab with a badge has two texts and one without has a single one. The badge's centre
          // lies inside its own tab, which tells the tabs apart when several have badges.
          if (node.role == fw::accessibility::Role::Tab && node.text_end - node.text_begin == 2 &&
              node.bounds.contains(at->center())) {
            text = tree.texts[node.text_begin];
          }
        }
        if (text.empty()) text = "?";
      }
      found.push_back(dot ? "dot" : text);
    }
    return found;
  }

  TabBarInput input;
  // Empty until badges() is first called; the window draws a bare div until then.
  std::optional<TabBarInput> bar;
  // Declared after bar, because the window already draws while it is made and its callback reads
  // bar.
  fw::testing::TestWindow win{t, {600, 64}, [this](fw::Window& window, fw::App& app) {
                                if (!bar) return fw::AnyElement(fw::div());
                                return tab_bar(*bar, window, app);
                              }};
};

TEST_F(TabBarAlone, BadgesOfUpdatesAndMore) {
  struct Case {
    std::uint32_t unseen;
    std::uint64_t downloads;
    bool update;
    std::vector<std::string> badges;  // Home, Library, Updates, Explore, More
  };
  // The last row has both a count and a waiting update: More shows the count, and the dot appears
  // only without downloads. For Updates, 99 stays as it is and 100 becomes 99+.
  const Case cases[] = {
      {0, 0, false, {"", "", "", "", ""}},      {99, 0, false, {"", "", "99", "", ""}},
      {100, 0, false, {"", "", "99+", "", ""}}, {0, 3, false, {"", "", "", "", "3"}},
      {0, 0, true, {"", "", "", "", "dot"}},    {0, 3, true, {"", "", "", "", "3"}},
  };
  for (const Case& c : cases) {
    input.unseen_updates = c.unseen;
    input.downloads = c.downloads;
    input.update_waiting = c.update;
    EXPECT_EQ(badges(), c.badges) << c.unseen << " " << c.downloads << " " << c.update;
  }
}

}  // namespace
}  // namespace velpra::ui::shell

namespace velpra::ui::shell {
namespace {

// The sidebar's lists alone in a window of the expanded width. nav is declared before the window,
// as the window draws it while being made.
class SidebarNavAlone : public ::testing::Test, public testing::PageFixture {
 protected:
  fw::Entity<SidebarNav> nav = t.update([](fw::App& app) { return new_sidebar_nav(app); });
  fw::testing::TestWindow view_win{
      t, {240, 700}, [this](fw::Window&, fw::App&) { return fw::AnyView(nav).into_element(); }};
};

TEST_F(SidebarNavAlone, ContentHeightIsWrittenOnAChangeOnly) {
  // Drawn once already (the window draws when made): the measure is in place.
  const auto height = t.update([&](fw::App& app) { return nav.read(app).content_height; });
  auto measured = [&] { return t.update([&](fw::App& app) { return height.get_untracked(app); }); };
  const auto search = view_win.find(fw::ElementId("search"));
  const auto links = view_win.find(fw::ElementId("links"));
  const auto secondary = view_win.find(fw::ElementId("links-secondary"));
  ASSERT_TRUE(search && links && secondary);
  // The three groups and two gaps of 1 rem: the settings' distance from the rest is no content.
  EXPECT_FLOAT_EQ(measured(),
                  search->size.height + links->size.height + secondary->size.height + 2 * 16);
  // The settings list sits at the bottom of the window, so the span from the first group to the
  // last is longer than the content. A measure taken from that span would fail here.
  EXPECT_LT(measured(), secondary->bottom() - search->top());

  // Counts from here on, after the first measure, so later frames must leave it at 0.
  int writes = 0;
  auto counting = t.update([&](fw::App& app) {
    return vorl::use::watch(
        height, [&writes](const float&, fw::App&) { ++writes; }, app);
  });
  // Frames with nothing changed, a badge and a taller window leave it alone.
  view_win.refresh();
  view_win.refresh();
  t.update([&](fw::App& app) { set_sidebar_nav_props(nav, false, 0, 0, 7, app); });
  view_win.draw();
  view_win.resize({240, 600});
  t.run_until_parked();
  EXPECT_EQ(writes, 0);

  // A stored value that differs from the layout is written over once.
  const float right = measured();
  t.update([&](fw::App& app) { height.set(1.0f, app); });
  view_win.refresh();
  t.run_until_parked();
  // One write is the test's own, the other is the layout's correction.
  EXPECT_EQ(writes, 2);
  EXPECT_FLOAT_EQ(measured(), right);
}

// The self-update's entry: shown while an update waits, it closes the drawer and opens the
// update dialog over the page; the dialog follows the service's state.
TEST_F(ShellWindow, TheUpdateEntryOpensTheUpdateDialog) {
  using app_update::UpdateState;
  open();
  EXPECT_FALSE(showing("sidebar-update"));
  const auto release = std::make_shared<const app_update::Release>(
      app_update::Release{.version = "0.4.0", .date = "2025-07-01", .notes = "Faster pages."});
  // Writes the service's state signal directly, so the dialog can be taken through its states
  // without a real update check.
  const auto set_state = [&](UpdateState state) {
    t.update([&](fw::App& app) {
      app_update::global_update(app)->read(app).state.set(std::move(state), app);
    });
    settle();
  };
  set_state(UpdateState::of(UpdateState::Kind::Available, release));
  ASSERT_TRUE(showing("sidebar-update"));
  EXPECT_NE(node_named("Update to 0.4.0"), nullptr);
  set(&sidebar_open, true);
  // The page stays the same, so the shell's step on a location change cannot be what closes the
  // drawer: the entry does it.
  click("sidebar-update");
  EXPECT_FALSE(drawer_open());
  EXPECT_TRUE(showing("app-update"));
  EXPECT_TRUE(showing("update-notes-0.4.0"));
  // The release made above gives a version, a date and notes but no build, and the dialog says so.
  EXPECT_TRUE(showing("update-no-build"));
  // "Later" closes it; the entry stays to open it again.
  click("update-later");
  // The signal turns false at once, while the dialog's contents may stay on the screen for a
  // moment; hence the second of waiting before they are looked for.
  EXPECT_FALSE(t.update([](fw::App& app) {
    return app_update::global_update(app)->read(app).dialog_open.get_untracked(app);
  }));
  advance(std::chrono::seconds(1));
  EXPECT_FALSE(showing("update-notes-0.4.0"));
  EXPECT_TRUE(showing("sidebar-update"));
  // 5 of 10 MiB. The entry stays during the download, under another label.
  set_state(UpdateState::downloading(release, 5'242'880, 10'485'760));
  EXPECT_NE(node_named("Updating\u2026"), nullptr);
  set_state(UpdateState::of(UpdateState::Kind::UpToDate));
  EXPECT_FALSE(showing("sidebar-update"));
}

}  // namespace
}  // namespace velpra::ui::shell

namespace velpra::ui::shell {
namespace {

// A page whose navbar holds the collapse button, drawn cached as a route's page is.
struct CollapsePage {
  fw::AnyElement render(fw::Window& window, fw::Context<CollapsePage>& cx) {
    // The small box after the button marks where the button's box ends, which the width test
    // reads.
    return fw::AnyElement(fw::div()
                              .flex()
                              .flex_row()
                              .items_start()
                              .size_full()
                              .child(navbar_collapse_button(window, cx.app()))
                              .child(fw::AnyElement(
                                  fw::div().id("after").w(fw::px(10)).h(fw::px(10)))));
  }
};

class NavbarCollapseAlone : public ::testing::Test, public testing::PageFixture {
 protected:
  fw::testing::TestWindow window_of(fw::Size size) {
    return fw::testing::TestWindow(t, size, [this](fw::Window&, fw::App&) {
      fw::StyleRefinement box;
      box.width = fw::layout::percent(100);
      box.height = fw::layout::percent(100);
      // cached() lets the window replay the page's earlier drawing while the page is unchanged;
      // the toggle test depends on that.
      return fw::AnyView(page).cached(box).into_element();
    });
  }
  bool collapsed() {
    return t.update(
        [](fw::App& app) { return settings::persisted_sidebar_collapsed(app).get_untracked(app); });
  }
  fw::Entity<CollapsePage> page =
      t.update([](fw::App& app) { return app.new_entity<CollapsePage>(CollapsePage{}); });
};

TEST_F(NavbarCollapseAlone, ATogglePaintsTheButtonAnewWithoutRenderingThePage) {
  auto win = window_of({1180, 200});
  win.draw();
  // Finds the button's node by its bounds, since its name is what the toggle changes.
  const auto label = [&] {
    const auto bounds = win.find(fw::ElementId("collapse"));
    for (const auto& node : win.window().accessibility_tree().nodes) {
      if (bounds && node.bounds == *bounds) return node.name;
    }
    return std::string();
  };
  const std::string expanded_label = label();
  ASSERT_FALSE(expanded_label.empty());
  const auto button = win.find(fw::ElementId("collapse"));
  // Taken before the clicks: the same count at the end means that the page's render did not run
  // again, although the button was painted with a new label twice.
  const std::uint64_t page_renders = win.window().render_count(page.id());
  // There and back, so both changes of the label are covered and the setting ends as it began.
  for (const bool expect_collapsed : {true, false}) {
    win.click(win.center_of(fw::ElementId("collapse")));
    t.run_until_parked();
    win.draw();
    EXPECT_EQ(collapsed(), expect_collapsed);
    EXPECT_EQ(label() == expanded_label, !expect_collapsed) << "the button shows the new state";
    EXPECT_EQ(win.find(fw::ElementId("collapse")), button) << "in the same box";
  }
  EXPECT_EQ(win.window().render_count(page.id()), page_renders) << "the page was replayed";
}

// Outside the shell's group too, a desktop window of any width is wide: the button shows.
TEST_F(NavbarCollapseAlone, TheBoxIsTheButtonsAtEveryDesktopWidth) {
  struct Case {
    float width;
    bool large_controls;
  };
  const Case cases[] = {
      {1180, false}, {1024, false}, {1023, false},
      {700, false},  {1180, true},  // the size floor stays: last
  };
  for (const Case& c : cases) {
    if (c.large_controls) {
      t.update([](fw::App& app) { app.set_global(vorl::components::LargeControls{}); });
    }
    auto win = window_of({c.width, 200});
    win.draw();
    const auto button = win.find(fw::ElementId("collapse"));
    const auto after = win.find(fw::ElementId("after"));
    ASSERT_TRUE(button && after) << c.width;
    EXPECT_EQ(button->size.height, button->size.width) << c.width;
    EXPECT_GT(button->size.width, 0) << c.width;
    // The neighbour starts at the button's right edge, so the button's place in the row is no
    // wider than the button itself.
    EXPECT_EQ(after->left(), button->right()) << c.width << ": the box is the button's width";
  }
}

}  // namespace
}  // namespace velpra::ui::shell
