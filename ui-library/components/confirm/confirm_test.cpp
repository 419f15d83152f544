#include "ui-library/components/confirm/confirm.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "framework/window/testing/test_window.h"
#include "ui-library/components/action/catalog.h"
#include "ui-library/components/focus.h"
#include "ui-library/launch/launch.h"
#include "ui-library/router/guards.h"
#include "ui-library/router/testing/router_fixture.h"

namespace vorl::components {
namespace {

using namespace std::chrono_literals;

std::string dialog(std::uint64_t n, std::string_view part = {}) {
  return "vorl-confirm-" + std::to_string(n) + std::string(part);
}

// A window rooted in the library's `App`, with the confirmation dialog installed.
struct ConfirmWindow {
  fw::TestApp& t;
  fw::FocusHandle page_field;
  std::optional<fw::testing::TestWindow> win;

  // With `at_launch` the library's own start-up step installs the dialog.
  explicit ConfirmWindow(fw::TestApp& app, bool at_launch = false) : t(app) {
    page_field.tab_stop(true);
    if (at_launch) {
      for (const auto& step : launch::library_init_steps()) {
        if (step.name == "leave prompt hook") step.run(t.app());
      }
    } else {
      install_confirmations(t.app());
    }
    register_library_actions(t.app());
    register_focus_bindings(t.app());
    win.emplace(t, fw::Size{800, 600}, [this](fw::Window& w, fw::App& a) -> fw::AnyElement {
      return App{}
          .child(fw::AnyElement(
              fw::div().id("field").w(fw::px(100)).h(fw::px(20)).track_focus(page_field)))
          .render(w, a);
    });
  }
  bool shown(std::uint64_t n) { return win->find(fw::ElementId(dialog(n))).has_value(); }
  void click(const std::string& id) {
    win->click(win->center_of(fw::ElementId(id)));
    settle();
  }
  void settle() {
    t.run_until_parked();
    win->draw();
  }
  // Lets a dialog's opening run to its end.
  void opened() {
    settle();
    t.advance_clock(200ms);
    settle();
  }
  std::size_t entries() { return overlay_store(t.app()).read(t.app()).entries.size(); }

  // Asks and awaits; the answer lands in the returned slot, the handle keeps the waiting task.
  struct Asked {
    std::shared_ptr<std::optional<bool>> answer = std::make_shared<std::optional<bool>>();
    fw::Task<void> task;
    std::uint64_t id = 0;
  };
  Asked ask(ConfirmOptions options) {
    Asked asked;
    Confirmation c = confirm(t.app(), std::move(options));
    asked.id = c.id;
    auto waiting = await_confirmation(std::move(c), t.app());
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
  w.t.advance_clock(200ms);
  w.settle();
  EXPECT_FALSE(w.shown(1));
  EXPECT_EQ(w.entries(), 0u);

  auto second = w.ask(question());
  auto third = w.ask(question());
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
  w.win->key_up("enter");
  w.settle();
  EXPECT_FALSE(held.answer->has_value());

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
  w.settle();
  EXPECT_FALSE(overlay_store(t.app()).read(t.app()).entries.at(0).open);
  EXPECT_TRUE(w.shown(asked.id));  // closing
  w.t.advance_clock(200ms);
  w.settle();
  EXPECT_FALSE(w.shown(asked.id));
  EXPECT_EQ(w.entries(), 0u);
}

// ---- The leave prompt ----

class LeavePromptTest : public router::testing::RouterTest {
 protected:
  void guard(router::RouterState& r) {
    router::LeaveGuard g{.scope = std::nullopt,
                         .window = std::nullopt,
                         .check = std::make_shared<const router::LeaveCheck::element_type>(
                             [](const router::LeaveContext&, fw::App&) {
                               return router::LeaveDecision::confirm("You have unsaved changes.");
                             })};
    r.guards()->add(std::move(g));
  }
};

TEST_F(LeavePromptTest, TheRouterAsksThroughTheDialogAndOnlyLeaveLeaves) {
  ConfirmWindow w(t, true);
  auto r = make();
  nav(*r, "/a");
  guard(*r);

  nav(*r, "/b");
  w.opened();
  ASSERT_TRUE(w.shown(1));
  const auto& tree = w.win->window().accessibility_tree();
  std::string text;
  for (const auto& s : tree.texts) text += s + "|";
  EXPECT_NE(text.find("Leave this page?"), std::string::npos) << text;
  EXPECT_NE(text.find("You have unsaved changes."), std::string::npos) << text;
  EXPECT_NE(text.find("Stay"), std::string::npos) << text;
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
  w.click(dialog(4, "-confirm"));
  EXPECT_EQ(at(*r), "/b");
}

}  // namespace
}  // namespace vorl::components
