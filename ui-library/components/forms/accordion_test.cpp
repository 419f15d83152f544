/*
 * Drives Accordion in a test window with clicks, keystrokes, clock steps and drags, then checks
 * accessibility nodes, resolved styles, element sizes and what the callbacks recorded. A fixture
 * holds the props, rebuilds the component from a copy of them and logs changes and unhandled keys;
 * a derived fixture adds reorder logging and a drag gesture. Triggers are found by their bare
 * index as id, whole items by "item" plus index, and content sections by "content-" plus index
 * under "accordion". Input helpers need a drawn frame, because they aim at the centres of drawn
 * elements.
 */
#include "ui-library/components/forms/accordion.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "framework/element/div.h"
#include "ui-library/components/action/catalog.h"
#include "ui-library/components/action/testing/button_window.h"
#include "ui-library/components/focus.h"
#include "ui-library/components/icon_collection.h"
#include "ui-library/testing/frames.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

using namespace std::chrono_literals;
using fw::accessibility::Role;
using testing::ActionWindow;
using AccordionTestIndices = AccordionIndices;

// Resolved once and kept for the whole run. Colour checks compare the window's styles with this
// light theme, so they hold only while the window also draws the light one.
const theme::ResolvedTheme& accordion_light_theme() {
  static const theme::ResolvedTheme th = theme::resolve_theme(theme::default_theme(), false);
  return th;
}

std::vector<AccordionItem> accordion_items3() {
  return {{.label = "One", .content = "First body"},
          {.label = "Two", .content = "Second body"},
          {.label = "Three", .content = "Third body"}};
}

// An accordion in a test window, with what its callbacks heard.
struct AccordionFixture {
  // Stays intact for the fixture's life; each build of the window content works on a copy.
  Accordion props;
  std::vector<AccordionTestIndices> changes;
  std::vector<std::pair<std::size_t, std::size_t>> reorders;
  // Keys that bubbled past the accordion to the div around it. An empty list after a keystroke
  // means that the accordion or a binding consumed it.
  std::vector<std::string> keys_reaching_parent;
  // Declared last so that it is destroyed first: its callbacks point at the members above, which
  // have to outlive the window.
  std::unique_ptr<ActionWindow> f;

  // The callbacks capture this, so a fixture has to stay at the address where it was built.
  explicit AccordionFixture(Accordion p) : props(std::move(p)) {
    // A test's own on_change is kept, and in that case changes stays empty.
    if (!props.on_change) {
      props.on_change = std::make_shared<const AccordionOnChange>(
          [this](const AccordionTestIndices& v, fw::Window&, fw::App&) { changes.push_back(v); });
    }
    f = std::make_unique<ActionWindow>(
        [this] {
          // The child is moved into the tree, so moving props itself would leave nothing for the
          // next frame.
          Accordion copy = props;
          return fw::AnyElement(fw::div().w(fw::px(360)).on_key_down(
              [this](const fw::KeyDownEvent& e, fw::Window&, fw::App&) {
                keys_reaching_parent.push_back(e.keystroke.key);
              }).child(std::move(copy)));
        },
        fw::Size{400, 600});
    // The app belongs to f, so registration has to wait until the window object exists.
    f->t.update([](fw::App& app) {
      register_library_actions(app);
      register_focus_bindings(app);
    });
  }

  fw::testing::TestWindow& win() { return *f->win; }
  // Trigger ids are 64-bit integers, hence the cast from size_t. The point comes from the last
  // layout, so take it again after items have opened or closed.
  fw::Point trigger(std::size_t i) { return win().center_of(fw::ElementId(std::int64_t(i))); }
  const fw::accessibility::Node* node(std::size_t i) {
    return f->node(fw::ElementId(std::int64_t(i)));
  }
  // Gives false for a missing node as well as for a closed item; tests that need the node to exist
  // check node() first.
  bool expanded(std::size_t i) {
    const auto* n = node(i);
    return n && n->properties.expanded.value_or(false);
  }
  bool focused(std::size_t i) {
    const auto* n = node(i);
    return n && n->focused;
  }
  // A press and release on trigger `i` dispatched without drawing a frame.
  void press_without_frame(std::size_t i) {
    fw::Point at = trigger(i);
    // Both events go through one update, and no draw follows, so the caller decides when the next
    // frame comes.
    f->t.update([&](fw::App& app) {
      (void)win().window().dispatch_event(fw::MouseDownEvent{fw::MouseButton::Left, at, {}, 1},
                                          app);
      (void)win().window().dispatch_event(fw::MouseUpEvent{fw::MouseButton::Left, at, {}, 1}, app);
    });
  }
};

TEST(Accordion, ToggleOpenIndexTable) {
  struct Case {
    AccordionTestIndices open;
    std::size_t index;
    bool multiple, collapsible;
    // nullopt means "nothing to commit", which differs from an empty list, meaning "everything is
    // now closed". Pressing the open item 1 in single mode gives the empty list when collapsible
    // and nullopt when not.
    std::optional<AccordionTestIndices> want;
  } cases[] = {
      {{5, 1}, 3, true, false, AccordionTestIndices{1, 3, 5}},   // added in ascending order
      {{2, 1, 2}, 2, true, false, AccordionTestIndices{1}},      // every copy removed
      {{4}, 1, false, false, AccordionTestIndices{1}},           // single: only the pressed one
      {{1}, 1, false, true, AccordionTestIndices{}},             // single, collapsible: closes
      {{1}, 1, false, false, std::nullopt},         // single, not collapsible: no change
      {{}, 0, true, true, AccordionTestIndices{0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toggle_open_index(c.open, c.index, c.multiple, c.collapsible), c.want)
        << c.index;
  }
}

TEST(Accordion, ClickOpensAndTriggersAreButtonsWithExpandedState) {
  AccordionFixture a(Accordion{.items = accordion_items3(), .multiple = true});
  const auto* n = a.node(1);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->role, Role::Button);
  EXPECT_EQ(n->name, "Two");
  EXPECT_FALSE(a.expanded(1));

  a.win().click(a.trigger(1));
  // The list grows from {} to {1}, then to {0, 1} although 0 was pressed later, because open
  // indices stay ascending; pressing 1 again leaves {0}.
  EXPECT_EQ(a.changes, (std::vector<AccordionTestIndices>{{1}}));
  EXPECT_TRUE(a.expanded(1));
  a.win().click(a.trigger(0));
  EXPECT_EQ(a.changes.back(), (AccordionTestIndices{0, 1}));
  a.win().click(a.trigger(1));
  EXPECT_EQ(a.changes.back(), (AccordionTestIndices{0}));
  EXPECT_FALSE(a.expanded(1));
}

TEST(Accordion, SingleNotCollapsiblePressOnTheOpenItemDoesNothing) {
  AccordionFixture a(
      Accordion{.items = accordion_items3(), .default_value = {2}, .collapsible = false});
  EXPECT_TRUE(a.expanded(2));
  a.win().click(a.trigger(2));
  // A press that changes nothing must not call on_change at all, not even with the same list.
  EXPECT_TRUE(a.changes.empty());
  EXPECT_TRUE(a.expanded(2));
  a.win().click(a.trigger(0));
  // Single mode replaces the list, so 2 closes without a press of its own and without a second
  // callback.
  EXPECT_EQ(a.changes, (std::vector<AccordionTestIndices>{{0}}));
  EXPECT_TRUE(a.expanded(0));
  EXPECT_FALSE(a.expanded(2));
}

TEST(Accordion, TwoPressesOnAClosedItemInOneFrameCommitOnce) {
  AccordionFixture a(Accordion{.items = accordion_items3(), .multiple = true});
  // Both presses meet the same drawn frame, in which item 1 is closed. Each therefore asks for
  // {1}, and the second finds it already committed. Toggling against the newest state instead
  // would record {1} and then {}.
  a.press_without_frame(1);
  a.press_without_frame(1);
  a.win().draw();
  EXPECT_EQ(a.changes, (std::vector<AccordionTestIndices>{{1}}));
  EXPECT_TRUE(a.expanded(1));
}

TEST(Accordion, ControlledValueStaysWhileOnChangeFiresEveryPress) {
  // An engaged but empty value is still a controlled value: it says that nothing is open, and the
  // accordion may not override it.
  AccordionFixture a(Accordion{.items = accordion_items3(), .value = AccordionTestIndices{}});
  a.win().click(a.trigger(0));
  a.win().click(a.trigger(0));
  // Each press is worked out from the shown list, which stays empty, so the second also reports
  // {0} rather than {}.
  EXPECT_EQ(a.changes, (std::vector<AccordionTestIndices>{{0}, {0}}));
  EXPECT_FALSE(a.expanded(0));
}

TEST(Accordion, ModelWithoutAListFallsBackToOwnStateAndStillWritesThrough) {
  std::vector<std::string> order;
  Accordion props{.items = accordion_items3(), .default_value = {2}, .multiple = true};
  // The getter returns nullopt, so the model has no list to show and the accordion uses its own
  // state, while the setter is still called on each change.
  props.model = AccordionModel{
      std::make_shared<const std::function<std::optional<AccordionTestIndices>(fw::App&)>>(
          [](fw::App&) { return std::optional<AccordionTestIndices>(); }),
      std::make_shared<const std::function<void(AccordionTestIndices, fw::App&)>>(
          [&](AccordionTestIndices v, fw::App&) { order.push_back("write " + std::to_string(v.size())); })};
  props.on_change = std::make_shared<const AccordionOnChange>(
      [&](const AccordionTestIndices& v, fw::Window&, fw::App&) {
        order.push_back("change " + std::to_string(v.size()));
      });
  AccordionFixture a(std::move(props));
  EXPECT_TRUE(a.expanded(2));  // seeded from the default
  a.win().click(a.trigger(0));
  // The open list goes from {2} to {0, 2}, hence size 2 in both entries. The model is written
  // first, so an on_change handler that reads the model sees the new list.
  EXPECT_EQ(order, (std::vector<std::string>{"write 2", "change 2"}));
  EXPECT_TRUE(a.expanded(0));
  EXPECT_TRUE(a.expanded(2));
}

TEST(Accordion, ModelListIsShownAndNotStored) {
  // The model's list differs from default_value on purpose: with 1 open and 2 closed, it is clear
  // which of the two is shown.
  AccordionTestIndices bound{1};
  Accordion props{.items = accordion_items3(), .default_value = {2}};
  props.model = AccordionModel{
      std::make_shared<const std::function<std::optional<AccordionTestIndices>(fw::App&)>>(
          [&](fw::App&) { return std::optional<AccordionTestIndices>(bound); }),
      std::make_shared<const std::function<void(AccordionTestIndices, fw::App&)>>(
          [&](AccordionTestIndices v, fw::App&) { bound = std::move(v); })};
  AccordionFixture a(std::move(props));
  EXPECT_TRUE(a.expanded(1));
  EXPECT_FALSE(a.expanded(2));
  a.win().click(a.trigger(0));
  // Multiple is not set, so pressing 0 replaces {1} by {0} instead of adding to it.
  EXPECT_EQ(bound, (AccordionTestIndices{0}));
  // bound is a plain local, so changing it tells the window nothing; the refresh makes the
  // accordion read it again.
  a.f->refresh();
  EXPECT_TRUE(a.expanded(0));
}

TEST(Accordion, ArrowsHomeAndEndWrapAndSkipDisabledItems) {
  auto items = accordion_items3();
  items.push_back({.label = "Four", .content = "x", .disabled = true});
  // Items 1 and 3 are now disabled, which leaves 0 and 2 as the only stops, with one disabled item
  // between them and one at the end.
  items[1].disabled = true;
  AccordionFixture a(Accordion{.items = items});
  a.win().keystroke("tab");
  ASSERT_TRUE(a.focused(0));
  struct Step {
    const char* key;
    // From 0, down skips 1 and lands on 2; down again skips 3 and wraps to 0; up wraps back to 2.
    // End picks 2 because 3 is disabled, and the last up skips 1.
    std::size_t focused;
  } steps[] = {{"down", 2}, {"down", 0}, {"up", 2}, {"home", 0}, {"end", 2}, {"up", 0}};
  for (const auto& s : steps) {
    a.win().keystroke(s.key);
    EXPECT_TRUE(a.focused(s.focused)) << s.key << " → " << s.focused;
  }
  // Keys used for moving focus must not also act on whatever surrounds the accordion.
  EXPECT_TRUE(a.keys_reaching_parent.empty());
  // Disabled triggers are no tab stops: Tab from item 0 skips item 1.
  a.win().keystroke("tab");
  EXPECT_TRUE(a.focused(2));
}

TEST(Accordion, OneEnabledItemKeepsFocusAndStopsTheKeyWhileOtherFocusLetsKeysPass) {
  auto items = accordion_items3();
  // Only item 1 remains enabled, so arrow navigation can lead nowhere but back to it.
  items[0].disabled = items[2].disabled = true;
  // The open body holds a focusable box: focus inside the accordion but on no trigger.
  fw::FocusHandle inside;
  // Makes the box reachable by Tab, which is how focus gets from trigger 1 into the open body
  // below.
  inside.tab_stop(true);
  Accordion props{.items = items, .default_value = {1}};
  // The renderer holds a copy of the handle, and the test asks its own copy about focus; both have
  // to refer to the same focus target.
  props.body = std::make_shared<const std::function<fw::AnyElement(
      std::size_t, const AccordionItem&, fw::App&)>>(
      [inside](std::size_t, const AccordionItem&, fw::App&) {
        return fw::AnyElement(fw::div().id("inside").h(fw::px(10)).track_focus(inside));
      });
  AccordionFixture a(std::move(props));
  a.win().keystroke("tab");
  ASSERT_TRUE(a.focused(1));
  a.win().keystroke("down");
  a.win().keystroke("up");
  EXPECT_TRUE(a.focused(1));
  // The arrows are consumed even though focus had nowhere else to go.
  EXPECT_TRUE(a.keys_reaching_parent.empty());
  a.win().keystroke("tab");
  ASSERT_TRUE(inside.is_focused(a.win().window()));
  // Starts from an empty list so that the check below sees just the key pressed inside the body.
  a.keys_reaching_parent.clear();
  a.win().keystroke("down");
  // Arrow navigation applies only while a trigger has focus. Otherwise a text field or list inside
  // a body would lose its arrow keys.
  EXPECT_EQ(a.keys_reaching_parent, std::vector<std::string>{"down"});
  EXPECT_TRUE(inside.is_focused(a.win().window()));
}

TEST(Accordion, EnterAndSpaceOnAFocusedTriggerToggleItOnce) {
  AccordionFixture a(Accordion{.items = accordion_items3(), .multiple = true});
  a.win().keystroke("tab");
  ASSERT_TRUE(a.focused(0));
  // The ring shows after keyboard input, in the primary colour at a quarter of its alpha.
  const fw::Style s = *a.win().style_of(fw::ElementId(std::int64_t(0)));
  ASSERT_EQ(s.box_shadow.size(), 1u);
  EXPECT_FLOAT_EQ(s.box_shadow[0].spread, 3);
  EXPECT_FLOAT_EQ(s.box_shadow[0].color.a, accordion_light_theme().primary.a * 0.25f);
  a.win().keystroke("enter");
  EXPECT_EQ(a.changes, (std::vector<AccordionTestIndices>{{0}}));
  EXPECT_TRUE(a.expanded(0));
  a.win().keystroke("space");
  // Exactly one entry per key: a key that fired on both press and release would add a further list
  // and leave the item in its old state.
  EXPECT_EQ(a.changes, (std::vector<AccordionTestIndices>{{0}, {}}));
  EXPECT_FALSE(a.expanded(0));
  // A pointer press focuses without the ring.
  a.win().click(a.trigger(1));
  EXPECT_TRUE(a.win().style_of(fw::ElementId(std::int64_t(1)))->box_shadow.empty());
}

TEST(Accordion, DisabledItemIsFadedUnfocusableAndIgnoresClicks) {
  auto items = accordion_items3();
  items[1].disabled = true;
  AccordionFixture a(Accordion{.items = items});
  a.win().click(a.trigger(1));
  // The click lands on the trigger's centre all the same, so it is the disabled state that keeps
  // it from toggling.
  EXPECT_TRUE(a.changes.empty());
  EXPECT_TRUE(a.node(1)->properties.disabled);
  const fw::Style s = *a.win().style_of(fw::ElementId(std::int64_t(1)));
  EXPECT_FLOAT_EQ(s.opacity, 0.75f);
  EXPECT_EQ(s.cursor, fw::Cursor::NotAllowed);
}

TEST(Accordion, LabelLineHeightsFollowTheTextSize) {
  // No single factor fits the table: 20 to 28 is 1.4 times, 22 to 33 is 1.5 times and 48 to 48 is
  // 1, so each pair is spelled out.
  const std::pair<float, float> cases[] = {{20, 28}, {22, 33}, {48, 48}, {14, 20}};
  for (auto [size, line] : cases) {
    AccordionFixture a(Accordion{.items = accordion_items3(), .label_size = size});
    const fw::Style s = *a.win().style_of(fw::ElementId(std::int64_t(0)));
    EXPECT_EQ(s.text.line_height, (fw::LineHeight{fw::LineHeight::Unit::Px, line})) << size;
  }
}

// A renderer drawing a 10 px box with the id "drawn-<index>", counting its calls.
AccordionRenderer accordion_box_renderer(int& calls) {
  return std::make_shared<const std::function<fw::AnyElement(std::size_t, const AccordionItem&,
                                                             fw::App&)>>(
      [&calls](std::size_t i, const AccordionItem&, fw::App&) {
        // The counter is held by reference and has to outlive the window; the tests declare it
        // before the fixture for that reason.
        ++calls;
        return fw::AnyElement(
            fw::div().id(fw::format_element_id("drawn", std::int64_t(i))).h(fw::px(10)));
      });
}

TEST(Accordion, SlotsContentAndBodyRenderers) {
  int slot_calls = 0, body_calls = 0;
  auto items = accordion_items3();
  items[0].slot = "fancy";    // named slot: whole content, unwrapped
  items[1].slot = "missing";  // falls back to the body renderer
  // All three items are open so that each section has a height to measure. Item 2 names no slot
  // and shows the plain body renderer case.
  Accordion props{.items = items, .default_value = {0, 1, 2}, .multiple = true};
  // Only "fancy" is registered, so looking up "missing" finds no renderer.
  props.slots = {{"fancy", accordion_box_renderer(slot_calls)}};
  props.body = accordion_box_renderer(body_calls);
  AccordionFixture a(std::move(props));
  // Reads the laid-out height of a content section; it dereferences the lookup, so the item has to
  // be open.
  auto section = [&](int i) {
    return a.win().find(fw::child_id("accordion", "content-" + std::to_string(i)))->size.height;
  };
  EXPECT_FLOAT_EQ(section(0), 10);       // no padding
  EXPECT_FLOAT_EQ(section(1), 10 + 14);  // the body box's bottom padding
  EXPECT_FLOAT_EQ(section(2), 10 + 14);
  // Only a lower bound, since a renderer runs again for each frame that is built.
  EXPECT_GT(slot_calls, 0);
  EXPECT_GT(body_calls, 0);
}

TEST(Accordion, ClosedContentIsBuiltButHiddenOnlyWithoutUnmountOnHide) {
  for (bool unmount : {true, false}) {
    int calls = 0;
    Accordion props{.items = accordion_items3(), .unmount_on_hide = unmount};
    props.body = accordion_box_renderer(calls);
    AccordionFixture a(std::move(props));
    // No item is open here. With unmounting the body renderer is never called; without it the
    // bodies are built ahead of time.
    EXPECT_EQ(calls > 0, !unmount) << unmount;
    // Absent from the layout in both modes, so a body that is kept still takes no space.
    EXPECT_FALSE(a.win().find(fw::format_element_id("drawn", 0))) << unmount;
  }
}

TEST(Accordion, OpeningAnimatesFromZeroToTheMeasuredHeight) {
  AccordionFixture a(Accordion{.items = accordion_items3(), .default_value = {0}});
  const fw::ElementId section0 = fw::child_id("accordion", "content-0");
  const fw::ElementId section1 = fw::child_id("accordion", "content-1");
  // Open on the first render: full height, nothing animating.
  const float full = a.win().find(section0)->size.height;
  // One 20 px line of text plus 14 px of bottom padding. Every body here is one line, so the same
  // 34 px is also the height that section 1 must reach.
  EXPECT_FLOAT_EQ(full, 20 + 14);
  EXPECT_TRUE(vorl::testing::frames_until_quiescent(a.win()));

  a.win().click(a.trigger(1));  // opens 1, closes 0
  // 100 ms falls inside the animation, so the height is strictly between 0 and 34; the further 150
  // ms brings the total to 250 ms, by when it must have ended.
  a.win().advance_clock(100ms);
  const float half = a.win().find(section1)->size.height;
  EXPECT_GT(half, 0);
  EXPECT_LT(half, full);
  a.win().advance_clock(150ms);
  EXPECT_FLOAT_EQ(a.win().find(section1)->size.height, full);
  EXPECT_FALSE(a.win().find(section0));  // unmounted once closed
  const auto frames = vorl::testing::frames_until_quiescent(a.win());
  ASSERT_TRUE(frames);
  // Once the height is reached the accordion must stop asking for frames, or an idle page would
  // keep redrawing.
  EXPECT_LE(*frames, 2);
}

// ---- Drag reordering ----

struct AccordionDragFixture : AccordionFixture {
  // Here this is passed on before the base exists. That works because with_reorder only stores the
  // pointer; reorders is first touched when a drop happens, long after construction.
  explicit AccordionDragFixture(Accordion p) : AccordionFixture(with_reorder(std::move(p), this)) {}
  static Accordion with_reorder(Accordion p, AccordionDragFixture* self) {
    p.on_reorder = std::make_shared<const AccordionOnReorder>(
        [self](std::pair<std::size_t, std::size_t> r, fw::Window&, fw::App&) {
          self->reorders.push_back(r);
        });
    return p;
  }
  // The centre of the whole item, which is the drag source and drop target, not that of its
  // trigger.
  fw::Point item(std::size_t i) { return win().center_of(fw::format_element_id("item", i)); }
  std::optional<fw::Fill> background(std::size_t i) {
    return win().style_of(fw::format_element_id("item", i))->background;
  }
  // Leaves the button held, so a test can look at the tint in mid-drag and then has to call
  // release() itself.
  void drag(fw::Point from, fw::Point to) {
    fw::HeldButtons left;
    left.set(fw::MouseButton::Left, true);
    win().move_to(from);
    win().press(from);
    // A short move of 5 px on both axes comes first, so the drag is under way before the pointer
    // reaches the target. The held button has to be passed along, or the moves would count as
    // hovering.
    win().move_to({from.x + 5, from.y + 5}, left);
    win().move_to(to, left);
  }
};

// The drop-target tint: the primary colour at a tenth of its own alpha, so an alpha of 1 becomes
// 0.1.
fw::Fill accordion_tint() {
  return fw::Fill(fw::with_alpha(accordion_light_theme().primary, accordion_light_theme().primary.a * 0.1f));
}

TEST(AccordionDrag, DropOnAnotherItemReportsTheIndicesAndTintsOnlyThatTarget) {
  AccordionDragFixture a(Accordion{.items = accordion_items3()});
  a.drag(a.item(0), a.item(2));
  EXPECT_EQ(a.background(2), accordion_tint());
  EXPECT_NE(a.background(0), accordion_tint());
  a.win().release(a.item(2));
  // The pair is the source index, then the target index.
  EXPECT_EQ(a.reorders, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 2}}));
  EXPECT_TRUE(a.changes.empty());  // a drop is no press
  EXPECT_NE(a.background(2), accordion_tint());
}

TEST(AccordionDrag, SelfDropDoesNothingAndShowsNoTint) {
  AccordionDragFixture a(Accordion{.items = accordion_items3()});
  const fw::Point at = a.item(1);
  // The window content is 360 px wide, so 20 px right of the centre is still item 1: a real drag
  // whose source and target are the same.
  a.drag(at, {at.x + 20, at.y});
  EXPECT_NE(a.background(1), accordion_tint());
  a.win().release({at.x + 20, at.y});
  EXPECT_TRUE(a.reorders.empty());
  // The gesture had become a drag, so letting go over the trigger must not toggle it either.
  EXPECT_TRUE(a.changes.empty());
}

TEST(AccordionDrag, DisabledItemStillDrags) {
  auto items = accordion_items3();
  items[0].disabled = true;
  AccordionDragFixture a(Accordion{.items = items});
  // Disabling blocks toggling and focus, not reordering; the source here is the disabled item.
  a.drag(a.item(0), a.item(1));
  EXPECT_EQ(a.background(1), accordion_tint());
  a.win().release(a.item(1));
  EXPECT_EQ(a.reorders, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 1}}));
}

TEST(AccordionDrag, DropFromAnotherAccordionDoesNothing) {
  std::vector<std::pair<std::size_t, std::size_t>> heard;
  // Both accordions share this handler, so a wrong report from either one ends up in heard.
  auto reorder = std::make_shared<const AccordionOnReorder>(
      [&](std::pair<std::size_t, std::size_t> r, fw::Window&, fw::App&) { heard.push_back(r); });
  ActionWindow f(
      [&] {
        return fw::AnyElement(
            fw::div()
                .w(fw::px(360))
                .child(Accordion{.items = accordion_items3(), .id = "a", .on_reorder = reorder})
                .child(Accordion{.items = accordion_items3(), .id = "b", .on_reorder = reorder}));
      },
      fw::Size{400, 600});
  // Each accordion has an item with index 2, so the item id alone is ambiguous. The search also
  // compares the path entry just above the item with the accordion's own id.
  auto item_of = [&](const char* accordion, std::int64_t i) -> fw::GlobalElementId {
    for (const auto& [gid, bounds] : f.window().drawn_elements()) {
      if (gid.path.size() >= 2 && gid.path.back() == fw::format_element_id("item", i) &&
          gid.path[gid.path.size() - 2] == fw::ElementId(accordion)) {
        return gid;
      }
    }
    ADD_FAILURE() << "no item " << i << " of " << accordion;
    return {};
  };
  auto centre = [&](const fw::GlobalElementId& gid) {
    const fw::Bounds b = *f.window().element_bounds(gid);
    return fw::Point{b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
  };
  const fw::GlobalElementId from = item_of("a", 0), to = item_of("b", 2);
  fw::HeldButtons left;
  // The same gesture as AccordionDragFixture::drag, written out because here the points come from
  // full element paths.
  left.set(fw::MouseButton::Left, true);
  const fw::Point start = centre(from);
  f.win->move_to(start);
  f.win->press(start);
  f.win->move_to({start.x + 5, start.y + 5}, left);
  f.win->move_to(centre(to), left);
  // The target must refuse the foreign payload while it hovers, not only when it is dropped, so no
  // tint may show.
  EXPECT_NE(f.window().element_style(to)->background, accordion_tint());
  f.win->release(centre(to));
  EXPECT_TRUE(heard.empty());
}

TEST(AccordionDrag, PreviewShowsIconAndLabelOrEitherAlone) {
  struct Case {
    std::string label;
    std::optional<std::string> icon;
    std::size_t texts, icons;
  } cases[] = {{"Chapter 3", "i-t-book", 1, 1},
               {"Chapter 3", std::nullopt, 1, 0},
               {"", "i-t-book", 0, 1}};
  for (const auto& c : cases) {
    fw::TestApp t;
    t.update([](fw::App& app) {
      // The prefix "t" and the name "book" together make the icon "i-t-book" used in the table.
      ASSERT_TRUE(register_icon_collection(app, R"({"prefix":"t","width":24,"height":24,"icons":{
        "book":{"body":"<path fill='currentColor' d='M0 0h24v24H0z'/>"}}})"));
    });
    std::optional<fw::AnyView> view;
    fw::testing::TestWindow w(t, {300, 100}, [&](fw::Window&, fw::App& app) {
      // The content callback runs for every frame; creating the view only on the first run keeps
      // one entity for the whole test.
      if (!view) {
        view = new_accordion_drag_preview(AccordionDragPayload{{}, c.label, 3}, c.icon, app);
      }
      return fw::AnyElement(fw::AnyView(*view));
    });
    std::size_t texts = 0, icons = 0;
    for (const auto& p : w.window().scene().primitives) {
      if (const auto* text = std::get_if<fw::PaintText>(&p.kind)) {
        // Adds 1 for a match and 0 otherwise. For the empty label the expected 0 means that not
        // even an empty text is painted.
        texts += text->text == c.label;
      }
      icons += std::holds_alternative<fw::PaintSvg>(p.kind);
    }
    EXPECT_EQ(texts, c.texts) << c.label;
    EXPECT_EQ(icons, c.icons) << c.label;
  }
}

TEST(AccordionDrag, PreviewFollowsThePointerDuringADrag) {
  auto items = accordion_items3();
  // A label that no other item has, so the count below cannot include anything else.
  items[0].label = "Dragged label";
  AccordionDragFixture a(Accordion{.items = items});
  a.drag(a.item(0), a.item(2));
  // Draws once more after the last move, so the scene read below includes the preview.
  a.win().draw();
  std::size_t seen = 0;
  for (const auto& p : a.win().window().scene().primitives) {
    if (const auto* text = std::get_if<fw::PaintText>(&p.kind)) {
      seen += text->text == "Dragged label";
    }
  }
  EXPECT_EQ(seen, 2u);  // the item's trigger and the preview card
  // Ends the drag before the fixture is torn down.
  a.win().release(a.item(2));
}

}  // namespace
}  // namespace vorl::components
