/*
 * Drives confirmation dialogs with clicks, keys and a test clock, and checks the answers as well
 * as what stays in the overlay store. `ConfirmWindow` roots a page in the library's `App` and asks
 * questions there; the tests about particular windows open fake platform windows showing a
 * `FieldPage`. An answer reaches a test through a shared slot that stays empty until the waiting
 * task ends. The clock has to be moved by hand, since an answered dialog stays drawn while it
 * closes. The last test follows the router's leave prompt through the same dialog.
 */
#include "ui-library/components/confirm/confirm.h"

#include <gtest/gtest.h>

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/testing/fake_platform_window.h"
#include "framework/window/testing/test_window.h"
#include "framework/window/window_host.h"
#include "ui-library/components/action/catalog.h"
#include "ui-library/components/focus.h"
#include "ui-library/components/overlay/modal.h"
#include "ui-library/launch/launch.h"
#include "ui-library/router/guards.h"
#include "ui-library/router/testing/router_fixture.h"
#include "ui-library/theme/design.h"
#include "ui-library/theme/variant_colors.h"

namespace vorl::components {
namespace {

using namespace std::chrono_literals;

// The element id of confirmation `n` or of one of its parts: `dialog(1, "-cancel")` gives
// "vorl-confirm-1-cancel".
std::string dialog(std::uint64_t n, std::string_view part = {}) {
  return "vorl-confirm-" + std::to_string(n) + std::string(part);
}

// A window rooted in the library's `App`, with the confirmation dialog installed.
struct ConfirmWindow {
  // Only a reference, so the `TestApp` has to be declared before the `ConfirmWindow` and outlive
  // it.
  fw::TestApp& t;
  fw::FocusHandle page_field;
  std::function<fw::AnyElement(fw::Window&, fw::App&)> also;  // more of the page
  std::optional<fw::testing::TestWindow> win;

  // With `at_launch` the library's own start-up step installs the dialog.
  explicit ConfirmWindow(fw::TestApp& app, bool at_launch = false) : t(app) {
    page_field.tab_stop(true);
    if (at_launch) {
      // The step is found by its name. If no step matches, nothing is installed here and the leave
      // prompt test finds no dialog.
      for (const auto& step : launch::library_init_steps()) {
        if (step.name == "leave prompt hook") step.run(t.app());
      }
    } else {
      install_confirmations(t.app());
    }
    register_library_actions(t.app());
    register_focus_bindings(t.app());
    // The render callback captures `this` and reads `page_field` and `also` when it runs, so a
    // `ConfirmWindow` must stay at the address it was constructed at.
    win.emplace(t, fw::Size{800, 600}, [this](fw::Window& w, fw::App& a) -> fw::AnyElement {
      App root;
      root.children.push_back(fw::AnyElement(
          fw::div().id("field").w(fw::px(100)).h(fw::px(20)).track_focus(page_field)));
      if (also) root.children.push_back(also(w, a));
      return std::move(root).render(w, a);
    });
  }
  // True during the closing run too, so it does not tell whether the question is still open.
  bool shown(std::uint64_t n) { return win->find(fw::ElementId(dialog(n))).has_value(); }
  void click(const std::string& id) {
    win->click(win->center_of(fw::ElementId(id)));
    settle();
  }
  // Tasks run before the draw, so the frame shows what they changed.
  void settle() {
    t.run_until_parked();
    win->draw();
  }
  // Lets a dialog's opening run to its end.
  void opened() {
    settle();
    // The settle before this draws the dialog so that its opening can start; the one after it
    // draws the state 200 ms later.
    t.advance_clock(200ms);
    settle();
  }
  // Counts the entries that are still closing along with the open ones.
  std::size_t entries() { return overlay_store(t.app()).read(t.app()).entries.size(); }

  // Asks and awaits; the answer lands in the returned slot, the handle keeps the waiting task.
  struct Asked {
    // Shared because the coroutine writes it after `ask` has returned. An empty optional means no
    // answer yet, which differs from an answer of false.
    std::shared_ptr<std::optional<bool>> answer = std::make_shared<std::optional<bool>>();
    // Must be kept while the answer is wanted: destroying it destroys the waiting coroutine, and
    // that closes the dialog.
    fw::Task<void> task;
    std::uint64_t id = 0;
  };
  Asked ask(ConfirmOptions options) {
    Asked asked;
    Confirmation c = confirm(t.app(), std::move(options));
    // Read before `c` is moved into `await_confirmation`.
    asked.id = c.id;
    auto waiting = await_confirmation(std::move(c), t.app());
    // The task and the slot are passed as parameters so that they live in the coroutine frame; the
    // lambda object is gone by the time the answer arrives.
    asked.task = t.app().foreground().spawn(
        [](fw::Task<bool> w, std::shared_ptr<std::optional<bool>> out) -> fw::Task<void> {
          *out = co_await std::move(w);
        }(std::move(waiting), asked.answer));
    opened();
    return asked;
  }
};

ConfirmOptions question(bool dismissible = true) {
  ConfirmOptions o;
  o.title = "Delete the shelf?";
  o.dismissible = dismissible;
  return o;
}

TEST(Confirmation, NumbersCountOnAndEachQuestionIsAnsweredByItsOwnButtons) {
  fw::TestApp t;
  ConfirmWindow w(t);
  auto first = w.ask(question());
  EXPECT_EQ(first.id, 1u);
  ASSERT_TRUE(w.shown(1));
  w.click(dialog(1, "-confirm"));
  EXPECT_EQ(*first.answer, true);
  // The answer is there straight after the click, but the entry leaves the store only when the
  // closing has run.
  w.t.advance_clock(200ms);
  w.settle();
  EXPECT_FALSE(w.shown(1));
  EXPECT_EQ(w.entries(), 0u);

  auto second = w.ask(question());
  auto third = w.ask(question());
  // Numbers are not reused: entry 1 has left the store, yet the next two questions get 2 and 3.
  EXPECT_EQ(second.id, 2u);
  EXPECT_EQ(third.id, 3u);
  w.click(dialog(3, "-cancel"));  // the later one is on top
  EXPECT_EQ(*third.answer, false);
  w.t.advance_clock(200ms);  // its backdrop covers the first until it has gone
  w.settle();
  EXPECT_FALSE(second.answer->has_value());
  w.click(dialog(2, "-confirm"));
  EXPECT_EQ(*second.answer, true);
  w.click(dialog(2, "-confirm"));  // a second click finds no waiter
  EXPECT_EQ(*second.answer, true);
}

TEST(Confirmation, OnlyAWholeEnterPressInsideTheDialogConfirms) {
  fw::TestApp t;
  ConfirmWindow w(t);

  // Held from before the dialog opened.
  w.win->key_down("enter");
  auto held = w.ask(question());
  // The dialog saw no key-down for this press, so its flag is still false when the key goes up.
  w.win->key_up("enter");
  w.settle();
  EXPECT_FALSE(held.answer->has_value());

  // Neither press sets the flag: the first fails on the shift modifier, the second on `is_held`.
  w.win->keystroke("shift-enter");
  w.win->key_down("enter", true);  // a repeat
  w.win->key_up("enter");
  w.settle();
  EXPECT_FALSE(held.answer->has_value());

  w.win->keystroke("enter");
  w.settle();
  EXPECT_EQ(*held.answer, true);

  // Enter on the focused "Cancel" clicks it on the way down; the key-up finds no waiter.
  auto tabbed = w.ask(question());
  w.win->keystroke("tab");
  w.win->keystroke("enter");
  w.settle();
  EXPECT_EQ(*tabbed.answer, false);
}

TEST(Confirmation, EscapeAnswersFalseOnlyWhenDismissible) {
  fw::TestApp t;
  ConfirmWindow w(t);
  auto fixed = w.ask(question(false));
  w.win->keystroke("escape");
  // This point is near the bottom left corner of the 800 by 600 window, clear of the dialog.
  w.win->click({5, 590});  // the backdrop
  w.settle();
  EXPECT_FALSE(fixed.answer->has_value());
  EXPECT_TRUE(w.shown(fixed.id));
  w.click(dialog(fixed.id, "-confirm"));
  EXPECT_EQ(*fixed.answer, true);

  auto loose = w.ask(question());
  w.win->keystroke("escape");
  w.settle();
  EXPECT_EQ(*loose.answer, false);
}

TEST(Confirmation, DroppingTheWaitingTaskClosesTheDialog) {
  fw::TestApp t;
  ConfirmWindow w(t);
  auto asked = w.ask(question());
  ASSERT_TRUE(w.shown(asked.id));
  { auto dropped = std::move(asked.task); }
  // Runs the watcher, which finds the sender dropped and closes the entry. The waiting coroutine
  // is gone, so the answer slot is not checked here.
  w.settle();
  EXPECT_FALSE(overlay_store(t.app()).read(t.app()).entries.at(0).open);
  EXPECT_TRUE(w.shown(asked.id));  // closing
  w.t.advance_clock(200ms);
  w.settle();
  EXPECT_FALSE(w.shown(asked.id));
  EXPECT_EQ(w.entries(), 0u);
}

TEST(Confirmation, AQuestionAskedOverAnOpenModalIsDrawnAboveItAndGivesItTheFocusBack) {
  fw::TestApp t;
  ConfirmWindow w(t);
  w.also = [](fw::Window& win, fw::App& a) {
    Modal m{"m"};
    m.default_open = true;
    m.title = "Settings";
    m.body.push_back(fw::AnyElement(fw::div().h(fw::px(40)).child("Fit to width")));
    return std::move(m).render(win, a);
  };
  // The window was created before `also` was set, so it needs a refresh for the modal to appear.
  w.win->refresh();
  w.opened();
  const fw::ElementId modal = fw::child_id("m", "content");
  ASSERT_TRUE(w.win->find(modal));

  // The question's buttons take the click over the modal's backdrop.
  auto clicked = w.ask(question());
  w.click(dialog(clicked.id, "-confirm"));
  EXPECT_EQ(*clicked.answer, true);
  w.t.advance_clock(200ms);
  w.settle();

  // Escape reaches the question, not the modal; the next one reaches the modal.
  auto escaped = w.ask(question());
  w.win->keystroke("escape");
  w.settle();
  EXPECT_EQ(*escaped.answer, false);
  // The wait gives the modal time to disappear if the first Escape had reached it as well; without
  // it the next check could pass on a modal that was already closing.
  w.t.advance_clock(200ms);
  w.settle();
  EXPECT_TRUE(w.win->find(modal));
  w.win->keystroke("escape");
  w.t.advance_clock(200ms);
  w.settle();
  EXPECT_FALSE(w.win->find(modal));
}

// A page rooted in the library's `App` with a field of its own.
struct FieldPage {
  fw::FocusHandle field;
  fw::AnyElement render(fw::Window& w, fw::Context<FieldPage>& cx) {
    return App{}
        .child(fw::AnyElement(fw::div().id("field").w(fw::px(100)).h(fw::px(20)).track_focus(field)))
        .render(w, cx.app());
  }
};

// Whether a frame's tree holds the dialog titled `title`, and whether the focus is inside it.
struct DialogSeen {
  bool drawn = false, focused_inside = false;
  friend bool operator==(const DialogSeen&, const DialogSeen&) = default;
};
DialogSeen dialog_seen(const fw::accessibility::Tree& tree, std::string_view title) {
  DialogSeen seen;
  for (std::size_t i = 0; i < tree.nodes.size(); ++i) {
    if (tree.nodes[i].role == fw::accessibility::Role::Dialog && tree.nodes[i].name == title) {
      seen.drawn = true;
    }
    if (!tree.nodes[i].focused) continue;
    // Starts at the focused node itself and climbs to the root. The title is not compared here, so
    // a dialog with another name would count too.
    for (std::optional<std::size_t> up = i; up; up = tree.nodes[*up].parent) {
      if (tree.nodes[*up].role == fw::accessibility::Role::Dialog) seen.focused_inside = true;
    }
  }
  return seen;
}

TEST(Confirmation, AQuestionShowsAndTakesFocusOnlyInTheWindowItWasAskedFor) {
  fw::TestApp t;
  auto platform = fw::testing::install_fake_windows(t.app(), {.size = {800, 600}});
  install_confirmations(t.app());
  register_library_actions(t.app());
  register_focus_bindings(t.app());
  struct Opened {
    fw::WindowHandle handle;
    fw::testing::FakePlatformWindow* native = nullptr;
    fw::FocusHandle field;
  };
  std::vector<Opened> windows(2);
  for (auto& w : windows) {
    w.field.tab_stop(true);
    auto opened = t.update([&](fw::App& a) {
      // The page gets a copy of the handle, and the test later focuses and queries the same field
      // through its own copy.
      return fw::open_window(a, {}, [field = w.field](fw::Window&, fw::App& a) {
        return fw::AnyView(a.new_entity<FieldPage>(FieldPage{field}));
      });
    });
    ASSERT_TRUE(opened);
    w.handle = *opened;
    // `last` has to be read before the next round opens another window.
    w.native = platform->last();
  }
  auto settle = [&] {
    // Several rounds, because a redraw can start work whose result shows only after further tasks
    // and another redraw.
    for (int round = 0; round < 3; ++round) {
      t.run_until_parked();
      for (auto& w : windows) w.native->refresh();
    }
  };
  auto opened = [&] {
    settle();
    t.advance_clock(200ms);
    settle();
  };
  settle();
  // Both fields get the focus first, so the checks below can tell which window lost it to a dialog
  // and which kept it.
  for (auto& w : windows) {
    fw::update_window(t.app(), w.handle, [&](fw::Window& win, fw::PlatformWindow&, fw::App&) {
      w.field.focus(win);
    });
  }
  settle();
  // Window A is index 0 and window B is index 1.
  windows[1].native->report_active(false);  // A is the active window
  const std::string title = question().title;
  auto seen = [&](std::size_t i) {
    return dialog_seen(windows[i].native->accessibility_tree(), title);
  };
  auto field_focused = [&](std::size_t i) {
    return *fw::update_window(
        t.app(), windows[i].handle,
        [&](fw::Window& win, fw::PlatformWindow&, fw::App&) { return windows[i].field.is_focused(win); });
  };

  ASSERT_TRUE(field_focused(0) && field_focused(1));
  // Asked without `await_confirmation`: nobody reads the answer, as only the drawing and the focus
  // matter here. The constant stays in scope to the end of the test, so its receiver is not
  // dropped early.
  const Confirmation for_b = confirm(t.app(), question(), windows[1].handle.id);
  opened();
  EXPECT_EQ(seen(0), DialogSeen{});
  EXPECT_EQ(seen(1), (DialogSeen{true, true}));
  EXPECT_TRUE(field_focused(0)) << "the active window keeps its focus";
  t.update([&](fw::App& a) { answer_overlay(a, for_b.id, std::any(false)); });
  opened();
  EXPECT_EQ(seen(1), DialogSeen{});
  EXPECT_TRUE(field_focused(1)) << "focus back in B";

  // Asked for no window in particular: the active one.
  const Confirmation for_active = confirm(t.app(), question());
  opened();
  EXPECT_EQ(seen(0), (DialogSeen{true, true}));
  EXPECT_EQ(seen(1), DialogSeen{});
  // The reverse of the first case: the dialog is in A, and B keeps the focus on its field.
  EXPECT_TRUE(field_focused(1));
  t.update([&](fw::App& a) { answer_overlay(a, for_active.id, std::any(false)); });
  opened();
}

TEST(Confirmation, ClosingTheWindowItWasAskedInAnswersNoAndDropsIt) {
  fw::TestApp t;
  auto platform = fw::testing::install_fake_windows(t.app(), {.size = {800, 600}});
  install_confirmations(t.app());
  auto opened = t.update([&](fw::App& a) {
    return fw::open_window(a, {}, [](fw::Window&, fw::App& a) {
      return fw::AnyView(a.new_entity<FieldPage>(FieldPage{}));
    });
  });
  ASSERT_TRUE(opened);
  t.run_until_parked();
  Confirmation c = confirm(t.app(), question(), opened->id);
  const std::uint64_t id = c.id;
  auto answer = std::make_shared<std::optional<bool>>();
  // `task` has to live to the end of the test. Dropping it would close the dialog too, and the
  // result would no longer show what removing the window does.
  auto task = t.app().foreground().spawn(
      [](fw::Task<bool> w, std::shared_ptr<std::optional<bool>> out) -> fw::Task<void> {
        *out = co_await std::move(w);
      }(await_confirmation(std::move(c), t.app()), answer));
  t.run_until_parked();
  // Still unanswered here, so the false below comes from the window's removal.
  ASSERT_FALSE(answer->has_value());

  t.update([&](fw::App& a) { fw::remove_window(a, *opened); });
  t.run_until_parked();
  EXPECT_EQ(*answer, false);
  // The clock has not moved since the removal: the entry goes at once, without a closing run.
  EXPECT_TRUE(overlay_store(t.app()).read(t.app()).entries.empty());
  t.update([&](fw::App& a) { answer_overlay(a, id, std::any(true)); });  // nothing left to answer
  EXPECT_EQ(*answer, false);
}

// ---- The leave prompt ----

class LeavePromptTest : public router::testing::RouterTest {
 protected:
  void guard(router::RouterState& r) {
    // The check ignores its arguments and asks for confirmation each time, so the navigations
    // after `guard` raise a prompt.
    router::LeaveGuard g{.scope = std::nullopt,
                         .window = std::nullopt,
                         .check = std::make_shared<const router::LeaveCheck::element_type>(
                             [](const router::LeaveContext&, std::optional<router::WindowId>, fw::App&) {
                               return router::LeaveDecision::confirm("You have unsaved changes.");
                             })};
    r.guards()->add(std::move(g));
  }
};

TEST_F(LeavePromptTest, TheRouterAsksThroughTheDialogAndOnlyLeaveLeaves) {
  // Installs through the launch step instead of calling `install_confirmations`, so that the step
  // is tested as well.
  ConfirmWindow w(t, true);
  auto r = make();
  // Done before the guard is added, so reaching the starting page raises no prompt.
  nav(*r, "/a");
  guard(*r);

  nav(*r, "/b");
  w.opened();
  ASSERT_TRUE(w.shown(1));
  const auto& tree = w.win->window().accessibility_tree();
  std::string text;
  // Joined into one string so that a failed check prints all the texts of the frame.
  for (const auto& s : tree.texts) text += s + "|";
  EXPECT_NE(text.find("Leave this page?"), std::string::npos) << text;
  EXPECT_NE(text.find("You have unsaved changes."), std::string::npos) << text;
  EXPECT_NE(text.find("Stay"), std::string::npos) << text;
  // "Leave" is a solid error button with the warning icon, "Stay" a neutral outline one.
  const theme::ResolvedTheme& th = theme::current_resolved_theme(t.app());
  struct Look {
    std::string id;
    theme::ColorRole role;
    theme::ColorVariant variant;
    std::size_t icons;
  };
  for (const Look& l : {Look{dialog(1, "-confirm"), theme::ColorRole::Error,
                             theme::ColorVariant::Solid, 1},
                        Look{dialog(1, "-cancel"), theme::ColorRole::Neutral,
                             theme::ColorVariant::Outline, 0}}) {
    const auto colors = theme::resolve_variant_colors(th, l.role, l.variant);
    const fw::Style s = *w.win->style_of(fw::ElementId(l.id));
    const fw::Hsla bg = std::get<fw::Hsla>(*s.background);
    // The alpha may differ by 1/255, about 0.0039, which is one step of an 8-bit channel.
    EXPECT_NEAR(bg.a, colors.background.a, 1.0f / 255 + 1e-6) << l.id;
    // With an alpha of 0 nothing of the hue or lightness is visible, so they are compared only for
    // a painted background.
    if (colors.background.a > 0) {
      EXPECT_NEAR(bg.h, colors.background.h, 1e-4) << l.id;
      EXPECT_NEAR(bg.l, colors.background.l, 1e-4) << l.id;
    }
    EXPECT_NEAR(s.text.color->h, colors.foreground.h, 1e-4) << l.id;
    EXPECT_NEAR(s.text.color->l, colors.foreground.l, 1e-4) << l.id;
    const fw::Bounds b = *w.win->find(fw::ElementId(l.id));
    std::size_t icons = 0;
    for (const auto& p : w.win->window().scene().primitives) {
      const auto* svg = std::get_if<fw::PaintSvg>(&p.kind);
      // An icon belongs to the button whose bounds contain the icon's origin. The scene holds the
      // whole window, so icons elsewhere have to be left out.
      if (svg && b.contains(svg->bounds.origin)) ++icons;
    }
    EXPECT_EQ(icons, l.icons) << l.id;
  }
  w.click(dialog(1, "-cancel"));
  EXPECT_EQ(at(*r), "/a");

  nav(*r, "/b");
  w.opened();
  w.win->keystroke("escape");
  w.settle();
  EXPECT_EQ(at(*r), "/a");

  nav(*r, "/b");
  w.opened();
  w.win->click({5, 590});
  w.settle();
  EXPECT_EQ(at(*r), "/a");

  nav(*r, "/b");
  w.opened();
  // The fourth prompt: the three refused ones took the numbers 1 to 3, and the guard asked again
  // after each.
  w.click(dialog(4, "-confirm"));
  EXPECT_EQ(at(*r), "/b");
}

}  // namespace
}  // namespace vorl::components
