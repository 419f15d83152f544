#include "ui-library/components/feedback/toaster.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "framework/window/window_host.h"
#include "ui-library/components/overlay/overlay_testing.h"
#include "ui-library/components/providers.h"
#include "ui-library/components/toasts/store.h"

namespace vorl::components {
namespace {

using namespace std::chrono_literals;
using overlay_testing::full_root;
using overlay_testing::Harness;

// A window with the app's toaster (through the host), recording what reaches `on_dismiss` and
// the toasts' own clicks.
struct ToasterFixture {
  Harness h{{800, 600}};
  std::vector<std::string> dismissed, clicked;
  bool expand = true;
  ToasterPosition position = ToasterPosition::BottomRight;

  ToasterFixture() {
    h.set([this](fw::Window& w, fw::App& a) -> fw::AnyElement {
      Toaster t("app-toaster");
      t.expand = expand;
      t.position = position;
      t.on_dismiss = std::make_shared<const ToastDismiss>(
          [this](const std::string& id, bool, fw::Window&, fw::App&) { dismissed.push_back(id); });
      return full_root().child(std::move(t).render(w, a));
    });
  }
  std::string add(std::string title, std::optional<std::uint64_t> duration = std::nullopt) {
    Toast t = toast_titled("", title);
    t.duration = duration;
    t.on_click = std::make_shared<const ToastClick>(
        [this](const std::string& id, fw::Window&, fw::App&) { clicked.push_back(id); });
    std::string id = add_toast(std::move(t), h.app());
    h.advance(1ms);  // measured, then shown
    h.advance(1ms);
    return id;
  }
  bool open(const std::string& id) {
    for (const Toast& t : toast_store(h.app()).get_untracked(h.app()).toasts) {
      if (t.id == id) return t.open;
    }
    return false;
  }
  fw::Bounds card(const std::string& id) { return *h.win->find(fw::ElementId(id)); }
  fw::Point centre(const std::string& id) { return h.win->center_of(fw::ElementId(id)); }
  void drag(fw::Point from, fw::Point to) {
    h.win->move_to(from);
    h.win->press(from);
    fw::HeldButtons held;
    held.set(fw::MouseButton::Left, true);
    const fw::Point mid{(from.x + to.x) / 2, (from.y + to.y) / 2};
    h.win->move_to(mid, held);
    h.win->move_to(to, held);
    h.win->release(to);
  }
};

TEST(ToastStack, SlotLayoutsCollapsedAndExpanded) {
  const std::vector<float> heights = {60, 80, 100};
  const auto collapsed = stack_toast_offsets(heights, false, 384);
  const std::vector<ToastSlotLayout> want_collapsed = {
      {37, 19.2f, 90, 0}, {18.5f, 9.6f, 95, 0}, {0, 0, 100, 1}};
  ASSERT_EQ(collapsed.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(collapsed[i].offset, want_collapsed[i].offset, 1e-4) << i;
    EXPECT_NEAR(collapsed[i].inset, want_collapsed[i].inset, 1e-4) << i;
    EXPECT_NEAR(collapsed[i].height, want_collapsed[i].height, 1e-4) << i;
    EXPECT_EQ(collapsed[i].front, want_collapsed[i].front) << i;
  }
  const auto expanded = stack_toast_offsets(heights, true, 384);
  const std::vector<ToastSlotLayout> want_expanded = {
      {212, 0, 60, 1}, {116, 0, 80, 1}, {0, 0, 100, 1}};
  EXPECT_EQ(expanded, want_expanded);
  EXPECT_TRUE(stack_toast_offsets({}, true, 384).empty());
  EXPECT_EQ(toast_stack_width(800), 384);
  EXPECT_EQ(toast_stack_width(639), 607);
  EXPECT_EQ(toast_stack_width(20), 0);
}

// A product, not a sum: a 60 px card closing at the front is thrown 960 px, not 76.
TEST(ToastStack, CollapsedExitTargetIsAProduct) {
  EXPECT_EQ(collapsed_exit_target(60, 0), -960);
  EXPECT_EQ(collapsed_exit_target(60, 2), -928);
}

TEST(ToastStack, SwipeDirectionFollowsThePosition) {
  EXPECT_EQ(swipe_direction_for(ToasterPosition::TopCenter), SwipeDirection::Up);
  EXPECT_EQ(swipe_direction_for(ToasterPosition::BottomCenter), SwipeDirection::Down);
  EXPECT_EQ(swipe_direction_for(ToasterPosition::TopLeft), SwipeDirection::Left);
  EXPECT_EQ(swipe_direction_for(ToasterPosition::BottomLeft), SwipeDirection::Left);
  EXPECT_EQ(swipe_direction_for(ToasterPosition::TopRight), SwipeDirection::Right);
  EXPECT_EQ(swipe_direction_for(ToasterPosition::BottomRight), SwipeDirection::Right);
}

TEST(ToastTimers, TickPausesResumesAndExpiresOnce) {
  const fw::Instant t0{};
  Toast a = toast_titled("a", "A");
  a.duration = 1000;
  Toast b = toast_titled("b", "B");  // the toaster's 5 s
  Toast forever = toast_titled("c", "C");
  forever.duration = 0;
  const std::vector<Toast> list = {a, b, forever};
  ToasterState s;
  sync_toast_slots(s, list, 5000, t0);
  ToastTimes r = tick_toast_timers(s, list, 5000, false, t0);
  EXPECT_EQ(r.nearest, fw::Duration(1000ms));
  EXPECT_EQ(r.times.count("c"), 0u);  // no timer, no bar

  r = tick_toast_timers(s, list, 5000, true, t0 + 400ms);  // paused
  EXPECT_FALSE(r.nearest);
  EXPECT_EQ(r.times.at("a").first, fw::Duration(600ms));
  r = tick_toast_timers(s, list, 5000, true, t0 + 9s);  // still frozen
  EXPECT_EQ(r.times.at("a").first, fw::Duration(600ms));
  r = tick_toast_timers(s, list, 5000, false, t0 + 10s);  // resumed
  EXPECT_EQ(r.nearest, fw::Duration(600ms));

  // Pausing at the instant it runs out still expires it, once.
  r = tick_toast_timers(s, list, 5000, true, t0 + 10600ms);
  EXPECT_EQ(r.expired, std::vector<std::string>{"a"});
  r = tick_toast_timers(s, list, 5000, false, t0 + 11s);
  EXPECT_TRUE(r.expired.empty());

  // A restart gives the full time back, stopped.
  std::vector<Toast> again = list;
  again[0].restart_count = 1;
  sync_toast_slots(s, again, 5000, t0 + 12s);
  r = tick_toast_timers(s, again, 5000, false, t0 + 12s);
  EXPECT_EQ(r.times.at("a").first, fw::Duration(1000ms));
}

TEST(ToastTimers, UnmeasuredToastKeepsItsEnterAtNow) {
  const std::vector<Toast> list = {toast_titled("a", "A")};
  ToasterState s;
  sync_toast_slots(s, list, 5000, fw::Instant{});
  sync_toast_slots(s, list, 5000, fw::Instant{} + 3s);
  EXPECT_EQ(s.slots.at("a").appeared_at, fw::Instant{} + 3s);
  *s.slots.at("a").measured_height = 52;  // measured after the render at 3 s
  sync_toast_slots(s, list, 5000, fw::Instant{} + 4s);
  EXPECT_EQ(s.slots.at("a").appeared_at, fw::Instant{} + 3s);
}

TEST(ToastTimers, HoverPausesTheWholeStackAndLeavingResumes) {
  ToasterFixture f;
  const std::string a = f.add("First", 1000);
  const std::string b = f.add("Second", 3000);
  f.h.advance(500ms);
  f.h.win->move_to(f.centre(b));  // over the newer one only
  f.h.advance(5s);
  EXPECT_TRUE(f.open(a));
  EXPECT_TRUE(f.open(b));
  f.h.win->move_to({10, 10});
  f.h.advance(400ms);
  EXPECT_TRUE(f.open(a));
  f.h.advance(200ms);  // a's 1000 ms are used up
  EXPECT_FALSE(f.open(a));
  EXPECT_EQ(f.dismissed, std::vector<std::string>{a});
  EXPECT_TRUE(f.open(b));
}

TEST(ToastTimers, TheTimeLeftBarRunsOutWithTheTimerAndHoldsWhilePaused) {
  ToasterFixture f;
  const std::string a = f.add("First", 1000);
  const float full = f.h.win->find("track")->size.width;
  ASSERT_GT(full, 0);
  // The bar's visible end: its laid-out fill moved by its slide (none while paused).
  const auto fill_end = [&] {
    const auto slide = f.h.layer_of("slide");
    return f.h.win->find("indicator")->size.width + (slide ? slide->x : 0);
  };
  // Running: the fill shrinks with the time left, between renders too.
  for (int i = 0; i < 5; ++i) {
    f.h.advance(100ms);
    const float left = 1 - 0.1f * static_cast<float>(i + 1);
    ASSERT_TRUE(f.h.layer_of("slide")) << i;
    EXPECT_NEAR(fill_end(), full * left, 0.02f * full) << i;
  }

  // Paused by hover: no slide, the fill stands at the time left.
  f.h.win->move_to(f.centre(a));
  f.h.advance(2s);
  EXPECT_FALSE(f.h.layer_of("slide"));
  EXPECT_NEAR(fill_end(), full / 2, 0.02f * full);

  // Resumed: the half bar left runs out when the toast does.
  f.h.win->move_to({10, 10});
  f.h.advance(250ms);
  EXPECT_NEAR(fill_end(), full / 4, 0.02f * full);
  f.h.advance(230ms);
  ASSERT_TRUE(f.open(a));
  EXPECT_NEAR(fill_end(), full * 0.02f, 0.02f * full);
  f.h.advance(40ms);
  EXPECT_FALSE(f.open(a));
}

TEST(ToastTimers, InactiveWindowPausesAndIdleStackDrawsNoFrames) {
  ToasterFixture f;
  const std::string a = f.add("First", 1000);
  f.h.window().set_window_active(false);
  f.h.refresh();
  f.h.advance(3s);
  EXPECT_TRUE(f.open(a));
  f.h.window().set_window_active(true);
  f.h.refresh();
  f.h.advance(1100ms);
  EXPECT_FALSE(f.open(a));

  // Once its exit is over, nothing more is drawn while time passes.
  f.h.advance(1s);
  const std::uint64_t frames = f.h.window().frame_number();
  for (int i = 0; i < 100; ++i) f.h.advance(100ms);
  EXPECT_EQ(f.h.window().frame_number(), frames);
}

TEST(ToastGestures, SwipePastTheDistanceDismissesWithoutClicking) {
  ToasterFixture f;
  const std::string a = f.add("Swipe me", 0);
  f.h.advance(300ms);  // the enter is over
  const fw::Point at = f.centre(a);
  f.drag(at, {at.x + 60, at.y});
  EXPECT_FALSE(f.open(a));
  EXPECT_EQ(f.dismissed, std::vector<std::string>{a});
  EXPECT_TRUE(f.clicked.empty());  // the release ended the drag before its click arrived
}

TEST(ToastGestures, ShortDragSnapsBackAndStillClicks) {
  ToasterFixture f;
  const std::string a = f.add("Keep me", 0);
  f.h.advance(300ms);  // the enter is over
  const fw::Bounds rest = f.card(a);
  const fw::Point at = f.centre(a);
  f.drag(at, {at.x + 30, at.y});
  EXPECT_TRUE(f.open(a));
  EXPECT_EQ(f.clicked, std::vector<std::string>{a});
  EXPECT_EQ(f.card(a).origin.x, rest.origin.x);

  f.h.win->click(f.centre(a));  // within 2 px
  EXPECT_EQ(f.clicked.size(), 2u);
}

TEST(ToastGestures, WrongWayKeepsTheOffsetAndAReleaseOutsideEndsTheDrag) {
  ToasterFixture f;
  const std::string a = f.add("Stay", 0);
  f.h.advance(300ms);  // the enter is over
  const fw::Bounds rest = f.card(a);
  const fw::Point at = f.centre(a);
  fw::HeldButtons held;
  held.set(fw::MouseButton::Left, true);
  f.h.win->move_to(at);
  f.h.win->press(at);
  f.h.win->move_to({at.x - 40, at.y}, held);
  EXPECT_EQ(f.card(a).origin.x, rest.origin.x);  // leftwards on a right stack: no offset
  f.h.win->move_to({at.x + 30, at.y}, held);
  EXPECT_EQ(f.card(a).origin.x, rest.origin.x + 30);
  f.h.win->move_to({at.x + 30, 20}, held);  // off the card, far above the stack
  f.h.win->release({at.x + 30, 20});
  EXPECT_EQ(f.card(a).origin.x, rest.origin.x);  // the drag ended: back at rest
  EXPECT_TRUE(f.open(a));
}

// In an 800 x 600 window: where each position puts the stack (16 px from the window's edges, or
// centred) and which way a 60 px swipe carries a toast out.
TEST(ToastStack, EachPositionPlacesTheStackAndSwipesTowardsItsSide) {
  struct Case {
    ToasterPosition position;
    float x;
    bool top;
    fw::Point swipe;
  } cases[] = {
      {ToasterPosition::TopLeft, 16, true, {-60, 0}},
      {ToasterPosition::TopCenter, 208, true, {0, -60}},
      {ToasterPosition::TopRight, 400, true, {60, 0}},
      {ToasterPosition::BottomLeft, 16, false, {-60, 0}},
      {ToasterPosition::BottomCenter, 208, false, {0, 60}},
      {ToasterPosition::BottomRight, 400, false, {60, 0}},
  };
  for (const Case& c : cases) {
    ToasterFixture f;
    f.position = c.position;
    f.h.refresh();
    const std::string name = std::to_string(static_cast<int>(c.position));
    const auto stack = [&] { return *f.h.win->find(fw::ElementId("app-toaster")); };
    // An empty stack is still drawn, as wide as ever and 0 high, at its anchor edge.
    EXPECT_EQ(stack().size, (fw::Size{384, 0})) << name;
    EXPECT_EQ(stack().origin.x, c.x) << name;
    EXPECT_EQ(stack().origin.y, c.top ? 16 : 584) << name;

    const std::string a = f.add("Swipe me", 0);
    f.h.advance(300ms);  // the enter is over
    EXPECT_EQ(stack().origin.x, c.x) << name;
    EXPECT_EQ(c.top ? stack().origin.y : stack().origin.y + stack().size.height, c.top ? 16 : 584)
        << name;
    EXPECT_GT(stack().size.height, 0) << name;
    // Pressed 20 px behind the card's centre, so that the swipe stays inside the window.
    const fw::Point centre = f.centre(a);
    const fw::Point at{centre.x - c.swipe.x / 3, centre.y - c.swipe.y / 3};
    f.drag(at, {at.x - c.swipe.x, at.y - c.swipe.y});  // the wrong way: nothing
    EXPECT_TRUE(f.open(a)) << name;
    // In 10 px steps, as a real pointer moves: the card follows, so the pointer stays on it.
    fw::HeldButtons held;
    held.set(fw::MouseButton::Left, true);
    f.h.win->move_to(at);
    f.h.win->press(at);
    fw::Point to = at;
    for (int step = 1; step <= 6; ++step) {
      to = {at.x + c.swipe.x * step / 6, at.y + c.swipe.y * step / 6};
      f.h.win->move_to(to, held);
    }
    f.h.win->release(to);
    EXPECT_FALSE(f.open(a)) << name;
    EXPECT_EQ(f.dismissed, std::vector<std::string>{a}) << name;
  }
}

TEST(ToastClickGuard, RunsTheToastsClickUnlessSwipedOut) {
  Harness h;
  fw::App& app = h.app();
  fw::Window& window = h.window();
  std::vector<std::string> calls;
  auto record = std::make_shared<const ToastClick>(
      [&](const std::string& id, fw::Window&, fw::App&) { calls.push_back(id); });
  auto state = app.new_entity<ToasterState>(ToasterState{});
  const fw::ClickEvent click;

  struct Case {
    const char* name;
    std::optional<bool> entry;  // none: no entry; else whether `swiped_at` is set
    bool handler;
    std::size_t calls;
    bool others = true;  // a swiped-out entry of another toast
  };
  const Case cases[] = {
      {"no handler", false, false, 0},
      {"empty map", std::nullopt, true, 1, false},
      {"only other toasts", std::nullopt, true, 1},
      {"entry without swipe", false, true, 1},
      {"entry swiped out", true, true, 0},
  };
  for (const Case& c : cases) {
    calls.clear();
    state.update(app, [&](ToasterState& s, fw::Context<ToasterState>&) {
      s.slots.clear();
      if (c.entry) s.slots["t"].swiped_at = *c.entry ? std::optional(fw::Instant{}) : std::nullopt;
      if (c.others) s.slots["other"].swiped_at = fw::Instant{};
    });
    auto listener = toast_slot_on_click("t", state, c.handler ? record : nullptr);
    listener(click, window, app);
    EXPECT_EQ(calls.size(), c.calls) << c.name;
    if (!calls.empty()) { EXPECT_EQ(calls.front(), "t") << c.name; }
  }

  // The handler may change the state it was guarded by.
  state.update(app,
               [](ToasterState& s, fw::Context<ToasterState>&) { s.slots["t"].swiped_at.reset(); });
  auto dismissing =
      std::make_shared<const ToastClick>([&](const std::string& id, fw::Window&, fw::App& a) {
        state.update(a, [&](ToasterState& s, fw::Context<ToasterState>&) {
          s.slots[id].swiped_at = fw::Instant{};
        });
        calls.push_back(id);
      });
  calls.clear();
  auto listener = toast_slot_on_click("t", state, dismissing);
  listener(click, window, app);
  listener(click, window, app);
  EXPECT_EQ(calls.size(), 1u);
}

TEST(ToasterAccessibility, RegionHoldsOneStatusPerToast) {
  ToasterFixture f;
  add_toast(toast_with_description(toast_titled("", "Backup restored"), "All 12 series are back."),
            f.h.app());
  add_toast(toast_titled("", "Removed from the library"), f.h.app());
  f.h.advance(1ms);
  const auto& nodes = f.h.window().accessibility_tree().nodes;
  const fw::accessibility::Node* region = nullptr;
  for (const auto& n : nodes) {
    if (n.role == fw::accessibility::Role::Region) region = &n;
  }
  ASSERT_NE(region, nullptr);
  EXPECT_EQ(region->name, "Notifications");
  std::vector<std::pair<std::string, std::string>> statuses;
  for (const auto& n : nodes) {
    if (n.role != fw::accessibility::Role::Status) continue;
    std::optional<std::size_t> p = n.parent;
    while (p && nodes[*p].role != fw::accessibility::Role::Region) p = nodes[*p].parent;
    EXPECT_TRUE(p.has_value()) << n.name;
    statuses.emplace_back(n.name, n.properties.description);
  }
  const std::vector<std::pair<std::string, std::string>> want = {
      {"Backup restored", "All 12 series are back."}, {"Removed from the library", ""}};
  EXPECT_EQ(statuses, want);
}

TEST(ToasterLimits, OnlyTheNewestFiveAreDrawn) {
  ToasterFixture f;
  toast_store(f.h.app()).update(f.h.app(), [](ToastStore& s) { s.max = 10; });
  std::vector<std::string> ids;
  for (int i = 0; i < 8; ++i)
    ids.push_back(add_toast(toast_titled("", "T" + std::to_string(i)), f.h.app()));
  f.h.advance(1ms);
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(f.h.win->find(fw::ElementId(ids[i])).has_value(), i >= 3) << i;
}

TEST(ToasterAnimation, ClosingWhileCollapsedThrowsTheCardOut) {
  ToasterFixture f;
  f.expand = false;
  f.h.refresh();
  const std::string a = f.add("Only", 0);
  f.h.advance(300ms);  // the enter is over
  const fw::Bounds rest = f.card(a);
  dismiss_toast(a, f.h.app());
  f.h.advance(100ms);
  // Half-way in time along the ease-out curve towards −16 × (hm − 0).
  const float hm = rest.size.height;
  const float e = 0.5f;  // lower bound of ease_out at p = 0.5
  EXPECT_GT(f.card(a).origin.y, rest.origin.y + 16 * hm * e);
  f.h.advance(150ms);
  EXPECT_FALSE(f.h.win->find(fw::ElementId(a)));  // pruned from the drawing after 200 ms
}

TEST(ToasterAnimation, WithoutMotionAClosedToastGoesInTheSameRender) {
  ToasterFixture f;
  f.h.app().update([](fw::App& a) { fw::set_reduced_motion(a, true); });
  const std::string a = f.add("Closed", 0);
  const std::string b = f.add("Still open", 0);
  dismiss_toast(a, f.h.app());
  f.h.refresh();
  EXPECT_FALSE(f.h.win->find(fw::ElementId(a)));  // gone in the same render
  EXPECT_TRUE(f.h.win->find(fw::ElementId(b)));
}

TEST(ToasterAnimation, KeyboardFocusExpandsACollapsedStack) {
  ToasterFixture f;
  f.expand = false;
  f.h.refresh();
  const std::string older = f.add("Older", 0);
  const std::string newer = f.add("Newer", 0);
  f.h.advance(300ms);
  const float collapsed_gap = f.card(newer).origin.y - f.card(older).origin.y;
  EXPECT_LT(collapsed_gap, 20);  // the older one peeks 16 px out
  f.h.win->keystroke("tab");
  f.h.advance(300ms);
  EXPECT_GT(f.card(newer).origin.y - f.card(older).origin.y, f.card(older).size.height);
  f.h.win->keystroke("escape");  // closes the focused toast
  f.h.advance(300ms);
  int open = 0;
  for (const Toast& t : toast_store(f.h.app()).get_untracked(f.h.app()).toasts) open += t.open;
  EXPECT_EQ(open, 1);
}

TEST(ToasterRoot, TheAppRootDrawsOneToasterThroughTheStore) {
  Harness h{{800, 600}};
  bool nested = false;
  h.set([&](fw::Window&, fw::App&) -> fw::AnyElement {
    App inner{.id = "inner", .toaster = app_toaster_config()};
    inner.children.push_back(fw::div().id("page"));
    if (!nested) return fw::AnyElement(std::move(inner));
    App outer{.id = "outer", .toaster = app_toaster_config()};
    outer.children.push_back(fw::AnyElement(std::move(inner)));
    return fw::AnyElement(std::move(outer));
  });
  const std::string id = add_toast(toast_titled("", "Backup restored"), h.app());
  h.advance(300ms);
  const auto regions = [&] {
    int n = 0;
    for (const auto& node : h.window().accessibility_tree().nodes) {
      n += node.role == fw::accessibility::Role::Region && node.name == "Notifications";
    }
    return n;
  };
  EXPECT_TRUE(h.win->find(fw::ElementId(id)));
  EXPECT_EQ(regions(), 1);
  nested = true;
  h.refresh();
  h.advance(300ms);
  EXPECT_EQ(regions(), 1);  // the inner root drops its own
  EXPECT_TRUE(h.win->find(fw::ElementId(id)));
}

}  // namespace
}  // namespace vorl::components
