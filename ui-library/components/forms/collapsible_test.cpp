/*
 * Draws a collapsible in a test window whose clock the tests advance themselves, and checks its
 * heights, frames, accessibility properties and change calls. `CollapsibleWindow` builds a new
 * collapsible under the id "c" at each render from its own fields, so a test changes a field,
 * calls `refresh` and measures the next frame. What the collapsible reports lands in `told`, and
 * each creation of the body's state in `made`. The stored height is tested without a window, on an
 * entity passed straight to `store_collapse_height`.
 */
#include "ui-library/components/forms/collapsible.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "framework/app/test_app.h"
#include "framework/element/text.h"
#include "ui-library/components/action/testing/button_window.h"
#include "ui-library/components/motion/easing.h"
#include "ui-library/testing/frames.h"

namespace vorl::components {
namespace {

using namespace std::chrono_literals;
using fw::accessibility::Role;
using testing::ActionWindow;

// With the default 40 px body, open content measures 8 + 40 = 48 px below the trigger.
constexpr float kSpacing = 8;  // 0.5 rem above the content

// Content of a set height that counts how often its own state was made.
struct CollapsibleBody {
  float height = 40;
  // Not owned, so it must outlive the frames that draw the body; null turns the counting off.
  std::vector<int>* made = nullptr;
  fw::AnyElement render(fw::Window& window, fw::App& app) && {
    if (made) {
      (void)window.with_keyed_state<int>("kept", app, [this](fw::Context<int>&) {
        // Runs only when no state is kept under the key, so an entry stands for a mount, not for a
        // frame.
        made->push_back(1);
        return 0;
      });
    }
    return fw::AnyElement(fw::div().h(fw::px(height)));
  }
};

// Plays the caller that owns the collapsible's inputs. The render lambda captures `this`, so an
// instance must stay where it was constructed.
struct CollapsibleWindow {
  using Adjust = std::function<Collapsible(Collapsible)>;
  // An empty `a` becomes a pass-through, so the render lambda can call `adjust` unchecked.
  explicit CollapsibleWindow(Adjust a = nullptr, std::optional<bool> flag = std::nullopt)
      : open(flag), adjust(a ? std::move(a) : Adjust([](Collapsible c) { return c; })) {}

  std::vector<bool> told;
  // Unset, the collapsible keeps its own flag; set, the flag belongs to this window and clicks
  // only ask for a change.
  std::optional<bool> open;
  float body_height = 40;
  std::vector<int> made;
  Adjust adjust;
  // Stays below the fields its lambda reads: members are built in declaration order, and tests
  // measure a drawn frame right after construction.
  ActionWindow f{[this] {
    Collapsible c =
        new_collapsible("c", "More").child(fw::AnyElement(CollapsibleBody{body_height, &made}));
    c.open = open;
    c.on_change = std::make_shared<const Collapsible::OnChange>(
        [this](const bool& v, fw::Window&, fw::App&) { told.push_back(v); });
    // Runs last, so a test can override the label, flag and callback set above.
    return fw::AnyElement(adjust(std::move(c)));
  }};

  // The id "c" answers twice: `find` gives the whole root's bounds, `node` the accessibility node,
  // which is the default trigger's.
  float root_height() { return f.win->find("c")->size.height; }
  // The default trigger is the first child, at the top of the root.
  float trigger_height() { return f.node("c")->bounds.size.height; }
  // Near the top left corner rather than the centre, which would fall on the content once it is
  // open.
  fw::Point trigger_point() {
    const fw::Bounds b = *f.win->find("c");
    return {b.origin.x + 5, b.origin.y + 5};
  }
  float content_height() { return root_height() - trigger_height(); }
};

TEST(Collapsible, FirstDrawnOpenIsFullHeightWithoutAnimating) {
  CollapsibleWindow w([](Collapsible c) { return std::move(c).with_default_open(true); });
  EXPECT_FLOAT_EQ(w.content_height(), kSpacing + 40);
  // A tween would ask for further frames; a count of 1 shows that none is running.
  EXPECT_EQ(vorl::testing::frames_until_quiescent(*w.f.win), 1);
}

TEST(Collapsible, OpeningGrowsWithTheTweenAndEndsAtTheNaturalHeight) {
  CollapsibleWindow w;
  // Measured while closed, when the root is the trigger alone, so later differences are the
  // content's height.
  const float trigger = w.root_height();
  EXPECT_FLOAT_EQ(w.content_height(), 0);
  w.f.win->click(w.trigger_point());
  EXPECT_EQ(w.told, std::vector<bool>{true});
  const auto* node = w.f.node("c");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->role, Role::Button);
  EXPECT_EQ(node->properties.expanded, true);
  w.f.win->advance_clock(100ms);
  const float full = kSpacing + 40;  // the spacing is inside the animated region
  // 100 of 200 ms is a progress of 0.5; the easing is applied to that, then scaled by the full 48
  // px.
  EXPECT_NEAR(w.root_height() - trigger, motion::ease_out_default(0.5f) * full, 0.01);
  w.f.win->advance_clock(100ms);
  EXPECT_FLOAT_EQ(w.root_height() - trigger, full);
  EXPECT_EQ(vorl::testing::frames_until_quiescent(*w.f.win), 1);
  // Closing drops the content once the progress reaches 0.
  w.f.win->click(w.trigger_point());
  w.f.win->advance_clock(200ms);
  EXPECT_FLOAT_EQ(w.root_height(), trigger);
  // One mount covers the opening and the closing: the frames in between reuse the body's state.
  EXPECT_EQ(w.made.size(), 1u);
  // Opened again, the content is built anew.
  w.f.win->click(w.trigger_point());
  w.f.win->advance_clock(200ms);
  EXPECT_EQ(w.made.size(), 2u);
}

TEST(Collapsible, KeptMountedWhenClosedHidesTheContentWithItsStateAndSpacing) {
  CollapsibleWindow w([](Collapsible c) { return std::move(c).with_unmount_when_closed(false); });
  const float trigger = w.trigger_height();
  // The hidden body takes no height but its spacing does, so closed is the trigger plus 8 px.
  EXPECT_FLOAT_EQ(w.root_height(), trigger + kSpacing);
  // The first pass opens and the second closes, each over two halves of the 200 ms tween.
  for (int i = 0; i < 2; ++i) {
    w.f.win->click(w.trigger_point());
    w.f.win->advance_clock(100ms);
    EXPECT_GE(w.root_height(), trigger + kSpacing);
    w.f.win->advance_clock(100ms);
  }
  EXPECT_FLOAT_EQ(w.root_height(), trigger + kSpacing);
  EXPECT_EQ(w.made, std::vector<int>{1});
}

TEST(Collapsible, CallerOwnedFlagChangesOnlyWhenTheCallerPassesIt) {
  CollapsibleWindow w(nullptr, false);
  w.f.win->click(w.trigger_point());
  w.f.win->advance_clock(200ms);
  // The click reports the wanted value, but nothing writes `w.open`, so the next render still
  // draws closed.
  EXPECT_EQ(w.told, std::vector<bool>{true});
  EXPECT_FLOAT_EQ(w.content_height(), 0);
  // Disabled: clicks do nothing, the content still follows the caller's flag.
  w.adjust = [](Collapsible c) { return std::move(c).with_disabled(true); };
  w.open = true;
  w.f.refresh();
  w.f.win->advance_clock(200ms);
  EXPECT_FLOAT_EQ(w.content_height(), kSpacing + 40);
  w.f.win->click(w.trigger_point());
  EXPECT_EQ(w.told, std::vector<bool>{true});
  EXPECT_TRUE(w.f.node("c")->properties.disabled);
}

TEST(Collapsible, BoundSetterRunsBeforeOnChange) {
  bool stored = false;
  std::vector<std::string> order;
  // The setter lambda needs `w.told` before `w` exists, so it goes through this pointer, which
  // must be set before the first click.
  std::vector<bool>* told = nullptr;
  CollapsibleWindow w([&](Collapsible c) {
    return std::move(c).with_bound_value(SignalBinding<bool>{
        std::make_shared<const std::function<bool(fw::App&)>>([&](fw::App&) { return stored; }),
        std::make_shared<const std::function<void(bool, fw::App&)>>([&](bool v, fw::App&) {
          stored = v;
          order.push_back(told->empty() ? "setter first" : "setter after on_change");
        })});
  });
  told = &w.told;
  w.f.win->click(w.trigger_point());
  EXPECT_TRUE(stored);
  EXPECT_EQ(order, std::vector<std::string>{"setter first"});
  EXPECT_EQ(w.told, std::vector<bool>{true});
}

TEST(Collapsible, OpenContentFollowsItsHeightWithoutAnimating) {
  CollapsibleWindow w([](Collapsible c) { return std::move(c).with_default_open(true); });
  w.body_height = 90;
  w.f.refresh();
  // From 48 to 98 px in the refreshed frame: a change of size while open is followed at once.
  EXPECT_FLOAT_EQ(w.content_height(), kSpacing + 90);
  EXPECT_EQ(vorl::testing::frames_until_quiescent(*w.f.win), 1);
}

TEST(Collapsible, StoredHeightNotifiesOnEveryChangeAndNoChildrenClearIt) {
  fw::TestApp t;
  auto kept = t.app().new_entity<motion::CollapseHeight>(motion::CollapseHeight{});
  int told = 0;
  auto watch = t.app().observe(kept, [&](const fw::Entity<motion::CollapseHeight>&, fw::App&) {
    ++told;
  });
  const fw::Bounds tall{{0, 0}, {10, 42}}, taller{{0, 0}, {10, 50}};
  // `told` is a running total: 42 notifies, the same 42 does not, 50 does, losing the children
  // clears the height and notifies, and a second empty span changes nothing.
  const struct {
    std::span<const fw::Bounds> children;
    std::optional<float> height;
    int told;
  } steps[] = {{{&tall, 1}, 42, 1}, {{&tall, 1}, 42, 1}, {{&taller, 1}, 50, 2}, {{}, {}, 3},
               {{}, {}, 3}};
  for (const auto& s : steps) {
    t.update([&](fw::App& a) { store_collapse_height(kept, s.children, a); });
    EXPECT_EQ(kept.read(t.app()).height, s.height);
    EXPECT_EQ(told, s.told);
  }
}

TEST(Collapsible, CustomTriggerIsANamedTabStopWithAKeyboardOnlyRing) {
  struct Case {
    bool disabled;
    std::string label;
  };
  for (const Case& c : {Case{false, "Details"}, Case{true, "Details"}, Case{false, ""}}) {
    CollapsibleWindow w([&](Collapsible col) {
      col.label = c.label;
      return std::move(col)
          .with_disabled(c.disabled)
          .with_trigger([](bool open, fw::Window&, fw::App&) {
            return fw::AnyElement(fw::div().p(fw::px(4)).child(fw::text(open ? "Less" : "More")));
          });
    });
    const fw::ElementId trigger = fw::child_id("c", "trigger");
    const auto* node = w.f.node(trigger);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role, Role::Button);
    EXPECT_EQ(node->properties.name, c.label);
    EXPECT_EQ(node->properties.disabled, c.disabled);
    EXPECT_EQ(w.f.win->style_of(trigger)->cursor,
              c.disabled ? fw::Cursor::NotAllowed : fw::Cursor::Arrow);

    w.f.win->keystroke("tab");
    // Tab lands on the trigger even with an empty label, but passes over a disabled one.
    EXPECT_EQ(w.f.node(trigger)->focused, !c.disabled) << c.label;
    if (c.disabled) {
      w.f.win->click(w.f.win->center_of(trigger));
      EXPECT_TRUE(w.told.empty());
      continue;
    }
    // The focus ring is a box shadow: present after Tab, gone after the mouse click below.
    EXPECT_EQ(w.f.win->style_of(trigger)->box_shadow.size(), 1u);
    w.f.win->keystroke("space");
    EXPECT_EQ(w.told, std::vector<bool>{true});
    w.f.win->click(w.f.win->center_of(trigger));
    // Space opened it, so the click asks for the opposite of the open flag drawn since: false.
    EXPECT_EQ(w.told, (std::vector<bool>{true, false}));
    EXPECT_TRUE(w.f.win->style_of(trigger)->box_shadow.empty());
  }
}

}  // namespace
}  // namespace vorl::components
