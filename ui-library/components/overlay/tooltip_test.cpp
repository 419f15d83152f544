/*
 * Steps a test clock and a simulated pointer and keyboard over tooltips, and checks two things
 * apart: which opens and closes were asked for, and whether the bubble is drawn. The hover, press
 * and focus cases share a pair of tooltips whose callbacks append to one vector each, so an
 * unwanted close and reopen shows even when the end state is right. Other cases drive the hover
 * intent by direct calls, or read texts and names from the accessibility tree. A check with no
 * clock step before it demands an immediate effect.
 */
#include "ui-library/components/overlay/tooltip.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "framework/element/text.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/overlay/hover_intent.h"
#include "ui-library/components/overlay/overlay_testing.h"
#include "ui-library/components/providers.h"
#include "ui-library/use/back.h"

namespace vorl::components {
namespace {

using namespace std::chrono_literals;
using overlay_testing::abs_box;
using overlay_testing::full_root;
using overlay_testing::Harness;

// Two tooltips side by side, each recording the changes it asked for.
struct TipPair {
  Harness h{{1200, 600}};
  fw::FocusHandle focus_a, focus_b;
  std::vector<bool> changes_a, changes_b;
  // Runs at each build of a tooltip, after its text and callback are set, so it can override both.
  // A test that assigns it later calls `h.refresh()` so that the drawn tooltips take it up.
  std::function<void(Tooltip&)> adjust = [](Tooltip&) {};
  fw::Point a_at{100, 100}, b_at{300, 100};

  TipPair() {
    focus_a.tab_stop(true);
    focus_b.tab_stop(true);
    // The stored builder captures `this` and the callbacks refer to the vectors, so a TipPair must
    // stay at its address while its window lives.
    h.set([this](fw::Window&, fw::App&) -> fw::AnyElement {
      fw::Div root = full_root();
      root.child(tip("a", a_at, focus_a, changes_a));
      root.child(tip("b", b_at, focus_b, changes_b));
      return root;
    });
  }
  // `name` becomes the tooltip's id, which is why `shown` and `trigger` find its parts as children
  // of that name.
  fw::AnyElement tip(const char* name, fw::Point at, const fw::FocusHandle& focus,
                     std::vector<bool>& changes) {
    Tooltip t(name, fw::div().id("t").w(fw::px(80)).h(fw::px(24)).track_focus(focus));
    t.text = std::string("Tip ") + name;
    t.on_open_change = [&changes](bool open, fw::Window&, fw::App&) { changes.push_back(open); };
    adjust(t);
    fw::Div place = abs_box(std::string("place-") + name, at.x, at.y, 80, 24);
    place.child(std::move(t));
    return place;
  }
  // Tells whether the content is drawn, which lasts through the exit after a close was asked for.
  // Tests of the request itself read the change vectors instead.
  bool shown(const char* name) { return h.win->find(fw::child_id(name, "content")).has_value(); }
  fw::Point trigger(const char* name) { return h.win->center_of(fw::child_id(name, "trigger")); }
};

TEST(TooltipHover, OpensAfterTheDelayAndNotWhenLeftEarlier) {
  TipPair p;
  p.h.win->move_to(p.trigger("a"));
  p.h.advance(600ms);
  EXPECT_FALSE(p.shown("a"));
  p.h.win->move_to({600, 500});  // left before 700 ms: the pending open is dropped
  // 600 + 500 ms is past the 700 ms at which the dropped open would have fired.
  p.h.advance(500ms);
  EXPECT_FALSE(p.shown("a"));
  EXPECT_TRUE(p.changes_a.empty());

  // A new enter starts the whole delay again: nothing of the earlier 600 ms counts, so 699 ms is
  // still too short.
  p.h.win->move_to(p.trigger("a"));
  p.h.advance(699ms);
  EXPECT_FALSE(p.shown("a"));
  p.h.advance(1ms);
  EXPECT_TRUE(p.shown("a"));
  EXPECT_EQ(p.changes_a, (std::vector<bool>{true}));
  // Below the trigger, 8 px away, centred.
  const fw::Bounds t = *p.h.win->find(fw::child_id("a", "trigger"));
  const fw::Bounds c = *p.h.win->find(fw::child_id("a", "content"));
  EXPECT_FLOAT_EQ(c.origin.y, t.origin.y + t.size.height + 8);
  EXPECT_NEAR(c.origin.x + c.size.width / 2, t.origin.x + t.size.width / 2, 0.5);
  EXPECT_FLOAT_EQ(c.size.height, 24);
}

// An open tooltip takes no back claim: the back action stays with what lies beneath.
TEST(TooltipHover, AnOpenTooltipLeavesTheBackActionBeneath) {
  TipPair p;
  // Pushed before the tooltip opens, so a claim made by the tooltip would lie above this one and
  // the check below would fail.
  const use::BackClaim below = use::push_back_claim();
  p.h.win->move_to(p.trigger("a"));
  p.h.advance(700ms);
  ASSERT_TRUE(p.shown("a"));
  EXPECT_TRUE(use::back_claim_is_top(below));
  // The claim was taken without naming an app or window, so the test gives it back itself.
  use::release_back_claim(below);
}

TEST(TooltipHover, TheBubbleKeepsItOpenWithinTheGraceAndLeavingClosesAfterIt) {
  TipPair p;
  p.h.win->move_to(p.trigger("a"));
  p.h.advance(700ms);
  ASSERT_TRUE(p.shown("a"));
  // Onto the bubble within the 100 ms grace: the content's enter cancels the close.
  p.h.win->move_to({600, 500});
  p.h.advance(50ms);
  p.h.win->move_to(p.h.win->center_of(fw::child_id("a", "content")));
  // The close was due 50 ms from here; waiting 300 ms shows that it was cancelled and not merely
  // late.
  p.h.advance(300ms);
  EXPECT_TRUE(p.shown("a"));
  EXPECT_EQ(p.changes_a, (std::vector<bool>{true}));
  // Leaving the bubble closes at once.
  p.h.win->move_to({600, 500});
  // The clock has not moved since the pointer left the bubble, so the 100 ms grace applies to
  // leaving the trigger and not to leaving the content.
  EXPECT_EQ(p.changes_a, (std::vector<bool>{true, false}));
}

TEST(TooltipHover, SkipContentHoverClosesAsSoonAsTheTriggerIsLeft) {
  TipPair p;
  p.adjust = [](Tooltip& t) { t.skip_content_hover = true; };
  p.h.refresh();
  p.h.win->move_to(p.trigger("a"));
  p.h.advance(700ms);
  ASSERT_TRUE(p.shown("a"));
  // Goes straight onto the bubble, the move that would otherwise keep it open, and the close is
  // expected with no time passing.
  p.h.win->move_to(p.h.win->center_of(fw::child_id("a", "content")));
  EXPECT_EQ(p.changes_a, (std::vector<bool>{true, false}));
}

TEST(TooltipTiming, ASecondTooltipOpensAtOnceWithinTheSkipWindowAfterTheExit) {
  TipPair p;
  p.h.win->move_to(p.trigger("a"));
  p.h.advance(700ms);
  ASSERT_TRUE(p.shown("a"));
  p.h.win->move_to({600, 500});
  p.h.advance(100ms);  // the close grace
  p.h.advance(100ms);  // the exit
  p.h.advance(16ms);
  ASSERT_FALSE(p.shown("a"));
  p.h.advance(250ms);  // the skip window counts from the end of the exit
  p.h.win->move_to(p.trigger("b"));
  // Draws without advancing the clock, so b can have opened only with no delay.
  p.h.win->draw();
  EXPECT_EQ(p.changes_b, (std::vector<bool>{true}));

  // After a longer pause the next one waits the whole delay again.
  p.h.win->move_to({600, 500});
  // The grace and exit of b run first, because its closing starts a new skip window; the further
  // 400 ms must outlast that one.
  p.h.advance(100ms);
  p.h.advance(100ms);
  p.h.advance(400ms);
  p.h.win->move_to(p.trigger("a"));
  // At 600 ms a is still closed, which rules out an immediate open; 100 ms more complete the 700
  // ms delay.
  p.h.advance(600ms);
  EXPECT_EQ(p.changes_a, (std::vector<bool>{true, false}));
  p.h.advance(100ms);
  EXPECT_EQ(p.changes_a, (std::vector<bool>{true, false, true}));
}

TEST(TooltipPress, APressClosesAndTheReleaseOverTheTriggerDoesNotReopen) {
  TipPair p;
  p.h.win->move_to(p.trigger("a"));
  p.h.advance(700ms);
  ASSERT_TRUE(p.shown("a"));
  p.h.win->press(p.trigger("a"));
  EXPECT_EQ(p.changes_a, (std::vector<bool>{true, false}));
  p.h.win->release(p.trigger("a"));
  // The pointer still rests on the trigger and two seconds outlast the delay, so a reopening by
  // hover would be recorded here.
  p.h.advance(2s);
  EXPECT_EQ(p.changes_a, (std::vector<bool>{true, false}));  // neither hover nor the focus
  // Leaving and entering again opens it after the delay.
  p.h.win->move_to({600, 500});
  p.h.win->move_to(p.trigger("a"));
  p.h.advance(700ms);
  EXPECT_EQ(p.changes_a, (std::vector<bool>{true, false, true}));
}

// A press where the pointer was not yet (a tap, a jump) enters the trigger first: the press
// still comes after the enter, so the pending open it cancels never fires.
TEST(TooltipPress, APressAtANewPlaceEntersFirstAndDoesNotOpenLater) {
  TipPair p;
  // No `move_to` comes first, so the press itself has to bring the pointer onto the trigger.
  p.h.win->press(p.trigger("a"));
  p.h.win->release(p.trigger("a"));
  p.h.advance(2s);
  EXPECT_FALSE(p.shown("a"));
  // Empty, not {true, false}: the open is never asked for, rather than asked for and taken back.
  EXPECT_TRUE(p.changes_a.empty());
}

TEST(TooltipPress, KeepOpenOnPressLeavesItOpen) {
  TipPair p;
  p.adjust = [](Tooltip& t) { t.keep_open_on_press = true; };
  p.h.refresh();
  p.h.win->move_to(p.trigger("a"));
  p.h.advance(700ms);
  p.h.win->click(p.trigger("a"));
  // Longer than the 100 ms grace and the exit together, so a delayed close would show too.
  p.h.advance(300ms);
  EXPECT_TRUE(p.shown("a"));
  EXPECT_EQ(p.changes_a, (std::vector<bool>{true}));
}

TEST(TooltipFocus, TabOpensAtOnceEscapeClosesAndFocusLeavingCloses) {
  TipPair p;
  p.h.win->keystroke("tab");
  p.h.win->draw();
  ASSERT_TRUE(p.focus_a.is_focused(p.h.window()));
  // No time was advanced: opening by keyboard focus skips the hover delay.
  EXPECT_EQ(p.changes_a, (std::vector<bool>{true}));
  EXPECT_TRUE(p.shown("a"));
  // Focus stays on a here, so the close comes from the key and not from losing focus.
  p.h.win->keystroke("escape");
  EXPECT_EQ(p.changes_a, (std::vector<bool>{true, false}));
  p.h.win->keystroke("tab");  // on to b: a gets a close it already has, b opens
  p.h.win->draw();
  EXPECT_EQ(p.changes_b, (std::vector<bool>{true}));
  // Takes focus off b, whichever element receives it next, and that alone has to close b.
  p.h.win->keystroke("tab");
  EXPECT_EQ(p.changes_b, (std::vector<bool>{true, false}));
}

TEST(TooltipFocus, AClickGivesFocusWithoutOpening) {
  TipPair p;
  p.h.win->click(p.trigger("a"));
  // Moves the pointer off so that, for the following second, focus is the only thing left that
  // could open the tooltip.
  p.h.win->move_to({600, 500});
  p.h.advance(1s);
  // Confirms that focus did arrive; without this, the empty list could just mean that the click
  // focused nothing.
  EXPECT_TRUE(p.focus_a.is_focused(p.h.window()));
  EXPECT_TRUE(p.changes_a.empty());
}

TEST(TooltipFocus, KeyboardFocusOnlyIgnoresFocusMovedAfterPointerInput) {
  TipPair p;
  // Replaces the builder from the constructor with the same two tooltips inside a provider scope
  // that carries the setting.
  p.h.set([&p](fw::Window&, fw::App&) -> fw::AnyElement {
    auto entry = std::make_shared<ProviderEntry>();
    entry->tooltip = TooltipSettings{.keyboard_focus_only = true};
    fw::Div root = full_root();
    root.child(p.tip("a", p.a_at, p.focus_a, p.changes_a));
    root.child(p.tip("b", p.b_at, p.focus_b, p.changes_b));
    return with_provider_scope(std::move(entry), nullptr, std::move(root));
  });
  // Clicks an empty spot so that pointer input is the latest input when focus moves.
  p.h.win->click({600, 500});
  p.focus_a.focus(p.h.window());  // the program moves focus after pointer input
  p.h.win->draw();
  EXPECT_TRUE(p.changes_a.empty());
  // Focus is already on a, so tab goes on to b; now the keyboard is the latest input and b may
  // open.
  p.h.win->keystroke("tab");
  p.h.win->draw();
  EXPECT_EQ(p.changes_b, (std::vector<bool>{true}));
}

TEST(TooltipFocus, EmptyOrDisabledTooltipsNeverOpen) {
  for (bool disabled : {true, false}) {
    TipPair p;
    p.adjust = [disabled](Tooltip& t) {
      // With the text cleared there are no keys or children either, so the bubble would have
      // nothing to show.
      if (disabled) t.disabled = true; else t.text.clear();
    };
    p.h.refresh();
    // Tries both ways of opening, focus and then hover, in the same run.
    p.h.win->keystroke("tab");
    p.h.win->move_to(p.trigger("a"));
    p.h.advance(1s);
    EXPECT_TRUE(p.changes_a.empty()) << disabled;
    EXPECT_FALSE(p.shown("a")) << disabled;
  }
}

TEST(NewTooltip, LeavesEverythingButIdTextAndTriggerToTheProviders) {
  Tooltip made = new_tooltip("primary-blue-tip", "Blue", fw::div());
  EXPECT_EQ(made.id, fw::ElementId("primary-blue-tip"));
  EXPECT_EQ(made.text, "Blue");
  EXPECT_TRUE(made.kbds.empty());
  EXPECT_TRUE(made.children.empty());
  EXPECT_FALSE(made.delay.has_value());
  EXPECT_FALSE(made.placement.has_value());
  EXPECT_FALSE(made.open.has_value());
  EXPECT_FALSE(made.on_open_change);
  EXPECT_FALSE(made.disabled);

  // In a window the providers' delay applies.
  Harness h{{600, 300}};
  h.set([](fw::Window&, fw::App&) -> fw::AnyElement {
    auto entry = std::make_shared<ProviderEntry>();
    // The tooltip leaves `delay` unset, so these 200 ms must come from the scope: closed at 199
    // ms, open at 200 ms.
    entry->tooltip = TooltipSettings{.delay = 200ms};
    fw::Div root = full_root();
    fw::Div place = abs_box("place", 100, 100, 80, 24);
    place.child(new_tooltip("primary-blue-tip", "Blue",
                            fw::div().id("swatch").w(fw::px(80)).h(fw::px(24))));
    root.child(std::move(place));
    return with_provider_scope(std::move(entry), nullptr, fw::AnyElement(std::move(root)));
  });
  const fw::ElementId id("primary-blue-tip");
  h.win->move_to(h.win->center_of(fw::child_id(id, "trigger")));
  h.advance(199ms);
  EXPECT_FALSE(h.win->find(fw::child_id(id, "content")).has_value());
  h.advance(1ms);
  EXPECT_TRUE(h.win->find(fw::child_id(id, "content")).has_value());
}

TEST(TooltipPlacement, FlipsAboveOnlyWhenBelowIsTooSmall) {
  TipPair p;
  // The trigger then ends at 570 + 24 = 594 in a window 600 high. The 6 px left cannot hold the 8
  // px gap and the 24 px bubble.
  p.a_at = {100, 570};
  p.h.refresh();
  p.h.win->move_to(p.trigger("a"));
  p.h.advance(700ms);
  p.h.advance(16ms);
  const fw::Bounds t = *p.h.win->find(fw::child_id("a", "trigger"));
  const fw::Bounds c = *p.h.win->find(fw::child_id("a", "content"));
  EXPECT_FLOAT_EQ(c.origin.y + c.size.height, t.origin.y - 8);
}

// A bare hover intent driven by direct calls, recording what its setter was asked.
struct IntentProbe {
  Harness h;
  // Empty until the builder has run once, because the state is obtained while rendering.
  std::optional<fw::Entity<HoverIntent>> intent;
  std::vector<bool> calls;
  IntentProbe() {
    h.set([this](fw::Window& w, fw::App& a) -> fw::AnyElement {
      intent = use_hover_card_state("card", w, a);
      return full_root();
    });
  }
  // `open` is what the caller claims the state to be. The setter only records and never changes
  // it, so each call has to pass the state it assumes.
  void hover(HoverPart part, bool hovered, bool open, fw::Duration open_delay,
             fw::Duration close_delay) {
    HoverRule rule{part, open_delay, close_delay, open,
                   [this](bool v, fw::Window&, fw::App&) { calls.push_back(v); }};
    start_hover_intent(rule, hovered, *intent, h.window(), h.app());
  }
  bool pending() { return intent->read(h.app()).pending.has_value(); }
};

TEST(HoverIntentRule, ZeroDelaysActWithinTheEventAndAnEnterWhileOpenLeavesNoTask) {
  IntentProbe p;
  p.hover(HoverPart::Trigger, true, false, {}, {});
  EXPECT_EQ(p.calls, (std::vector<bool>{true}));
  // The enter wants open and open is already so; despite the 700 ms delay nothing is scheduled,
  // and `calls` gains no entry.
  p.hover(HoverPart::Trigger, true, true, 700ms, 100ms);
  EXPECT_FALSE(p.pending());
  p.hover(HoverPart::Trigger, false, true, {}, {});
  EXPECT_EQ(p.calls, (std::vector<bool>{true, false}));
}

TEST(HoverIntentRule, TheContentsEnterCancelsTheTriggersCloseAndOnlyOneTaskWaits) {
  IntentProbe p;
  p.hover(HoverPart::Trigger, false, true, 0ms, 100ms);
  EXPECT_TRUE(p.pending());
  p.hover(HoverPart::Content, true, true, 0ms, 0ms);  // wanted is open again: nothing waits
  EXPECT_FALSE(p.pending());
  // Five times the 100 ms close delay, so a close that was still waiting would have fired.
  p.h.advance(500ms);
  EXPECT_TRUE(p.calls.empty());
  // A newer event replaces the waiting one.
  p.hover(HoverPart::Content, false, true, 0ms, 300ms);
  p.h.advance(200ms);
  // The first close was due at 300 ms. Replaced at 200 ms, it is now due at 500 ms, so nothing
  // fires by 400 ms and exactly one call comes at 500 ms.
  p.hover(HoverPart::Content, false, true, 0ms, 300ms);
  p.h.advance(200ms);
  EXPECT_TRUE(p.calls.empty());
  p.h.advance(100ms);
  EXPECT_EQ(p.calls, (std::vector<bool>{false}));
  EXPECT_FALSE(p.pending());
}

TEST(HoverIntentRule, ATaskWhoseWindowClosedDoesNothing) {
  IntentProbe p;
  p.hover(HoverPart::Trigger, true, false, 700ms, 100ms);
  // Keeps the state alive past the window, so the waiting task cannot be stopped merely by its
  // state being gone.
  fw::Entity<HoverIntent> kept = *p.intent;
  p.intent.reset();
  p.h.win.reset();
  // Steps the app's clock directly, since the harness's window no longer exists, and goes past the
  // 700 ms delay.
  p.h.t.advance_clock(1s);
  EXPECT_TRUE(p.calls.empty());
}

TEST(TooltipContent, PiecesAndLabelsOfTextAndKeys) {
  EXPECT_EQ(tooltip_content_step("Search", {"ctrl", "k"}),
            (std::vector<std::string>{"Search", "Ctrl", "k"}));
  // An empty key name yields no piece, and an empty text leaves no blank first piece.
  EXPECT_EQ(tooltip_content_step("", {"ctrl", "", "k"}), (std::vector<std::string>{"Ctrl", "k"}));
  // In the label "meta" is named Ctrl, while a plain letter keeps its case.
  EXPECT_EQ(tooltip_label("Save", {"meta", "s"}), "Save Ctrl s");
  EXPECT_EQ(tooltip_label("", {"shift"}), "⇧");
}

// A button with a tooltip and keys, drawn in a window of `width`.
struct ButtonTip {
  Harness h;
  explicit ButtonTip(float width) : h({width, 400}) {
    // Installed before the first build, so the button is already wrapped in a tooltip when it is
    // first drawn.
    h.t.update([](fw::App& a) { install_button_tooltips(a); });
    h.set([](fw::Window&, fw::App&) -> fw::AnyElement {
      fw::Div root = full_root();
      Button b = new_button("save", "Save").with_tooltip("Save the page");
      b.tooltip_keys = {"ctrl", "s"};
      fw::Div place = abs_box("place", 40, 40, 120, 32);
      place.child(fw::AnyElement(std::move(b)));
      root.child(std::move(place));
      return root;
    });
  }
  fw::ElementId tip() { return fw::child_id("save", "tooltip"); }
  // Matches the last id of each node's path. The result points into the window's current tree, so
  // fetch it again after a draw.
  const fw::accessibility::Node* bubble() {
    for (const auto& n : h.window().accessibility_tree().nodes) {
      if (!n.key.id.path.empty() && n.key.id.path.back() == fw::child_id(tip(), "content"))
        return &n;
    }
    return nullptr;
  }
  std::vector<std::string> texts_in_bubble() {
    const auto* node = bubble();
    if (node == nullptr) return {};
    const auto& texts = h.window().accessibility_tree().texts;
    // A node holds a half-open range of indices into the text list that the whole tree shares.
    return {texts.begin() + node->text_begin, texts.begin() + node->text_end};
  }
};

TEST(TooltipButton, TheInstalledBuilderShowsTextSeparatorAndKeyCaps) {
  ButtonTip f(1200);
  f.h.win->move_to(f.h.win->center_of("save"));
  f.h.advance(700ms);
  ASSERT_TRUE(f.h.win->find(fw::child_id(f.tip(), "content")));
  // The caps are drawn in capitals, whereas the accessible name below keeps "Ctrl s".
  EXPECT_EQ(f.texts_in_bubble(), (std::vector<std::string>{"Save the page", "·", "CTRL", "S"}));
  ASSERT_NE(f.bubble(), nullptr);
  EXPECT_EQ(f.bubble()->name, "Save the page Ctrl s");
}

TEST(TooltipButton, BelowTheWideWidthTheCapsAreLeftOutButNamed) {
  ButtonTip f(800);
  f.h.win->move_to(f.h.win->center_of("save"));
  f.h.advance(700ms);
  // 800 is below `kTooltipKeysMinWidth` (1024), and the "·" goes together with the caps.
  EXPECT_EQ(f.texts_in_bubble(), (std::vector<std::string>{"Save the page"}));
  ASSERT_NE(f.bubble(), nullptr);
  EXPECT_EQ(f.bubble()->name, "Save the page Ctrl s");
}

TEST(TextTooltip, TheElementSlotShowsTextAndEveryKeyAfterTheProvidersDelay) {
  Harness h{{600, 400}};
  h.set([](fw::Window&, fw::App& app) -> fw::AnyElement {
    fw::Div root = full_root();
    root.child(register_text_tooltip(abs_box("search", 100, 100, 120, 32), "Search",
                                     {"ctrl", "k"}, app));
    return root;
  });
  // Searches by accessible name, since this bubble belongs to the element and has no tooltip id to
  // look under.
  const auto bubble = [&]() -> const fw::accessibility::Node* {
    for (const auto& n : h.window().accessibility_tree().nodes)
      if (n.name == "Search Ctrl k") return &n;
    return nullptr;
  };
  h.win->move_to(h.win->center_of("search"));
  h.advance(600ms);
  EXPECT_EQ(bubble(), nullptr);
  h.advance(100ms);
  ASSERT_NE(bubble(), nullptr);
  const auto& texts = h.window().accessibility_tree().texts;
  // The window is only 600 wide and the caps are still there: this bubble does not apply the width
  // limit.
  EXPECT_EQ(std::vector<std::string>(texts.begin() + bubble()->text_begin,
                                     texts.begin() + bubble()->text_end),
            (std::vector<std::string>{"Search", "·", "CTRL", "K"}));
  h.win->move_to({500, 350});
  h.refresh();
  EXPECT_EQ(bubble(), nullptr);
}

}  // namespace
}  // namespace vorl::components
