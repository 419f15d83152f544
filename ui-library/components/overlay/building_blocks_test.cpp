/*
 * Exercises the overlay building blocks in a test window, first one by one and then joined into a
 * small popover. The root closures read local variables or members at each render, so a test
 * changes a value and calls `refresh` to see the new tree. Handlers write to counters, flags or a
 * log, which shows both whether and in what order they ran. The final test follows one popover
 * through opening, Escape, the fade-out, reopening and an outside press, watching focus and the
 * back claims along the way.
 */
#include "ui-library/components/overlay/building_blocks.h"

#include <gtest/gtest.h>

#include <memory>

#include "ui-library/components/overlay/open_state.h"
#include "ui-library/components/overlay/overlay_testing.h"

namespace vorl::components {
namespace {

using namespace std::chrono_literals;
using overlay_testing::abs_box;
using overlay_testing::full_root;
using overlay_testing::Harness;

// A 100 × 50 panel placed in a 400 × 300 window.
fw::Bounds placed_panel(OverlaySide side, bool inset, float offset, fw::Edges<float> insets,
                        std::optional<fw::Style>* style = nullptr) {
  Harness h({400, 300});
  h.set([&](fw::Window&, fw::App&) -> fw::AnyElement {
    fw::Div panel;
    panel.id("panel");
    // Only the size away from the attached edge is set; the other one results from pinning both
    // ends. A left panel gets its width of 100 here, while its inset height becomes 300 - 16 - 16
    // = 268.
    bool horizontal = side == OverlaySide::Left || side == OverlaySide::Right;
    if (horizontal)
      panel.w(fw::px(100));
    else
      panel.h(fw::px(50));
    return full_root().relative().child(
        place_edge_panel(std::move(panel), side, inset, offset, insets));
  });
  // Copied out while the harness still exists, since the window goes away on return.
  if (style) *style = h.win->style_of("panel");
  return *h.win->find("panel");
}

TEST(EdgePanel, InsetAndFullEdgePlacementForEverySide) {
  const fw::Edges<float> none{};
  // Top, right, bottom, left. The four values differ, so a mixed-up side changes the expected
  // bounds.
  const fw::Edges<float> e{10, 20, 30, 40};
  // `expected` is origin, then size, in window pixels. The inset bottom panel has y = 300 - 16 -
  // 50 = 234 and width 400 - 32 = 368; the full-edge right panel with offset 10 has x = 400 - 100
  // + 10 = 310.
  struct Case {
    OverlaySide side;
    bool inset;
    float offset;
    fw::Edges<float> insets;
    fw::Bounds expected;
  } cases[] = {
      {OverlaySide::Left, true, 0, none, {{16, 16}, {100, 268}}},
      {OverlaySide::Right, true, 0, none, {{284, 16}, {100, 268}}},
      {OverlaySide::Top, true, 0, none, {{16, 16}, {368, 50}}},
      {OverlaySide::Bottom, true, 0, none, {{16, 234}, {368, 50}}},
      // Right edge at inset + 16 − 40 from the window's right edge: partly outside.
      {OverlaySide::Right, true, 40, e, {{400 - (20 + 16 - 40) - 100, 26}, {100, 300 - 26 - 46}}},
      {OverlaySide::Left, true, 0, e, {{56, 26}, {100, 228}}},
      {OverlaySide::Left, false, 0, none, {{0, 0}, {100, 300}}},
      {OverlaySide::Right, false, 10, none, {{310, 0}, {100, 300}}},
      {OverlaySide::Top, false, 0, none, {{0, 0}, {400, 50}}},
      {OverlaySide::Bottom, false, 0, none, {{0, 250}, {400, 50}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(placed_panel(c.side, c.inset, c.offset, c.insets), c.expected)
        << static_cast<int>(c.side) << (c.inset ? " inset" : " full") << " offset " << c.offset;
  }
}

TEST(EdgePanel, AFullEdgePanelIsPaddedOnlyOnTheEdgesItTouches) {
  std::optional<fw::Style> style;
  placed_panel(OverlaySide::Bottom, false, 0, {}, &style);
  ASSERT_TRUE(style);
  // All insets are zero, so no padding is written and these are the style's defaults.
  EXPECT_EQ(style->layout.padding.bottom, fw::px(0));
  EXPECT_EQ(style->layout.padding.top, fw::px(0));

  // A bottom panel touches the bottom, left and right edges, so 20, 7 and 6 become padding while
  // the top inset of 5 is discarded.
  placed_panel(OverlaySide::Bottom, false, 0, {5, 6, 20, 7}, &style);
  EXPECT_EQ(style->layout.padding.bottom, fw::px(20));
  EXPECT_EQ(style->layout.padding.top, fw::px(0));  // the inner edge
  EXPECT_EQ(style->layout.padding.left, fw::px(7));
  EXPECT_EQ(style->layout.padding.right, fw::px(6));
}

TEST(SafeArea, ReadsTheWindowsContentInsets) {
  Harness h;
  EXPECT_EQ(safe_area_insets(h.window()), (fw::Edges<float>{}));
  // The larger value wins on each side: 12 over 10 at the top, 20 over 0 at the right, 30 over -5
  // at the bottom and 40 over 0 at the left.
  h.window().set_content_insets({10, 20, 30, 40}, {12, 0, -5, 0});
  EXPECT_EQ(safe_area_insets(h.window()), (fw::Edges<float>{12, 20, 30, 40}));
}

TEST(OverlayBackdrop, PressesActOnTheLeftButtonDownAndNothingElse) {
  Harness h;
  int presses = 0;
  bool pressable = true;
  h.set([&](fw::Window&, fw::App&) -> fw::AnyElement {
    fw::Div root = full_root().relative();
    // The float selects the level form of the fade, so no motion element is involved.
    if (auto b = overlay_backdrop("sheet", true, true, pressable, 1.0f, fw::Hsla{0, 0, 0, 0.5f},
                                  [&](fw::Window&, fw::App&) { ++presses; })) {
      root.child(std::move(*b));
    }
    return root;
  });
  // Also shows that a harness given no size has a 400 × 300 window.
  EXPECT_EQ(*h.win->find(fw::child_id("sheet", "overlay")), (fw::Bounds{{0, 0}, {400, 300}}));
  h.win->press({50, 50});
  EXPECT_EQ(presses, 1);  // on the press, before any release
  h.win->release({50, 50});
  EXPECT_EQ(presses, 1);
  h.win->click({50, 50}, fw::MouseButton::Right);
  h.win->click({50, 50}, fw::MouseButton::Middle);
  EXPECT_EQ(presses, 1);
  pressable = false;
  // The closure holds `pressable` by reference, so rendering again rebuilds the backdrop without
  // its press handler.
  h.refresh();
  h.win->click({50, 50});
  EXPECT_EQ(presses, 1);
}

TEST(OverlayBackdrop, AbsentOrFadedByLevelOrPresence) {
  // An absent backdrop returns before the callback or the colour is looked at, so empty values do
  // here.
  EXPECT_FALSE(overlay_backdrop("x", false, true, true, 1.0f, {}, nullptr));
  EXPECT_FLOAT_EQ(backdrop_alpha(0.5f, 1.0f), 0.25f);
  // The clamp receives 0.5 × 0.8 = 0.4, and 0.8 × 0.4 = 0.32.
  EXPECT_FLOAT_EQ(backdrop_alpha(0.8f, 0.5f), 0.32f);
  EXPECT_FLOAT_EQ(backdrop_alpha(0.8f, 2.0f), 0.8f);  // clamped at full
  // A negative level is clamped to 0 and cannot produce a negative alpha.
  EXPECT_FLOAT_EQ(backdrop_alpha(0.8f, -1.0f), 0.0f);

  Harness h;
  OverlayPresence presence;
  // `just_opened` marks the first render of an opening, from which the fade starts fully
  // transparent.
  presence.open = presence.mounted = presence.just_opened = true;
  presence.duration = 200ms;
  h.set([&](fw::Window&, fw::App&) -> fw::AnyElement {
    fw::Div root = full_root().relative();
    root.child(
        *overlay_backdrop("sheet", true, true, false, presence, fw::Hsla{0, 0, 1, 0.75f}, nullptr));
    return root;
  });
  auto motion = fw::child_id("sheet", "motion");
  EXPECT_NEAR(h.layer_of(motion)->opacity, 0.0f, 1e-4);
  presence.just_opened = false;
  h.refresh();
  // 250 ms is past the 200 ms duration, so the fade has ended.
  h.advance(250ms);
  EXPECT_NEAR(h.layer_of(motion)->opacity, 1.0f, 1e-4);
  // The box must still cover the window although it now sits inside the holder and the motion
  // element.
  EXPECT_EQ(*h.win->find(fw::child_id("sheet", "overlay")), (fw::Bounds{{0, 0}, {400, 300}}));
}

TEST(OverlayHeader, NothingForAnEmptyTitleWithoutDescription) {
  Harness h;
  const auto& theme = theme::current_resolved_theme(h.app());
  EXPECT_FALSE(overlay_header("", std::nullopt, theme, false));
  EXPECT_TRUE(overlay_header("", std::string("only a line"), theme, false));
  EXPECT_TRUE(overlay_header("Title", std::nullopt, theme, true));
}

TEST(CloseRequest, ClosesThroughTheSetterThenTellsAndDismissalRespectsTheFlag) {
  Harness h;
  std::vector<std::string> log;
  DismissRequest d;
  d.close.set_open = [&](bool v, fw::Window&, fw::App&) { log.push_back(v ? "open" : "close"); };
  d.close.on_close = [&](fw::Window&, fw::App&) { log.push_back("on_close"); };
  d.on_close_prevented = [&](fw::Window&, fw::App&) { log.push_back("prevented"); };
  // The callbacks need an `App&`, which `update` provides outside a render.
  h.t.update([&](fw::App& a) {
    dismiss_overlay(d, h.window(), a);
    d.dismissible = false;
    dismiss_overlay(d, h.window(), a);
    request_overlay_close(d.close, h.window(), a);  // a close button closes regardless
  });
  // The first dismissal logs "close" and "on_close", the second only "prevented". The direct
  // request closes again although `dismissible` is now false, because that flag is not part of
  // `CloseRequest`.
  EXPECT_EQ(log, (std::vector<std::string>{"close", "on_close", "prevented", "close", "on_close"}));
}

TEST(OverlayDismissal, EscapeInsideAndPressesOutsideDismiss) {
  Harness h;
  bool open = true;
  fw::FocusHandle panel_focus, outside_focus;
  // One request serves both handlers, and each keeps it alive through its own shared pointer.
  auto request = std::make_shared<DismissRequest>();
  request->close.set_open = [&](bool v, fw::Window&, fw::App&) { open = v; };
  h.set([&](fw::Window&, fw::App&) -> fw::AnyElement {
    fw::Div root = full_root();
    // A focus target outside the panel, so that Escape can be sent where the panel's key handler
    // must not see it.
    root.child(abs_box("field", 0, 250, 50, 20).track_focus(outside_focus));
    if (open) {
      fw::Div panel = abs_box("panel", 100, 100, 100, 100).track_focus(panel_focus);
      root.child(dismiss_on_outside_press(dismiss_on_escape(std::move(panel), request), request));
    }
    return root;
  });
  outside_focus.focus(h.window());
  h.win->keystroke("escape");  // focus outside: not the panel's key
  EXPECT_TRUE(open);
  panel_focus.focus(h.window());
  // The handler compares only the key, so Shift makes no difference.
  h.win->keystroke("shift-escape");
  EXPECT_FALSE(open);

  // The setter only writes this flag, so the test reopens by hand and renders the panel again.
  open = true;
  h.refresh();
  h.win->click({150, 150});  // inside
  EXPECT_TRUE(open);
  // Unlike the backdrop, which acts on the left button alone, an outside press counts with any
  // button. The point (10, 10) lies outside the panel, which spans 100 to 200 both ways.
  h.win->click({10, 10}, fw::MouseButton::Right);
  EXPECT_FALSE(open);
}

TEST(OverlayTrigger, AClickOpensAndTheBoxNeitherGrowsNorShrinks) {
  Harness h;
  int opened = 0;
  // The root is a flex row much wider than 30 px, so a trigger box that could grow would fail the
  // width check.
  h.set([&](fw::Window&, fw::App&) -> fw::AnyElement {
    return full_root().flex().child(
        overlay_trigger("menu", fw::div().w(fw::px(30)).h(fw::px(20)),
                        [&](bool v, fw::Window&, fw::App&) { opened += v ? 1 : 0; }));
  });
  auto b = *h.win->find(fw::child_id("menu", "trigger"));
  EXPECT_EQ(b.size.width, 30);
  h.win->click(h.win->center_of(fw::child_id("menu", "trigger")));
  EXPECT_EQ(opened, 1);
}

TEST(TopLayers, ViewportLayerAndBlockerCoverTheWindowAboveThePage) {
  Harness h({300, 200});
  int page = 0, blocker = 0;
  h.set([&](fw::Window& w, fw::App&) -> fw::AnyElement {
    fw::Div root = full_root();
    // Both layers are nested in a 50 × 50 box in the corner but must cover the whole window from
    // its origin.
    root.child(abs_box("in-a-corner", 250, 150, 50, 50)
                   .child(top_layer(fw::div().id("sheet").size_full(), w))
                   .child(render_blocker_layer(
                       fw::div().id("blocker").size_full().block_mouse().on_click(
                           [&](const fw::ClickEvent&, fw::Window&, fw::App&) { ++blocker; }),
                       w)));
    // The page is added after the corner box and would normally be drawn over it; the layers still
    // have to win the click.
    root.child(
        abs_box("page", 0, 0, 300, 200).on_click([&](const fw::ClickEvent&, fw::Window&, fw::App&) {
          ++page;
        }));
    return root;
  });
  EXPECT_EQ(h.win->find("sheet")->size, (fw::Size{300, 200}));
  EXPECT_EQ(*h.win->find("blocker"), (fw::Bounds{{0, 0}, {300, 200}}));
  // This point lies outside the corner box but inside the page, so only a window-sized blocker can
  // take the click.
  h.win->click({20, 20});
  EXPECT_EQ(blocker, 1);
  EXPECT_EQ(page, 0);
}

TEST(MeasuredSize, NoneBeforeLayoutThenChangesOnlyWithTheSize) {
  Harness h;
  float width = 80;
  int renders = 0;
  std::optional<fw::Size> seen;
  // Starts with an impossible size, so an empty value later proves that the first render stored
  // it.
  std::optional<fw::Size> first = fw::Size{-1, -1};
  h.set([&](fw::Window& w, fw::App& a) -> fw::AnyElement {
    ++renders;
    fw::Div root = full_root();
    auto [size, entity] = use_measured_size(fw::child_id("sheet", "size"), w, a);
    seen = size;
    if (renders == 1) first = size;
    // The expected widths of 80 and 120 are those of the second child, not of its 10 px sibling.
    root.child(fw::div()
                   .size_full()
                   .on_children_bounds(record_measured_size(entity))
                   .child(fw::div().w(fw::px(10)))
                   .child(fw::div().w(fw::px(width)).h(fw::px(30))));
    return root;
  });
  EXPECT_FALSE(first);  // the first render has no measurement
  ASSERT_TRUE(seen);    // the first layout measured it and rendered again
  EXPECT_EQ(seen->width, 80);
  // Drawing five more times at the same size must not add a render. If an unchanged size notified
  // again, each layout would cause the next render.
  const int settled = renders;
  for (int i = 0; i < 5; ++i) h.win->draw();
  EXPECT_EQ(renders, settled);
  width = 120;
  h.refresh();
  // The render after the change still reads the old measurement; the new width reaches `seen` only
  // once layout has recorded it.
  h.win->draw();
  EXPECT_EQ(seen->width, 120);
}

}  // namespace
}  // namespace vorl::components

namespace vorl::components {
namespace {

// A popover put together from the pieces: open state, presence with a back claim, focus, the
// trigger, the anchored layer, and dismissal by Escape and by presses outside.
struct MiniPopover {
  Harness h;
  fw::FocusHandle trigger_focus;
  // `presence` and `content` are overwritten by each `draw`, so the test sees the values of the
  // latest render.
  OverlayPresence presence;
  fw::FocusHandle content;

  MiniPopover() {
    trigger_focus.tab_stop(true);
    // The closure holds `this`, so the object must stay where it is. Every member that `draw` uses
    // is already constructed at this point.
    h.set([this](fw::Window& w, fw::App& a) -> fw::AnyElement { return draw(w, a); });
  }

  fw::AnyElement draw(fw::Window& w, fw::App& a) {
    fw::Div root = full_root();
    root.child(abs_box("elsewhere", 0, 250, 50, 20));
    OpenState open;
    std::optional<fw::Bounds> trigger;
    fw::Entity<FloatingLayout> layout = use_floating_layout("pop", w, a);
    w.with_id(fw::ElementId("root"), [&] {
      open = use_controllable_open("pop", std::nullopt, std::nullopt, false, nullptr, w, a);
      presence = use_presence_state(fw::child_id("pop", "presence"), open.open, 100'000'000, true,
                                    true, w, a);
      content =
          use_overlay_focus(fw::child_id("pop", "focus"), open.open, true, std::nullopt, w, a);
    });
    // The bounds recorded by an earlier layout; empty until the trigger has been measured once.
    trigger = layout.read(a).trigger;
    // Each render makes a new request around the current setter. `on_close` stays empty, so a
    // close only changes the open state.
    auto request = std::make_shared<DismissRequest>();
    request->close.set_open = open.set_open;
    fw::Div wrap = abs_box("wrap", 20, 20, 60, 20)
                       .on_children_bounds(record_trigger_bounds(layout, open.open));
    wrap.child(overlay_trigger(
        "pop", fw::div().w(fw::px(60)).h(fw::px(20)).track_focus(trigger_focus), open.set_open));
    // `mounted` outlasts `open`, which keeps the panel in the tree while it fades out.
    if (presence.mounted) {
      fw::Div panel =
          trap_focus_within(fw::div().id("panel").w(fw::px(100)).h(fw::px(50)), content, true);
      panel = dismiss_on_escape(std::move(panel), request);
      // Attached only while open, so a press during the fade-out does not ask to close a second
      // time.
      if (presence.open) panel = dismiss_on_outside_press(std::move(panel), request);
      wrap.child(render_trigger_anchored_layer(
          {4, 0, FloatingSide::Bottom, FloatingAlign::Start}, kLayerPopover,
          animate_floating_content(presence, std::move(panel),
                                   fw::child_id("pop", "content-motion"), FloatingSide::Bottom),
          layout, trigger ? std::optional(trigger->size) : std::nullopt));
    }
    root.child(std::move(wrap));
    return root;
  }
};

TEST(OverlayComposition, OpensHoldsTheBackActionAndClosesByEscapeOrAPressOutside) {
  MiniPopover p;
  // A claim standing for the page underneath. The popover's own claim must go on top of it while
  // open and disappear on closing.
  const use::BackClaim page = use::push_back_claim();
  // Gives the trigger focus first, so the later check can tell that closing returns focus to it.
  p.trigger_focus.focus(p.h.window());
  p.h.win->click(p.h.win->center_of(fw::child_id("pop", "trigger")));
  p.h.win->draw();
  ASSERT_TRUE(p.presence.open);
  EXPECT_FALSE(use::back_claim_is_top(page));
  EXPECT_TRUE(p.content.is_focused(p.h.window()));
  // The panel lines up with the trigger's left edge at 20 and starts at 20 + 20 + 4 = 44: the
  // trigger's top, its height and the gap.
  EXPECT_EQ(p.h.win->find("panel")->origin, (fw::Point{20, 44}));

  p.h.win->keystroke("escape");
  p.h.win->draw();
  EXPECT_FALSE(p.presence.open);
  // The back claim and focus are given back as soon as the popover closes, before the fade has
  // ended.
  EXPECT_TRUE(use::back_claim_is_top(page));
  EXPECT_TRUE(p.trigger_focus.is_focused(p.h.window()));
  EXPECT_TRUE(p.h.win->find("panel"));  // still drawn while it fades out
  // After 100 ms the exit is over and the panel is unmounted.
  p.h.advance(100ms);
  EXPECT_FALSE(p.h.win->find("panel"));

  p.h.win->click(p.h.win->center_of(fw::child_id("pop", "trigger")));
  p.h.win->draw();
  ASSERT_TRUE(p.presence.open);
  // The point falls on the "elsewhere" box, clear of both the panel and the trigger.
  p.h.win->click({10, 260});  // outside
  p.h.win->draw();
  EXPECT_FALSE(p.presence.open);
  EXPECT_TRUE(use::back_claim_is_top(page));
  // The claim was taken without a window or app, so it does not end with the harness and is
  // released by hand.
  use::release_back_claim(page);
}

}  // namespace
}  // namespace vorl::components
