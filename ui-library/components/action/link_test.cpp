/*
 * Draws links in a test window and checks what they announce, where a click leads and when they
 * preload. The tests share a navigator that stands at /series/1 and records its calls as text,
 * such as "preload /series/3". A window's builder runs again on refresh, so a test changes a
 * captured variable, refreshes, sends pointer or key input and then reads the log to see which
 * render the link acted on.
 */
#include "ui-library/components/action/link.h"

#include <gtest/gtest.h>

#include <chrono>

#include "framework/element/text.h"
#include "ui-library/components/action/testing/button_window.h"
#include "ui-library/components/action/testing/recording_navigator.h"
#include "ui-library/testing/frames.h"

namespace vorl::components {
namespace {

using namespace std::chrono_literals;
using fw::accessibility::Role;
using testing::ActionWindow;

// Has no text of its own, so a name found in the accessibility tree comes from the link's label.
// The fixed size gives the pointer something to hit.
fw::AnyElement card() { return fw::AnyElement(fw::div().w(fw::px(120)).h(fw::px(40))); }

// GoogleTest makes a new fixture for each test, so the log starts empty. `current` equals the
// navigator's location and makes a link active; `other` does not.
class LinkBaseTest : public ::testing::Test {
 protected:
  std::shared_ptr<testing::RecordingNavigator> nav =
      std::make_shared<testing::RecordingNavigator>(router::Location{"/series/1", "", ""});
  const router::LinkTarget current = router::Location{"/series/1", "", ""};
  const router::LinkTarget other = router::Location{"/series/2", "", ""};

  // True for a preload of any target since the log was last cleared.
  bool preloaded() const {
    for (const auto& c : nav->calls) {
      if (c.starts_with("preload")) return true;
    }
    return false;
  }
};

TEST_F(LinkBaseTest, RenderedNodesFollowTargetActiveAndDisabled) {
  struct Case {
    const char* what;
    // Applied to a new link on every run of the builder, since rendering uses the link up.
    std::function<LinkBase(LinkBase)> set;
    Role role;
    std::optional<std::string> value;
    bool selected, disabled;
    std::optional<fw::Cursor> cursor;
  };
  const Case cases[] = {
      {"current target, active unset",
       [&](LinkBase l) { return std::move(l).with_target(current).with_navigator(nav); },
       Role::Link, "/series/1", true, false, fw::Cursor::PointingHand},
      {"active false wins",
       [&](LinkBase l) {
         // The target is the current location, so without the explicit false this link would be
         // selected.
         return std::move(l).with_target(current).with_navigator(nav).with_active(false);
       },
       Role::Link, "/series/1", false, false, fw::Cursor::PointingHand},
      {"no target", [&](LinkBase l) { return l; }, Role::Button, std::nullopt, false, false,
       fw::Cursor::PointingHand},
      {"disabled with a target",
       [&](LinkBase l) {
         // Role, value and selection stay as for an enabled link; only the pointing-hand cursor
         // goes away.
         return std::move(l).with_target(current).with_navigator(nav).with_disabled(true);
       },
       Role::Link, "/series/1", true, true, std::nullopt},
      {"no navigator anywhere: never active",
       [&](LinkBase l) { return std::move(l).with_target(current); }, Role::Link, "/series/1",
       false, false, fw::Cursor::PointingHand},
  };
  for (const Case& c : cases) {
    ActionWindow f([&] { return fw::AnyElement(c.set(LinkBase("l", card()))); });
    const auto* node = f.node("l");
    ASSERT_NE(node, nullptr) << c.what;
    EXPECT_EQ(node->role, c.role) << c.what;
    EXPECT_EQ(node->name, "Link") << c.what;
    EXPECT_EQ(node->properties.value, c.value) << c.what;
    EXPECT_EQ(node->properties.selected, c.selected) << c.what;
    EXPECT_EQ(node->properties.disabled, c.disabled) << c.what;
    EXPECT_EQ(f.win->style_of("l")->cursor, c.cursor) << c.what;
    // A link at rest must not keep asking for new frames.
    EXPECT_TRUE(vorl::testing::frames_until_quiescent(*f.win)) << c.what;
  }
}

// The properties a link fills in are its node's, whole and unchanged by a frame drawn again.
TEST_F(LinkBaseTest, ALinksPageHasTheSameTreeFrameAfterFrame) {
  ActionWindow f([&] {
    return fw::AnyElement(
        fw::div()
            .flex()
            .flex_col()
            .child(fw::AnyElement(LinkBase("a", card()).with_target(current).with_navigator(nav)))
            .child(fw::AnyElement(
                LinkBase("b", fw::AnyElement(fw::text("Second series")))
                    .with_target(other)
                    .with_navigator(nav)
                    .with_label("Series 2")))
            .child(fw::AnyElement(
                LinkBase("c", card()).with_target(other).with_navigator(nav).with_disabled(true)))
            .child(fw::AnyElement(LinkBase("d", card()).with_label("Plain"))));
  });
  // One line per node. Only the first link points at the current location, so only it is selected,
  // and the one without a target is a button with no value.
  const std::string first = fw::accessibility::describe(f.window().accessibility_tree());
  EXPECT_EQ(first,
            "window\n"
            "  link \"Link\" value=\"/series/1\" selected\n"
            "  link \"Series 2\" value=\"/series/2\"\n"
            "  link \"Link\" value=\"/series/2\" disabled\n"
            "  button \"Plain\"\n");
  f.refresh();
  EXPECT_EQ(fw::accessibility::describe(f.window().accessibility_tree()), first);
}

TEST_F(LinkBaseTest, WithoutATargetOrWhenDisabledNothingIsWired) {
  // The first run has an enabled link without a target, the second a disabled link with one. Both
  // are given an on_click that must not run.
  for (bool disabled : {false, true}) {
    int clicks = 0;
    nav->calls.clear();
    ActionWindow f([&] {
      LinkBase l = LinkBase("l", card()).with_on_click([&](const fw::ClickEvent&) { ++clicks; });
      if (disabled) {
        l.target = other;
        l.navigator = nav;
        l.disabled = true;
      }
      return fw::AnyElement(std::move(l));
    });
    f.win->keystroke("tab");
    EXPECT_EQ(f.node("l")->focused, !disabled)
        << disabled;  // a link without target still takes focus
    // Rests the pointer on the link before clicking, so a preload started by hovering would show
    // up in the log as well.
    f.win->move_to(f.win->center_of("l"));
    f.win->advance_clock(100ms);
    f.win->click(f.win->center_of("l"));
    f.win->click(f.win->center_of("l"), fw::MouseButton::Middle);
    EXPECT_EQ(clicks, 0) << disabled;
    EXPECT_TRUE(nav->calls.empty()) << disabled;
  }
}

TEST_F(LinkBaseTest, PrimaryClickRunsOnClickThenActivationAuxiliaryOnlyActivation) {
  std::vector<std::string> log;
  ActionWindow f([&] {
    return fw::AnyElement(LinkBase("l", card())
                              .with_target(other)
                              .with_navigator(nav)
                              .with_label("Chapter 2")
                              .with_on_click([&](const fw::ClickEvent&) {
                                log.push_back("on_click");
                                // Copies what the navigator has done by the time on_click runs.
                                // Had the link been followed first, "follow /series/2" would stand
                                // in the log behind "on_click".
                                for (const auto& c : nav->calls) {
                                  if (!c.starts_with("preload")) log.push_back(c);
                                }
                              }));
  });
  EXPECT_EQ(f.node("l")->name, "Chapter 2");
  f.win->click(f.win->center_of("l"));
  EXPECT_EQ(log, std::vector<std::string>{"on_click"});  // nothing followed before it
  // Only the last call is compared, because moving onto the link may have recorded a preload
  // before it.
  EXPECT_EQ(nav->calls.back(), "follow /series/2");
  nav->calls.clear();
  log.clear();
  f.win->click(f.win->center_of("l"), fw::MouseButton::Middle);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(nav->calls.back(), "new window /series/2");
  // Exactly one: a middle click must not reach both listeners and open two windows.
  EXPECT_EQ(std::count(nav->calls.begin(), nav->calls.end(), "new window /series/2"), 1);
}

// The intent is the router's, kept as the link's child state "preload": another component that
// asks the router for the intent of the same id finds the link's.
TEST_F(LinkBaseTest, HoverReportsToTheIntentStateKeptUnderPreload) {
  // Null while the constructor of `f` draws the first frame, because the window cannot be asked
  // before it is complete. The refresh after it is set looks for the state that the earlier render
  // left.
  ActionWindow* self = nullptr;
  std::optional<bool> kept;
  ActionWindow f([&] {
    if (self) {
      kept = self->window().has_element_state<std::shared_ptr<router::IntentState>>(
          fw::child_id(fw::ElementId("l"), "preload"));
    }
    return fw::AnyElement(LinkBase("l", card()).with_target(other).with_navigator(nav));
  });
  self = &f;
  f.refresh();
  EXPECT_EQ(kept, true);
  f.win->move_to(f.win->center_of("l"));
  // Hovering preloads only after a delay, so the clock is moved a little past it.
  f.win->advance_clock(router::kIntentDelay + 10ms);
  EXPECT_TRUE(preloaded());
}

// What a link keeps between renders must follow its latest target: hover, keyboard focus and the
// click all act on the target of the last render, and the intent keeps preloading after it.
TEST_F(LinkBaseTest, ValueIntentsAndClicksFollowTheTargetOfTheLastRender) {
  // Captured by reference, so an assignment takes effect at the next refresh.
  router::LinkTarget target = other;
  ActionWindow f([&] {
    return fw::AnyElement(LinkBase("l", card()).with_target(target).with_navigator(nav));
  });
  EXPECT_EQ(f.node("l")->properties.value, "/series/2");
  target = router::Location{"/series/3", "", ""};
  f.refresh();
  EXPECT_EQ(f.node("l")->properties.value, "/series/3") << "announces the new target";

  f.win->move_to(f.win->center_of("l"));
  f.win->advance_clock(router::kIntentDelay + 10ms);
  // Compares the whole log, so a preload of the earlier /series/2 would fail here too.
  EXPECT_EQ(nav->calls, std::vector<std::string>{"preload /series/3"});

  nav->calls.clear();
  // Takes the pointer off the link, so that the next preload can come only from keyboard focus.
  f.win->move_to({470, 230});
  target = router::Location{"/series/4", "", ""};
  f.refresh();
  EXPECT_EQ(f.node("l")->properties.value, "/series/4");
  f.win->keystroke("tab");
  // Runs the pending tasks. The clock is not advanced, so preloading on focus does not wait out
  // the hover delay.
  f.t.run_until_parked();
  EXPECT_EQ(nav->calls, std::vector<std::string>{"preload /series/4"});

  nav->calls.clear();
  f.win->click(f.win->center_of("l"));
  ASSERT_FALSE(nav->calls.empty());
  EXPECT_EQ(nav->calls.back(), "follow /series/4");
}

// A click acts on the last render's target and on_click, also after frames without a target.
TEST_F(LinkBaseTest, ClicksFollowTheLastRenderAfterTheTargetWentAndCameBack) {
  std::optional<router::LinkTarget> target = other;
  std::string tag = "a";
  std::vector<std::string> log;
  ActionWindow f([&] {
    // The listener copies the tag of its own render. One left over from an earlier render would
    // therefore log an older letter.
    LinkBase l = LinkBase("l", card())
                     .with_navigator(nav)
                     .with_on_click([&log, t = tag](const fw::ClickEvent&) {
                       log.push_back("on_click " + t);
                     });
    l.target = target;
    return fw::AnyElement(std::move(l));
  });
  // Adds the calls of this one click to the log behind any on_click entry and leaves preloads out,
  // as their timing is not the subject here.
  const auto click = [&](fw::MouseButton button) {
    nav->calls.clear();
    f.win->click(f.win->center_of("l"), button);
    for (const auto& c : nav->calls) {
      if (!c.starts_with("preload")) log.push_back(c);
    }
  };
  click(fw::MouseButton::Left);
  target.reset();
  tag = "b";
  // Two frames pass without a target, so the link returns after more than one render that attached
  // no click listener.
  f.refresh();
  f.refresh();
  // Logs nothing: without a target neither on_click nor the navigator is reached, which is why no
  // "on_click b" is expected.
  click(fw::MouseButton::Left);
  target = router::Location{"/series/3", "", ""};
  tag = "c";
  f.refresh();
  click(fw::MouseButton::Left);
  tag = "d";
  f.refresh();
  // A middle click skips on_click, so "new window /series/3" stands alone and "on_click d" comes
  // only with the left click after it.
  click(fw::MouseButton::Middle);
  click(fw::MouseButton::Left);
  EXPECT_EQ(log, (std::vector<std::string>{"on_click a", "follow /series/2", "on_click c",
                                           "follow /series/3", "new window /series/3", "on_click d",
                                           "follow /series/3"}));
}

TEST_F(LinkBaseTest, AGivenFocusHandleIsTrackedInsteadOfTheIntentsOwn) {
  fw::FocusHandle mine;
  // Set by the test because the link does not make a given handle a tab stop; without it the tab
  // key would pass the link by.
  mine.tab_stop(true);
  ActionWindow f([&] {
    return fw::AnyElement(
        LinkBase("l", card()).with_target(other).with_navigator(nav).with_focus_handle(mine));
  });
  f.win->keystroke("tab");
  EXPECT_TRUE(mine.is_focused(f.window()));
  f.t.run_until_parked();
  EXPECT_FALSE(preloaded());  // focus did not reach the intent state

  // The counterpart: the same link without a handle, in a second window. The log is emptied first,
  // so a preload found afterwards belongs to this link.
  nav->calls.clear();
  ActionWindow g(
      [&] { return fw::AnyElement(LinkBase("l", card()).with_target(other).with_navigator(nav)); });
  g.win->keystroke("tab");
  g.t.run_until_parked();
  EXPECT_TRUE(preloaded());  // without one, keyboard focus counts as intent
}

}  // namespace
}  // namespace vorl::components
