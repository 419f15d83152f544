/*
 * Checks floating placement at two levels: the pure rules on hand-made layout records, and whole
 * popovers drawn in a test window. `PopoverFixture` builds the page, the trigger and the content
 * the way a component would, and tests change its fields and refresh to draw again. As placement
 * reads what an earlier prepaint recorded, tests that depend on fresh measurements refresh twice
 * before looking at bounds. The last tests cover the settling of the render loop and the scale and
 * fade of menu content.
 */
#include "ui-library/components/overlay/floating.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "framework/window/view.h"
#include "ui-library/components/overlay/overlay_testing.h"
#include "ui-library/testing/frames.h"

namespace vorl::components {
namespace {

using namespace std::chrono_literals;
using overlay_testing::abs_box;
using overlay_testing::full_root;
using overlay_testing::Harness;
using FS = FloatingSide;
using FA = FloatingAlign;

// A record with both measurements and the default transform, scale 1 and origin (0, 0), so trigger
// bounds are also window coordinates.
FloatingLayout layout_with(fw::Bounds trigger, fw::Size content) {
  FloatingLayout l;
  l.trigger = trigger;
  l.content = content;
  return l;
}

// Walks the strict comparisons of the flip rule from both sides, with a gap of 4 px and the fit
// margin of 8 px in each needed length.
TEST(FloatingPlacementRule, FlipsOnlyWhenTooSmallAndTheOtherSideHasMore) {
  const fw::Bounds boundary{{0, 0}, {400, 600}};
  struct Case {
    const char* name;
    FS side;
    float trigger_top, trigger_height;  // the trigger spans the whole width
    float content_height;
    FS expected;
  } cases[] = {
      // 200 + 4 + 8 = 212 needed; 150 below, 400 above.
      {"flips to top", FS::Bottom, 400, 50, 200, FS::Top},
      // 150 below, 100 above: neither fits, the requested side stays.
      {"stays when the other side is smaller", FS::Bottom, 100, 350, 200, FS::Bottom},
      // 212 needed, exactly 212 below.
      {"exact fit keeps", FS::Bottom, 338, 50, 200, FS::Bottom},
      {"top flips down", FS::Top, 50, 50, 200, FS::Bottom},
      {"top with room stays", FS::Top, 300, 50, 200, FS::Top},
  };
  for (const auto& c : cases) {
    FloatingPlacement request{4, 0, c.side, FA::Start};
    auto l = layout_with({{0, c.trigger_top}, {400, c.trigger_height}}, {100, c.content_height});
    EXPECT_EQ(resolve_floating_placement(request, l, boundary).side, c.expected) << c.name;
  }
  // Horizontal sides use the content's width and the boundary's origin.
  FloatingPlacement right{4, 0, FS::Right, FA::Center};
  // Needs 100 + 4 + 8 = 112 px, but the trigger ends at 350 and leaves 50 on the right against 300
  // on the left.
  auto l = layout_with({{300, 0}, {50, 10}}, {100, 10});
  EXPECT_EQ(resolve_floating_placement(right, l, {{0, 0}, {400, 600}}).side, FS::Left);
  // The boundary now starts at -200, so its right edge is still 400 and 50 px remain. Taking its
  // width of 600 as the right edge would find 250 px and wrongly keep Right.
  EXPECT_EQ(resolve_floating_placement(right, l, {{-200, 0}, {600, 600}}).side, FS::Left);
  // The trigger now ends at 150, which leaves 250 px for the 112 needed.
  l.trigger->origin.x = 100;
  EXPECT_EQ(resolve_floating_placement(right, l, {{0, 0}, {400, 600}}).side, FS::Right);
}

TEST(FloatingPlacementRule, ARecordWithoutMeasurementsKeepsTheRequest) {
  FloatingPlacement request{4, 6, FS::Bottom, FA::End};
  FloatingLayout no_content;
  // Touches the bottom of the boundary, so any content size at all would make Bottom flip; the
  // missing size is what keeps it.
  no_content.trigger = fw::Bounds{{0, 590}, {10, 10}};
  FloatingLayout no_trigger;
  // Content 500 px high, which needs 512 px with this gap, still has no trigger to measure room
  // from.
  no_trigger.content = fw::Size{100, 500};
  const fw::Bounds boundary{{0, 0}, {400, 600}};
  EXPECT_EQ(resolve_floating_placement(request, no_content, boundary), request);
  EXPECT_EQ(resolve_floating_placement(request, no_trigger, boundary), request);
}

TEST(FloatingPlacementRule, TheTriggerIsTakenThroughTheRecordedTransform) {
  // Recorded at (0, 200) under scale 2 and origin (0, 100): the trigger spans 500–520 on screen.
  FloatingLayout l = layout_with({{0, 200}, {10, 10}}, {50, 100});
  l.scale = 2;
  l.origin = {0, 100};
  EXPECT_EQ(trigger_in_window(l), (fw::Bounds{{0, 500}, {20, 20}}));
  FloatingPlacement request{0, 0, FS::Bottom, FA::Start};
  // Below the trigger 600 - 520 = 80 px remain for 100 + 8 = 108. Without the transform the
  // trigger would end at 210 and Bottom would have stayed.
  EXPECT_EQ(resolve_floating_placement(request, l, {{0, 0}, {400, 600}}).side, FS::Top);
}

// Left and Right align along the height, which reading direction does not affect, and Center is
// its own mirror image. The last check shows that left-to-right changes nothing.
TEST(FloatingPlacementRule, RightToLeftMirrorsOnlyTheVerticalSides) {
  auto rtl = fw::layout::Direction::Rtl;
  EXPECT_EQ(mirror_floating_alignment({0, 0, FS::Bottom, FA::Start}, rtl).align, FA::End);
  EXPECT_EQ(mirror_floating_alignment({0, 0, FS::Top, FA::End}, rtl).align, FA::Start);
  EXPECT_EQ(mirror_floating_alignment({0, 0, FS::Top, FA::Center}, rtl).align, FA::Center);
  EXPECT_EQ(mirror_floating_alignment({0, 0, FS::Left, FA::Start}, rtl).align, FA::Start);
  EXPECT_EQ(
      mirror_floating_alignment({0, 0, FS::Bottom, FA::Start}, fw::layout::Direction::Ltr).align,
      FA::Start);
}

TEST(FloatingBoundary, TheLargerInsetPerSideNeverBelowZeroNorANegativeSize) {
  Harness h({400, 300});
  // Each side takes the larger of its two insets: top 30, right 0, bottom 12, left 20. That leaves
  // 400 - 20 = 380 by 300 - 30 - 12 = 258.
  h.window().set_content_insets({10, -5, 0, 20}, {30, 0, 12, 4});
  EXPECT_EQ(floating_boundary(h.window()), (fw::Bounds{{20, 30}, {380, 258}}));
  // The insets add up to 600 across and 400 down, more than the 400 × 300 window, so the size
  // stops at zero.
  h.window().set_content_insets({200, 300, 200, 300}, {});
  const fw::Bounds squeezed = floating_boundary(h.window());
  EXPECT_EQ(squeezed.size, (fw::Size{0, 0}));
}

// A trigger at `trigger` (in a box "wrap"), with content "content" of `content` size beside it.
struct PopoverFixture {
  Harness h;
  fw::Bounds trigger{{150, 100}, {40, 20}};
  // The box around the trigger. Making it wider than the trigger tells the measured anchor from
  // the percentage one.
  fw::Size wrapper{40, 20};
  fw::Size content{60, 30};
  FloatingPlacement request{0, 0, FS::Bottom, FA::Start};
  bool open = true;
  // When false, the trigger's size is withheld from the layer, which forces the percentage anchor
  // even though a record exists.
  bool measured_anchor = true;
  bool arrow = false;
  // The placement used by the latest open render, so that a test can see a flip directly.
  std::optional<FloatingPlacement> resolved;
  int renders = 0;

  // The draw callback holds `this`, so a fixture must stay where it was constructed.
  explicit PopoverFixture(fw::Size window = {400, 300}) : h(window) {
    h.set([this](fw::Window& w, fw::App& a) -> fw::AnyElement { return draw(w, a); });
  }

  fw::AnyElement draw(fw::Window& w, fw::App& a) {
    ++renders;
    fw::Div root = full_root();
    root.child(
        abs_box("below", 0, 0, 400, 300)
            .on_click([this](const fw::ClickEvent&, fw::Window&, fw::App&) { ++page_clicks; }));
    auto layout = use_floating_layout("pop", w, a);
    fw::Div wrap =
        abs_box("wrap", trigger.origin.x, trigger.origin.y, wrapper.width, wrapper.height)
            .on_children_bounds(record_trigger_bounds(layout, open));
    // The trigger has to be the first child of the wrapper, ahead of the floating layer, because
    // only the first child is recorded.
    wrap.child(
        fw::div().id("trigger").w(fw::px(trigger.size.width)).h(fw::px(trigger.size.height)));
    if (open) {
      const FloatingLayout& l = layout.read(a);
      // Start and End are mirrored before the side is resolved. A flip stays on the same axis, so
      // the result can go straight to both the arrow and the layer.
      resolved = resolve_floating_placement(
          mirror_floating_alignment(request, w.layout_direction()), l, floating_boundary(w));
      fw::Div body =
          fw::div()
              .id("content")
              .relative()
              .w(fw::px(content.width))
              .h(fw::px(content.height))
              .on_click([this](const fw::ClickEvent&, fw::Window&, fw::App&) { ++content_clicks; });
      // The arrow is built from the resolved placement and not from the request, so that it
      // changes edge along with the content.
      if (auto a_el =
              render_floating_arrow(arrow, *resolved, theme::current_resolved_theme(a), l)) {
        body.child(std::move(*a_el));
      }
      std::optional<fw::Size> trigger_size;
      // Gives the size as recorded by an earlier prepaint; the first render has none and uses
      // percentages.
      if (measured_anchor && l.trigger) trigger_size = l.trigger->size;
      wrap.child(render_trigger_anchored_layer(*resolved, kLayerPopover, std::move(body), layout,
                                               trigger_size));
    }
    root.child(std::move(wrap));
    // Drawn after the popover in the tree, yet below it.
    root.child(abs_box("later", 0, 140, 400, 60).bg(fw::Hsla{0, 0, 0, 1}));
    return root;
  }
  fw::Bounds content_bounds() { return *h.win->find("content"); }
  int page_clicks = 0, content_clicks = 0;
};

// Above the trigger are 100 px and the content needs 30 + 4 + 8 = 42, so no flip disturbs the
// numbers. End moves left by the offset of 6, Start and Center move right.
TEST(FloatingLayers, AlignOffsetsOnTop) {
  struct Case {
    FA align;
    float expect_left, expect_right;  // of the content, or NaN when not checked
  };
  // Trigger 150–190; content 60 wide.
  const Case cases[] = {
      {FA::End, 190 - 6 - 60, 190 - 6},
      {FA::Start, 150 + 6, 150 + 6 + 60},
      {FA::Center, 170 + 6 - 30, 170 + 6 + 30},
  };
  for (const auto& c : cases) {
    PopoverFixture f;
    f.request = {4, 6, FS::Top, c.align};
    f.h.refresh();
    f.h.refresh();
    auto b = f.content_bounds();
    EXPECT_FLOAT_EQ(b.origin.x, c.expect_left) << static_cast<int>(c.align);
    EXPECT_FLOAT_EQ(b.origin.x + b.size.width, c.expect_right);
    EXPECT_FLOAT_EQ(b.origin.y + b.size.height, 100 - 4);
  }
}

// Two separate safeguards are at work: a shift along the edge to stay inside the window, and a
// change of side when the room runs out.
TEST(FloatingLayers, ContentStaysEightPixelsInsideTheWindowAndFlips) {
  PopoverFixture f;
  f.trigger.origin = {370, 100};
  f.wrapper = f.trigger.size;
  f.h.refresh();
  // Aligned to the trigger's start, the content would span 370 to 430; it is pushed back so that
  // it ends at 392.
  EXPECT_FLOAT_EQ(f.content_bounds().origin.x + 60, 400 - 8);
  // At the bottom edge the content goes above once it has been measured.
  f.trigger.origin = {100, 270};
  f.h.refresh();
  // The trigger ends at 290 and leaves 10 px for the 30 + 8 = 38 needed. The second refresh
  // resolves the side with the bounds that the first one recorded.
  f.h.refresh();
  EXPECT_EQ(f.resolved->side, FS::Top);
  EXPECT_FLOAT_EQ(f.content_bounds().origin.y + 30, 270);
}

TEST(FloatingLayers, TheAnchorIsAFractionOfTheWrapperUntilTheTriggerIsMeasured) {
  PopoverFixture f;
  f.request = {0, 0, FS::Bottom, FA::End};
  f.wrapper = {100, 20};  // wider than the 40 px trigger
  f.measured_anchor = false;
  f.h.refresh();
  // 100% of the 100 px wrapper puts the content's right edge at 250, and not at the trigger's edge
  // at 190.
  EXPECT_FLOAT_EQ(f.content_bounds().origin.x + 60, 150 + 100);
  f.measured_anchor = true;
  f.h.refresh();
  EXPECT_FLOAT_EQ(f.content_bounds().origin.x + 60, 150 + 40);
}

TEST(FloatingLayers, ContentIsDrawnAboveLaterSiblingsAndTakesTheirClicks) {
  PopoverFixture f;
  f.h.refresh();
  const fw::Bounds b = f.content_bounds();  // 150–210 × 120–150, over "later" (140–200)
  // Guards the premise: without an overlap with "later" the click below would prove nothing about
  // layer order.
  ASSERT_GT(b.origin.y + b.size.height, 140);
  f.h.win->click({160, 145});
  EXPECT_EQ(f.content_clicks, 1);
  EXPECT_EQ(f.page_clicks, 0);
  // Outside the content but inside "later", which has no click handler, so the press reaches the
  // page box. It shows that the first click was stopped by the content itself.
  f.h.win->click({300, 145});
  EXPECT_EQ(f.page_clicks, 1);
}

TEST(FloatingArrow, SitsOppositeTheTriggerCentreNeverNearTheCorner) {
  FloatingLayout l;
  FloatingPlacement start{0, 0, FS::Bottom, FA::Start};
  EXPECT_EQ(floating_arrow_offset(start, l), 12.0f);  // not measured yet
  l.trigger = fw::Bounds{{0, 0}, {40, 20}};
  // 40 / 2 - 5 = 15.
  EXPECT_EQ(floating_arrow_offset(start, l), 15.0f);
  l.trigger = fw::Bounds{{0, 0}, {10, 20}};
  // 10 / 2 - 5 = 0, which is raised to the minimum of 4.
  EXPECT_EQ(floating_arrow_offset(start, l), 4.0f);
  l.trigger = fw::Bounds{{0, 0}, {10, 60}};
  // 60 / 2 - 5 - 3 = 22; the trigger's width of 10 would have ended at the minimum.
  EXPECT_EQ(floating_arrow_offset({0, 3, FS::Left, FA::End}, l), 22.0f);  // the height counts
  EXPECT_FALSE(floating_arrow_offset({0, 0, FS::Top, FA::Center}, l));

  // Drawn: 4 px outside the content's top edge, 15 px from its left edge; centred for Center.
  PopoverFixture f;
  f.arrow = true;
  f.h.refresh();
  f.h.refresh();
  fw::Bounds content = f.content_bounds();
  fw::Bounds arrow = *f.h.win->find("arrow");
  EXPECT_EQ(arrow.size, (fw::Size{10, 5}));
  EXPECT_FLOAT_EQ(arrow.origin.x - content.origin.x, 15);
  EXPECT_FLOAT_EQ(arrow.origin.y - content.origin.y, -4);
  // One refresh is enough here, since neither the trigger nor the content changes size.
  f.request.align = FA::Center;
  f.h.refresh();
  content = f.content_bounds();
  arrow = *f.h.win->find("arrow");
  EXPECT_FLOAT_EQ(arrow.origin.x + 5, content.origin.x + content.size.width / 2);
}

// The arrow is drawn as two paths, a fill and then a stroke. The order matters, as the stroke has
// to lie on top of the fill.
TEST(FloatingArrow, FilledWithTheSurfaceAndOnlyItsSlantedSidesStroked) {
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    PopoverFixture f;
    const theme::ResolvedTheme th = theme::resolve_theme(theme::default_theme(), dark);
    // Swapped before the refresh, because `draw` reads the current theme on each render.
    f.h.t.update([&](fw::App& a) { theme::swap_resolved_theme(a, th); });
    f.arrow = true;
    f.h.refresh();
    f.h.refresh();
    const fw::Bounds arrow = *f.h.win->find("arrow");
    std::vector<fw::PaintPath> paths;
    for (const auto& p : f.h.window().scene().primitives) {
      if (const auto* path = std::get_if<fw::PaintPath>(&p.kind)) paths.push_back(*path);
    }
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0].fill, fw::Fill{th.surface});
    EXPECT_FALSE(paths[0].path.stroke_width);
    EXPECT_EQ(paths[1].fill, fw::Fill{th.line});
    EXPECT_EQ(paths[1].path.stroke_width, 1.0f);
    // Bottom: apex up in the middle; the stroke runs base corner → apex → base corner, open.
    const fw::Point o = arrow.origin;
    EXPECT_EQ(paths[1].path.points,
              (std::vector<fw::Point>{{o.x, o.y + 5}, {o.x + 5, o.y}, {o.x + 10, o.y + 5}}));
    // A Close verb would also stroke the base and draw a line between the arrow and the content it
    // grows out of.
    EXPECT_EQ(
        std::count(paths[1].path.verbs.begin(), paths[1].path.verbs.end(), fw::Path::Verb::Close),
        0);
  }
}

TEST(FloatingLayout, TheFeedbackLoopSettlesAndFollowsTheTriggerOnlyWhileOpen) {
  // The popover in a view of its own, so that its renders can be counted apart from the page's.
  struct PopoverView {
    // Points at the fixture, which must therefore outlive the view's renders.
    PopoverFixture* f;
    fw::AnyElement render(fw::Window& w, fw::Context<PopoverView>& cx) {
      return f->draw(w, cx.app());
    }
  };
  PopoverFixture f;
  float page_offset = 0;
  auto view = f.h.t.app().new_entity<PopoverView>(PopoverView{&f});
  f.h.set([&](fw::Window&, fw::App&) -> fw::AnyElement {
    fw::Div root = full_root();
    root.pt(fw::px(page_offset));
    // The cached view is not rendered again merely because the page draws, so `renders` counts
    // only what the record or a move asks for.
    root.child(fw::AnyView(view).cached(fw::StyleRefinement{}));
    return root;
  });
  ASSERT_TRUE(vorl::testing::frames_until_quiescent(*f.h.win));
  const int steady = f.renders;
  for (int i = 0; i < 10; ++i) f.h.win->draw();
  // Ten more draws prepaint the same bounds and size, so the recorders find no change and no
  // render follows.
  EXPECT_EQ(f.renders, steady);

  // Moved while open: a moved view renders again, then once more when its trigger record
  // changed, and the content follows.
  page_offset = 20;
  f.h.refresh();
  for (int i = 0; i < 3; ++i) f.h.win->draw();
  EXPECT_EQ(f.renders, steady + 2);
  // The trigger's top at 100, the page's shift of 20 and the trigger's height of 20 put the
  // content at 140.
  EXPECT_FLOAT_EQ(f.content_bounds().origin.y, 100 + 20 + 20);

  // Moved while closed: only the render of the moved view itself, none for the record.
  f.open = false;
  f.h.t.update([&](fw::App& a) {
    // Forces a render with `open` false. The callback installed earlier still holds `open` as true
    // and would go on notifying.
    view.update(a, [](PopoverView&, fw::Context<PopoverView>& cx) { cx.notify(); });
  });
  f.h.win->draw();
  const int closed = f.renders;
  page_offset = 50;
  f.h.refresh();
  for (int i = 0; i < 5; ++i) f.h.win->draw();
  // The trigger's new bounds are recorded without a notification; a second render here would mean
  // that closed popovers cost work whenever the page moves.
  EXPECT_EQ(f.renders, closed + 1);
}

TEST(FloatingContentMotion, ClosesTowardsTheTriggerAndFollowsABackGesture) {
  Harness h;
  OverlayPresence presence;
  FS side = FS::Bottom;
  h.set([&](fw::Window&, fw::App&) -> fw::AnyElement {
    return full_root().child(
        abs_box("holder", 100, 100, 80, 40)
            .child(animate_floating_content(presence, abs_box("menu", 0, 0, 80, 40), "menu-motion",
                                            side)));
  });
  presence.open = false;
  presence.mounted = true;
  presence.duration = 100ms;
  h.refresh();
  // Twice the presence's duration, so the exit has come to rest before the values are read.
  h.advance(200ms);
  auto closed = *h.layer_of("menu-motion");
  EXPECT_NEAR(closed.scale, 0.95f, 1e-4);
  EXPECT_NEAR(closed.opacity, 0.0f, 1e-4);

  presence.open = true;
  // The gesture shrinks the menu as far as closing does but leaves it opaque. No time is advanced
  // before the check, so a running transition would show up as a wrong scale.
  presence.back_progress = 0.5f;
  h.refresh();
  auto back = *h.layer_of("menu-motion");  // at once, without a transition
  EXPECT_NEAR(back.scale, 0.95f, 1e-4);
  EXPECT_NEAR(back.opacity, 1.0f, 1e-4);
}

// The point facing the trigger must not move. At 0.95 the 80 × 40 menu becomes 76 × 38: for Left
// the fixed point is (180, 120), so the corner goes to (180 - 76, 120 - 19) = (104, 101).
TEST(FloatingContentMotion, ScalesAboutTheMiddleOfTheEdgeFacingTheTrigger) {
  // A colour used for nothing else in this scene, by which the menu's quad is found among the
  // primitives.
  const fw::Hsla kMenu{0.3f, 1, 0.5f, 1};
  struct Case {
    FS side;
    fw::Point top_left;  // of the 80 × 40 menu at (100, 100), drawn at scale 0.95
  } cases[] = {
      {FS::Left, {104, 101}},    // the right edge's middle stays
      {FS::Right, {100, 101}},   // the left edge's middle
      {FS::Top, {102, 102}},     // the bottom edge's middle
      {FS::Bottom, {102, 100}},  // the top edge's middle
  };
  for (const auto& c : cases) {
    Harness h;
    OverlayPresence presence;
    presence.open = true;
    presence.mounted = true;
    presence.back_progress = 0.5f;  // scale 0.95 at once
    h.set([&](fw::Window&, fw::App&) -> fw::AnyElement {
      return full_root().child(
          abs_box("holder", 100, 100, 80, 40)
              .child(animate_floating_content(presence, abs_box("menu", 0, 0, 80, 40).bg(kMenu),
                                              "menu-motion", c.side)));
    });
    std::optional<fw::Point> drawn;
    for (const auto& p : h.window().scene().primitives) {
      const auto* quad = std::get_if<fw::PaintQuad>(&p.kind);
      if (!quad || !quad->background) continue;
      const auto* solid = std::get_if<fw::Hsla>(&*quad->background);
      // The quad's bounds are stored untransformed, so its transform has to be applied to get the
      // corner as drawn.
      if (solid && *solid == kMenu) drawn = fw::apply(p.transform, quad->bounds.origin);
    }
    // Stops here if no quad was found, since the checks below read through the optional.
    ASSERT_TRUE(drawn) << static_cast<int>(c.side);
    EXPECT_NEAR(drawn->x, c.top_left.x, 0.01) << static_cast<int>(c.side);
    EXPECT_NEAR(drawn->y, c.top_left.y, 0.01) << static_cast<int>(c.side);
  }
}

}  // namespace
}  // namespace vorl::components
