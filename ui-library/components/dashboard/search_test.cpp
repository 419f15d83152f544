/*
 * Tests the dashboard search at two levels. Window tests draw a page through a shared fixture and
 * drive it with keys, clicks and a stepped clock; handler tests call the callback factories
 * directly and compare what recording lambdas collected. The fixture's page lambda reads the
 * fixture's fields when the page is built, so a test changes the page by setting a field and then
 * refreshing or reopening the window. Animation runs on the test clock, so a test steps that clock
 * before it checks the dialog's settled state.
 */
#include "ui-library/components/dashboard/search.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "framework/accessibility/accessibility.h"
#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/scene/scene.h"
#include "framework/window/testing/test_window.h"
#include "ui-library/components/action/catalog.h"
#include "ui-library/components/dashboard/group.h"
#include "ui-library/components/focus.h"
#include "ui-library/components/input/state.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

using namespace std::chrono_literals;

// A window holding a group (its search-open flag its own) with a focusable "page-button" and,
// while `shown`, the search; otherwise another page stands in the shell's place.
class SearchWindow : public ::testing::Test {
 protected:
  // Actions and focus bindings go in before a window exists, since tests press keys straight after
  // opening one. The input state is made here and not in the page lambda, so it is the same entity
  // in every frame and after the window is reopened, and tests can read its focus handle.
  SearchWindow() {
    register_library_actions(t.app());
    register_focus_bindings(t.app());
    input = new_input_state_with_str(t.app());
  }
  // Opens the window and draws it once, so a test can look up elements or send keys right away.
  // The window's size and the container's width are separate: a 1000 px window can hold a 700 px
  // group.
  void open_window(fw::Size size = {1000, 700}) {
    w.emplace(t, size, [this](fw::Window&, fw::App&) {
      fw::Div page = fw::div().id("page").relative().w_full().h_full();
      page.child(fw::div().id("page-button").w(fw::px(40)).h(fw::px(20)).track_focus(page_focus));
      // With `shown` off, neither the group nor the search is built in this frame, which is how a
      // test takes the search away while the window lives on.
      if (!shown) return fw::AnyElement(std::move(page));
      DashboardGroup group;
      group.viewport_width = viewport;
      DashboardSearch search("search", *input);
      // The callback only records. Nothing in the fixture sets the open state, so a dialog that
      // appears was opened through the group's own flag.
      search.on_update_open = std::make_shared<const std::function<void(bool, fw::Window&, fw::App&)>>(
          [this](bool v, fw::Window&, fw::App&) { open_requests.push_back(v); });
      // Runs after the recorder is set, so a test can replace or clear that callback as well as
      // set other fields.
      if (tweak) tweak(search);
      page.child(std::move(search));
      group.child(fw::AnyElement(std::move(page)));
      return fw::AnyElement(fw::div().relative().w(fw::px(container)).h_full().child(std::move(group)));
    });
    // As a tab stop the button is somewhere Tab could land, which gives the check that focus stays
    // inside the dialog something to catch.
    page_focus.tab_stop(true);
    w->draw();
  }
  bool dialog_shown() { return w->find(fw::child_id("search", "modal")).has_value(); }
  // One second is well past the 200 ms opening, so the dialog is at its final size, or gone,
  // afterwards.
  void settle() { w->advance_clock(1s); }

  // Members are destroyed in reverse order: the window goes first, then the focus handle, the
  // input entity and last the app they belong to. Keep the app first and the window last.
  fw::TestApp t;
  std::optional<fw::Entity<InputState>> input;
  std::function<void(DashboardSearch&)> tweak;
  std::optional<float> viewport;
  float container = 1000;
  bool shown = true;
  std::vector<bool> open_requests;
  fw::FocusHandle page_focus;
  std::optional<fw::testing::TestWindow> w;
};

// Follows the shortcut through three states of one window: search present, search gone, search
// back.
TEST_F(SearchWindow, CtrlKTogglesAndEndsWithTheSearch) {
  open_window();
  EXPECT_FALSE(dialog_shown());
  EXPECT_TRUE(w->keystroke("ctrl-k"));
  settle();
  EXPECT_TRUE(dialog_shown());
  EXPECT_TRUE(w->keystroke("ctrl-k"));
  settle();
  EXPECT_FALSE(dialog_shown());
  // The exact list matters: one entry for one press, so a press handled twice would show up here.
  EXPECT_EQ(open_requests, (std::vector<bool>{true, false}));

  // Another page replaces the shell: the key is no longer the search's.
  shown = false;
  // The page has to be built again without the search before the key is tried, because the window
  // still holds the frame that had it.
  w->refresh();
  w->draw();
  open_requests.clear();
  EXPECT_FALSE(w->keystroke("ctrl-k"));
  EXPECT_TRUE(open_requests.empty());

  // Rebuilt: one press opens it once.
  shown = true;
  w->refresh();
  EXPECT_TRUE(w->keystroke("ctrl-k"));
  settle();
  EXPECT_TRUE(dialog_shown());
  // A handler left over from the first page, running beside the new one, would add a second
  // request to this list.
  EXPECT_EQ(open_requests, std::vector<bool>{true});
}

TEST_F(SearchWindow, OpeningFocusesTheInputOnceAndClosingGivesFocusBack) {
  open_window();
  page_focus.focus(w->window());
  w->draw();
  w->keystroke("ctrl-k");
  settle();
  const fw::FocusHandle field = input->read(t.app()).focus_handle;
  EXPECT_TRUE(field.is_focused(w->window()));
  // Moved away inside the dialog, the focus stays there over later frames.
  w->keystroke("tab");
  w->draw();
  // Stops here if Tab did not move the focus, since the check after the loop would then say
  // nothing about later frames.
  ASSERT_FALSE(field.is_focused(w->window()));
  // Rebuilds the open dialog three times. Code that focused the field on each frame, and not once
  // on opening, would pull the focus back here.
  for (int i = 0; i < 3; ++i) {
    w->refresh();
    w->draw();
  }
  EXPECT_FALSE(field.is_focused(w->window()));
  // Tab and Shift+Tab never leave the dialog for the page behind it.
  for (int step = 0; step < 6; ++step) {
    // Even steps press Tab twice; odd steps press Shift+Tab and then Tab. Over six steps both
    // directions are tried and the focus goes six stops forward in total, enough to show whether
    // it wraps or escapes.
    w->keystroke(step % 2 ? "shift-tab" : "tab");
    w->keystroke("tab");
    EXPECT_FALSE(page_focus.is_focused(w->window())) << step;
  }
  EXPECT_TRUE(w->keystroke("escape"));
  settle();
  EXPECT_FALSE(dialog_shown());
  EXPECT_TRUE(page_focus.is_focused(w->window()));
}

TEST_F(SearchWindow, DialogSizeByContainerProgressAndBreakpoint) {
  // The first two rows differ only in the container: at 1000 px the dialog is 768 px wide, at 700
  // px it is 668, which is 32 px less than the container. The window is 1000 px in both, so the
  // width follows the container there.
  struct Case {
    float window_width, container;
    std::optional<float> viewport;
    bool fullscreen;
    float width, height;
  } cases[] = {
      {1000, 1000, std::nullopt, false, 768, 448},
      {1000, 700, std::nullopt, false, 668, 448},
      {600, 600, std::nullopt, false, 600, 500},  // below 640: the whole window
      {1000, 1000, std::nullopt, true, 1000, 500},
  };
  for (const Case& c : cases) {
    container = c.container;
    viewport = c.viewport;
    // The row is captured by value because the fixture keeps this function after the loop variable
    // is gone.
    tweak = [c](DashboardSearch& s) { s.fullscreen = c.fullscreen; };
    w.reset();
    open_window({c.window_width, 500});
    w->keystroke("ctrl-k");
    settle();
    const auto dialog = w->find(fw::child_id("search", "modal"));
    ASSERT_TRUE(dialog) << c.container;
    EXPECT_FLOAT_EQ(dialog->size.width, c.width) << c.container << c.fullscreen;
    EXPECT_FLOAT_EQ(dialog->size.height, c.height) << c.container << c.fullscreen;
    const fw::Style style = *w->style_of(fw::child_id("search", "modal"));
    // The shadow is expected to be missing exactly when the dialog is as wide as the window: 600
    // of 600 and 1000 of 1000 have none, 768 and 668 of 1000 have one.
    EXPECT_EQ(style.box_shadow.empty(), c.width == c.window_width);
  }

  // Half-way through the 200 ms opening the dialog is at 0.975 of its size.
  container = 1000;
  // Without this the last row's fullscreen setting would carry over and the dialog would not head
  // for 768 by 448.
  tweak = nullptr;
  w.reset();
  open_window();
  w->keystroke("ctrl-k");
  // Draws the start of the opening before the clock moves, so that the 100 ms are counted from it.
  // The expected size is then 748.8 by 436.8.
  w->draw();
  w->advance_clock(100ms);
  EXPECT_NEAR(w->find(fw::child_id("search", "modal"))->size.width, 768 * 0.975f, 0.01);
  EXPECT_NEAR(w->find(fw::child_id("search", "modal"))->size.height, 448 * 0.975f, 0.01);
}

// `open` is set to true again on every build and no callback hears the requests, so Escape, the
// overlay and the shortcut each ask in vain.
TEST_F(SearchWindow, ControlledOpenWithoutCallbackStaysOpen) {
  tweak = [](DashboardSearch& s) {
    s.open = true;
    s.on_update_open = nullptr;
  };
  open_window();
  settle();
  ASSERT_TRUE(dialog_shown());
  w->keystroke("escape");
  w->click({5, 5});  // on the overlay
  w->keystroke("ctrl-k");
  settle();
  EXPECT_TRUE(dialog_shown());

  // Uncontrolled, the same press on the overlay closes it.
  tweak = nullptr;
  w.reset();
  open_window();
  w->keystroke("ctrl-k");
  settle();
  w->click({5, 5});
  settle();
  EXPECT_FALSE(dialog_shown());
}

TEST_F(SearchWindow, TheDialogIsNamedAndTheThemeGroupIsListed) {
  open_window();
  w->keystroke("ctrl-k");
  settle();
  bool named = false;
  std::vector<std::string> options;
  for (const auto& node : w->window().accessibility_tree().nodes) {
    if (node.role == fw::accessibility::Role::Dialog && node.name == "Search\u2026") named = true;
  }
  EXPECT_TRUE(named);
  // The theme rows are appended after the caller's groups, so "app" stays first and the new group
  // is at index 1. Light is passed as the mode, which makes the middle item the active one.
  const std::vector<CommandPaletteGroup> groups =
      append_theme_group({CommandPaletteGroup{.id = "app"}}, t.app(), true,
                         theme::AppearanceMode::Light);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[1].id, "Theme");
  EXPECT_EQ(groups[1].label, "Theme");
  ASSERT_EQ(groups[1].items.size(), 3u);
  EXPECT_EQ(groups[1].items[0].value, "color-mode:system");
  EXPECT_EQ(groups[1].items[2].icon, "i-lucide-moon");
  EXPECT_EQ(groups[1].items[2].label, "Dark");
  EXPECT_FALSE(groups[1].items[0].active);
  EXPECT_TRUE(groups[1].items[1].active);
  // With the flag off nothing is appended, even though a mode is given.
  EXPECT_EQ(append_theme_group({}, t.app(), false, theme::AppearanceMode::Light).size(), 0u);
}

// The active theme item is the caller's mode when it holds one, else the installed theme's.
TEST_F(SearchWindow, TheThemeGroupMarksTheCallersModeElseTheInstalledOne) {
  // Copies the current settings and changes only the mode. Installing dark makes the two cases
  // below differ: a caller's Light must win over it, and no caller's mode must fall back to it.
  theme::ThemeSettings dark = theme::current_theme(t.app());
  dark.appearance_mode = theme::AppearanceMode::Dark;
  theme::install_theme_settings(t.app(), dark);
  // Finds marked rows from what was painted: an option counts when a quad in the raised surface
  // colour has its centre inside the option's bounds.
  const auto marked_rows = [&] {
    const fw::Hsla marked = theme::current_resolved_theme(t.app()).surface_raised;
    std::vector<std::string> names;
    for (const auto& node : w->window().accessibility_tree().nodes) {
      if (node.role != fw::accessibility::Role::Option) continue;
      for (const fw::Primitive& p : w->window().scene().primitives) {
        const auto* q = std::get_if<fw::PaintQuad>(&p.kind);
        if (q && q->background == fw::Fill{marked} && node.bounds.contains(q->bounds.center())) {
          names.push_back(node.properties.name.empty() ? node.name : node.properties.name);
          // One matching quad is enough; without the break a row painted with two would be listed
          // twice.
          break;
        }
      }
    }
    return names;
  };
  struct Case {
    std::optional<theme::AppearanceMode> selected;
    const char* marked;
  };
  for (const Case c : {Case{theme::AppearanceMode::Light, "Light"}, Case{std::nullopt, "Dark"}}) {
    tweak = [c](DashboardSearch& s) { s.selected_color_mode = c.selected; };
    w.reset();
    open_window();
    w->keystroke("ctrl-k");
    settle();
    EXPECT_EQ(marked_rows(), std::vector<std::string>{c.marked}) << c.marked;
  }
}

TEST_F(SearchWindow, OpenGroupsAreAskedOnlyWhileTheSearchIsOpen) {
  int asked = 0;
  tweak = [&](DashboardSearch& search) {
    search.open_groups = [&](std::vector<CommandPaletteGroup>& groups) {
      ++asked;
      CommandPaletteGroup group{.id = "late", .label = "Late"};
      CommandPaletteItem item;
      item.value = "late-one";
      item.label = "Late one";
      group.items.push_back(std::move(item));
      groups.push_back(std::move(group));
    };
  };
  open_window();
  // A second closed frame, so the zero below covers rebuilding as well as the first draw.
  w->refresh();
  w->draw();
  EXPECT_EQ(asked, 0);
  w->keystroke("ctrl-k");
  settle();
  // The exact count is left open, because the callback may run again whenever the open search is
  // rebuilt.
  EXPECT_GT(asked, 0);
  bool listed = false;
  for (const auto& node : w->window().accessibility_tree().nodes) {
    if (node.name == "Late one") listed = true;
  }
  EXPECT_TRUE(listed);
}

// ---- Handlers ----

struct SelectRecord {
  std::vector<bool> opens;
  std::vector<std::string> terms;
  std::vector<theme::AppearanceMode> modes;
  std::vector<std::string> selected;
};

// Row by row: a colour mode is told and installed; a controlled one is told but the theme stays at
// System; "Color-Mode:dark" does not match the lower-case prefix, so it is an ordinary choice, and
// the second value is ignored; an empty choice tells neither callback.
TEST(SearchHandlers, ChoosingAnItem) {
  struct Case {
    std::vector<std::string> values;
    bool controlled;
    std::optional<theme::AppearanceMode> mode_told;
    std::optional<std::string> selected;
    theme::AppearanceMode theme_after;
  } cases[] = {
      {{"color-mode:dark"}, false, theme::AppearanceMode::Dark, std::nullopt,
       theme::AppearanceMode::Dark},
      {{"color-mode:light"}, true, theme::AppearanceMode::Light, std::nullopt,
       theme::AppearanceMode::System},
      {{"Color-Mode:dark", "color-mode:dark"}, false, std::nullopt, "Color-Mode:dark",
       theme::AppearanceMode::System},
      {{}, false, std::nullopt, std::nullopt, theme::AppearanceMode::System},
  };
  for (const Case& c : cases) {
    // A fresh app for each row, since the first row installs the dark theme and the later ones
    // expect System.
    fw::TestApp t;
    fw::testing::TestWindow w(t, {200, 100},
                              [](fw::Window&, fw::App&) { return fw::AnyElement(fw::div()); });
    SelectRecord r;
    auto open = std::make_shared<const std::function<void(bool, fw::Window&, fw::App&)>>(
        [&r](bool v, fw::Window&, fw::App&) { r.opens.push_back(v); });
    auto term = std::make_shared<
        const std::function<void(const std::string&, fw::Window&, fw::App&)>>(
        [&r](const std::string& v, fw::Window&, fw::App&) { r.terms.push_back(v); });
    auto mode = std::make_shared<
        const std::function<void(theme::AppearanceMode, fw::Window&, fw::App&)>>(
        [&r](theme::AppearanceMode m, fw::Window&, fw::App&) { r.modes.push_back(m); });
    auto select = std::make_shared<
        const std::function<void(const std::string&, fw::Window&, fw::App&)>>(
        [&r](const std::string& v, fw::Window&, fw::App&) { r.selected.push_back(v); });
    search_select_handler(open, term, mode, select, c.controlled)(c.values, w.window(), t.app());

    const std::string label = c.values.empty() ? "(none)" : c.values[0];
    // Closing and clearing the term happen once in every row, even when nothing was chosen.
    EXPECT_EQ(r.opens, std::vector<bool>{false}) << label;
    EXPECT_EQ(r.terms, std::vector<std::string>{""}) << label;
    EXPECT_EQ(r.modes.empty(), !c.mode_told.has_value()) << label;
    if (c.mode_told && !r.modes.empty()) {
      EXPECT_EQ(r.modes[0], *c.mode_told);
    }
    EXPECT_EQ(r.selected.empty(), !c.selected.has_value()) << label;
    if (c.selected && !r.selected.empty()) {
      EXPECT_EQ(r.selected[0], *c.selected);
    }
    EXPECT_EQ(theme::current_theme(t.app()).appearance_mode, c.theme_after) << label;
    if (c.theme_after == theme::AppearanceMode::Dark) {
      EXPECT_TRUE(theme::current_resolved_theme(t.app()).dark);
    }
  }
}

TEST(SearchHandlers, TheInterceptorActsOnItsOwnWindowsMatchesOnly) {
  fw::TestApp t;
  auto empty = [](fw::Window&, fw::App&) { return fw::AnyElement(fw::div()); };
  fw::testing::TestWindow mine(t, {200, 100}, empty);
  fw::testing::TestWindow other(t, {200, 100}, empty);
  // The binding is written with "meta", yet the event that matches it below holds Control.
  auto keys = std::make_shared<use::detail::BorrowCell<ShortcutKeys>>(parse_shortcut_keys("meta_k"));
  auto cell = std::make_shared<use::detail::BorrowCell<SearchToggle>>();
  int runs = 0;

  fw::KeystrokeEvent ctrl_k;
  ctrl_k.event.keystroke.key = "k";
  ctrl_k.event.keystroke.modifiers.control = true;
  fw::KeystrokeEvent plain_k = ctrl_k;
  plain_k.event.keystroke.modifiers.control = false;
  // Passes the window the key arrived in together with the lifetime of `mine`, so the same key can
  // be tried from the right window and from another.
  const auto intercept = [&](const fw::KeystrokeEvent& e, fw::testing::TestWindow& w) {
    return intercept_search_shortcut(e, w.window(), t.app(), mine.window().lifetime(), keys, cell);
  };

  EXPECT_FALSE(intercept(ctrl_k, mine));  // no handler yet: the key goes on
  *cell->borrow() = std::make_shared<const std::function<void(fw::Window&, fw::App&)>>(
      [&runs](fw::Window&, fw::App&) { ++runs; });
  EXPECT_TRUE(intercept(ctrl_k, mine));
  EXPECT_FALSE(intercept(plain_k, mine));
  EXPECT_FALSE(intercept(ctrl_k, other));
  EXPECT_EQ(runs, 1);
  // The handler may rewrite the binding while it runs.
  *cell->borrow() = std::make_shared<const std::function<void(fw::Window&, fw::App&)>>(
      [&runs, cell](fw::Window&, fw::App&) {
        // Clearing the cell drops its reference to the function that is still running, so the
        // interceptor needs a reference of its own until the call returns. It also ends the cycle
        // made by the function capturing the cell that holds it.
        ++runs;
        *cell->borrow() = nullptr;
      });
  EXPECT_TRUE(intercept(ctrl_k, mine));
  EXPECT_FALSE(intercept(ctrl_k, mine));
  EXPECT_EQ(runs, 2);
  // Once the binding is gone, nothing.
  keys.reset();
  // The lambda captured `keys` by reference, so this call hands over the pointer that was just
  // emptied.
  EXPECT_FALSE(intercept(ctrl_k, mine));
}

// A caller holding the term keeps it: the search's own copy stays, the caller still hears it.
TEST(SearchHandlers, ATermChangeIsStoredOnlyWhenTheSearchOwnsTheTerm) {
  for (const bool controlled : {false, true}) {
    fw::TestApp t;
    fw::testing::TestWindow w(t, {200, 100},
                              [](fw::Window&, fw::App&) { return fw::AnyElement(fw::div()); });
    // Starts as "old" so that a kept term and one overwritten by "new" can be told apart.
    const fw::Entity<std::string> kept =
        t.app().new_entity<std::string>([](fw::Context<std::string>&) { return std::string("old"); });
    std::vector<std::string> told;
    auto on_change = std::make_shared<
        const std::function<void(const std::string&, fw::Window&, fw::App&)>>(
        [&told](const std::string& v, fw::Window&, fw::App&) { told.push_back(v); });
    (*search_term_change_handler(kept, on_change, controlled))("new", w.window(), t.app());
    EXPECT_EQ(kept.read(t.app()), controlled ? "old" : "new") << controlled;
    EXPECT_EQ(told, std::vector<std::string>{"new"}) << controlled;
  }
}

TEST(SearchHandlers, OpenChangeGoesToTheGroupOnlyWhenDifferent) {
  fw::TestApp t;
  fw::testing::TestWindow w(t, {200, 100},
                            [](fw::Window&, fw::App&) { return fw::AnyElement(fw::div()); });
  std::vector<bool> group, told;
  DashboardContext context;
  context.search_open = false;
  context.set_search_open = std::make_shared<const std::function<void(bool, fw::Window&, fw::App&)>>(
      [&group](bool v, fw::Window&, fw::App&) { group.push_back(v); });
  auto own = std::make_shared<const std::function<void(bool, fw::Window&, fw::App&)>>(
      [&told](bool v, fw::Window&, fw::App&) { told.push_back(v); });

  const auto change = search_open_change_handler(own, context, false);
  (*change)(false, w.window(), t.app());  // already closed
  (*toggle_search_open_handler(change, false))(w.window(), t.app());
  // Two requests were made while the group was closed: false changes nothing there, the toggle
  // asks for true. The caller hears both.
  EXPECT_EQ(group, std::vector<bool>{true});
  EXPECT_EQ(told, (std::vector<bool>{false, true}));

  // A caller holding the open value hears every request; the group's flag is never moved.
  group.clear();
  told.clear();
  for (const bool seen : {false, true}) {
    // The handlers are built after this, so they see the new flag. For a closed search the toggle
    // and the direct call both ask for true, for an open one both ask for false, which gives the
    // four entries below.
    context.search_open = seen;
    const auto controlled = search_open_change_handler(own, context, true);
    (*toggle_search_open_handler(controlled, seen))(w.window(), t.app());
    (*controlled)(!seen, w.window(), t.app());
  }
  EXPECT_TRUE(group.empty());
  EXPECT_EQ(told, (std::vector<bool>{true, true, false, false}));
}

}  // namespace
}  // namespace vorl::components
