/*
 * Checks the scrollbar at three levels: its geometry as plain arithmetic, the quads and pixels it
 * paints, and its answers to pointer input. The geometry table fills scroll handles by hand and
 * needs no window. The other scrollbar tests build a fixture that owns an app, a view and a 300 ×
 * 300 window, send it pointer events, and read the result back from the scene or from the scroll
 * offset. The view gives one handle to both the scroll area and the bar, so a press on the bar
 * shows up as a changed offset. Offsets run from 0 down to minus the range as vertical content
 * scrolls.
 */
#include "ui-library/components/scrolling.h"

#include <gtest/gtest.h>

#include "framework/app/test_app.h"
#include "framework/platform/qt/scene_renderer.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "framework/window/testing/test_window.h"
#include "framework/window/view.h"
#include "ui-library/components/scroll_spring.h"

namespace vorl::components {
namespace {

using namespace std::chrono_literals;
using fw::testing::TestWindow;

// Writes straight into the handle's state what a layout would leave there. `max` is the distance
// that can be scrolled, not the content size: bounds 204 high with a `max` height of 10 stand for
// 214 px of content.
fw::ScrollHandle handle_with(fw::Bounds bounds, fw::Size max, fw::Point offset, bool rtl = false) {
  fw::ScrollHandle h;
  h.state().bounds = bounds;
  h.state().max_offset = max;
  h.state().offset = offset;
  h.state().rtl = rtl;
  return h;
}

// The track is the viewport less 2 px at each end, and the thumb takes viewport / (viewport +
// range) of it, at least 24 px but never more than the track. With 100,000 px of range the share
// would be 200 * 204 / 100204, about 0.4 px, so 24 applies; half way through the range the thumb
// then stands at half of the 176 px left free.
TEST(ScrollbarGeometry, Table) {
  struct Case {
    const char* name;
    fw::ScrollHandle handle;
    std::uint8_t axis;
    bool window_rtl;
    fw::Bounds track;
    // Both run along the track and count from its start, not from the window. In the right-to-left
    // horizontal case offset 0 is the right end, so 150 of 200 scrolled leaves the thumb a quarter
    // of the free length from the left.
    float thumb_offset, thumb_length;
  } cases[] = {
      {"slightly taller content",
       handle_with({{0, 0}, {100, 204}}, {0, 10}, {0, 0}),
       0,
       false,
       {{88, 2}, {10, 200}},
       0,
       200 * 204 / 214.0f},
      {"hundreds of times taller: 24 px",
       handle_with({{0, 0}, {100, 204}}, {0, 100000}, {0, -50000}),
       0,
       false,
       {{88, 2}, {10, 200}},
       (200 - 24) * 0.5f,
       24},
      {"track under 24 px",
       handle_with({{0, 0}, {100, 20}}, {0, 5000}, {0, 0}),
       0,
       false,
       {{88, 2}, {10, 16}},
       0,
       16},
      {"no range fills the track",
       handle_with({{0, 0}, {100, 204}}, {0, 0}, {0, 0}),
       0,
       false,
       {{88, 2}, {10, 200}},
       0,
       200},
      {"right-to-left window: bar at the left",
       handle_with({{0, 0}, {100, 204}}, {0, 200}, {0, -200}),
       0,
       true,
       {{2, 2}, {10, 200}},
       200 - 204 * 200 / 404.0f,
       204 * 200 / 404.0f},
      {"right-to-left horizontal handle",
       handle_with({{0, 0}, {204, 100}}, {200, 0}, {150, 0}, true),
       1,
       false,
       {{2, 88}, {200, 10}},
       (200 - 204 * 200 / 404.0f) * 0.25f,
       204 * 200 / 404.0f},
  };
  for (const auto& c : cases) {
    auto g = scrollbar_geometry(c.handle, c.axis, c.window_rtl, 10);
    EXPECT_EQ(g.track, c.track) << c.name;
    EXPECT_NEAR(g.thumb_offset, c.thumb_offset, 1e-3) << c.name;
    // A tolerance, because the expected fractions are rounded in another order than the computed
    // ones.
    EXPECT_NEAR(g.thumb_length, c.thumb_length, 1e-3) << c.name;
  }
}

fw::StyleRefinement full() {
  fw::StyleRefinement s;
  s.width = fw::layout::percent(100);
  s.height = fw::layout::percent(100);
  return s;
}

// A 200 × 204 area over 1,020 px of content with its vertical bar.
struct Area {
  std::optional<theme::ScrollbarVisibility> visibility;
  // Five viewports of 204 px: the range is 1020 - 204 = 816, and the thumb is 200 * 204 / 1020 =
  // 40 px long, at y 2 to 42 while the offset is 0. The pointer positions in the tests rely on
  // these numbers.
  float content_height = 1020;
  fw::ScrollHandle handle;
  fw::AnyElement render(fw::Window& w, fw::Context<Area>&) {
    fw::Div area;
    area.id("area");
    area.style().width = fw::layout::px(200);
    area.style().height = fw::layout::px(204);
    fw::Div body;
    body.style().height = fw::layout::px(content_height);
    // A body shrunk to the area's height would leave nothing to scroll.
    body.style().flex_shrink = 0;
    fw::Div scroller = make_scrollable(std::move(area).child(std::move(body)), 0, w, &handle);
    fw::Div root;
    root.style() = full();
    root.style().position = fw::layout::Position::Relative;
    return std::move(root)
        .child(std::move(scroller))
        .child(Scrollbar{handle, "bar", visibility, 0});
  }
};

// The member order matters: `view` is made from `t`, and `win`, declared last, is destroyed before
// the view and the app it draws. The window's callback holds `this`, so a fixture must stay where
// it was constructed.
struct Fixture {
  fw::TestApp t;
  fw::Entity<Area> view;
  std::optional<TestWindow> win;
  explicit Fixture(std::optional<theme::ScrollbarVisibility> v = std::nullopt,
                   float content_height = 1020)
      : view(t.app().new_entity<Area>(Area{v, content_height})) {
    win.emplace(t, fw::Size{300, 300}, [this](fw::Window&, fw::App&) -> fw::AnyElement {
      return fw::AnyView(view).cached(full());
    });
    win->draw();  // the bar reads the bounds of the last layout
    win->window().refresh();
    win->draw();
  }
  fw::ScrollHandle handle() { return view.read(t.app()).handle; }
  float offset() { return handle().offset().y; }
  // The painted quads of the bar: (bounds, colour), thumb last.
  std::vector<std::pair<fw::Bounds, fw::Hsla>> bar_quads() {
    std::vector<std::pair<fw::Bounds, fw::Hsla>> out;
    for (const auto& p : win->window().scene().primitives) {
      const auto* q = std::get_if<fw::PaintQuad>(&p.kind);
      if (!q || !q->background) continue;
      const auto* c = std::get_if<fw::Hsla>(&*q->background);
      // The area ends at x 200 and the bar starts at 188 when wide or 192 when thin, so 180 keeps
      // the bar and drops what starts further left.
      if (c && q->bounds.origin.x >= 180) out.emplace_back(q->bounds, *c);
    }
    return out;
  }
};

TEST(Scrollbar, ThinThumbWidensOverItsHitArea) {
  Fixture f(theme::ScrollbarVisibility::Always);
  const auto& th = theme::current_resolved_theme(f.t.app());
  auto thin = f.bar_quads();
  ASSERT_EQ(thin.size(), 1u);
  EXPECT_EQ(thin[0].first.size.width, 6);
  fw::Hsla muted = th.text_muted;
  muted.a *= 0.6f;
  EXPECT_EQ(thin[0].second, muted);
  // From inside the area, the step onto the bar is what widens it.
  f.win->move_to({100, 100});
  ASSERT_EQ(f.bar_quads().size(), 1u);
  f.win->move_to({193, 100});
  f.win->draw();
  auto wide = f.bar_quads();
  // The wide bar paints its track under the thumb; the thin one paints the thumb alone.
  ASSERT_EQ(wide.size(), 2u);
  fw::Hsla raised = th.surface_raised;
  raised.a *= 0.8f;
  EXPECT_EQ(wide[0].second, raised);
  EXPECT_EQ(wide[1].first.size.width, 10);
}

// The painted columns of row `y` right of x 180: how many hold anything, and the middle one.
std::pair<int, std::array<std::uint8_t, 4>> bar_pixels(const fw::Window& w, std::uint32_t y) {
  static std::shared_ptr<fw::TextSystem> text = fw::testing::bundled_text_system();
  fw::platform::SceneRenderer renderer(text);
  auto img = fw::platform::render_window(w, renderer);
  int count = 0;
  std::array<std::uint8_t, 4> middle{};
  std::vector<std::uint32_t> xs;
  for (std::uint32_t x = 180; x < img->width; ++x) {
    // The fourth byte of a pixel is its alpha. Counting works only while nothing else is painted
    // behind the bar: an opaque background would make each column count.
    if (img->pixels[(y * img->width + x) * 4 + 3] > 0) xs.push_back(x);
  }
  if (!xs.empty()) {
    // The middle column stays clear of blended edges: of columns 192 to 197 it is `xs[3]`, 195. An
    // empty row skips this and returns zeros.
    std::uint32_t x = xs[xs.size() / 2];
    for (int c = 0; c < 4; ++c) middle[c] = img->pixels[(y * img->width + x) * 4 + c];
    count = static_cast<int>(xs.size());
  }
  return {count, middle};
}

TEST(Scrollbar, PixelsThinThenWide) {
  Fixture f(theme::ScrollbarVisibility::Always);
  // Row 20 crosses the thumb, well away from its ends at y 2 and 42.
  auto thin = bar_pixels(f.win->window(), 20);
  EXPECT_EQ(thin.first, 6);
  const auto& th = theme::current_resolved_theme(f.t.app());
  EXPECT_NEAR(thin.second[3], th.text_muted.a * 0.6f * 255, 2);
  f.win->move_to({193, 100});
  f.win->draw();
  auto wide = bar_pixels(f.win->window(), 20);
  EXPECT_EQ(wide.first, 10);
}

TEST(Scrollbar, TrackPressPagesOneViewportAndStopsTheSpring) {
  Fixture f(theme::ScrollbarVisibility::Always);
  auto h = f.handle();
  f.t.update(
      [&](fw::App& a) { spring_scroll_by(f.win->window(), a, h, 0, 300, 24, std::nullopt); });
  f.win->press({193, 180});  // below the thumb, which sits near the top
  f.win->release({193, 180});
  EXPECT_FALSE(scroll_animations(f.t.app()).spring);
  // Taken after the first press, so the check below holds wherever the spring had brought the
  // offset.
  float at = f.offset();
  f.win->press({193, 190});
  EXPECT_EQ(f.offset(), at - 204);
  f.win->release({193, 190});
  // Time in which a leftover spring or an animated page would move the offset.
  f.win->advance_clock(500ms);
  EXPECT_EQ(f.offset(), at - 204);  // no animation
  for (int i = 0; i < 5; ++i) {
    f.win->press({193, 200});
    f.win->release({193, 200});
  }
  // At -816 the thumb spans y 162 to 202, so a press at 200 then lands on it instead of on the
  // track.
  EXPECT_EQ(f.offset(), -816);  // clamped at the end
}

TEST(Scrollbar, DraggingTheThumbClampsAndEndsOnAnyRelease) {
  Fixture f(theme::ScrollbarVisibility::Always);
  f.win->press({193, 10});
  f.win->move_to({193, 5000}, [] {
    fw::HeldButtons held;
    held.set(fw::MouseButton::Left, true);
    return held;
  }());
  EXPECT_EQ(f.offset(), -816);
  // No held buttons are passed here, and the drag still goes on.
  f.win->move_to({193, -5000});
  EXPECT_EQ(f.offset(), 0);
  f.win->release({-50, -50});  // outside the content
  // A drag that outlived the release would take the thumb down to this point and scroll.
  f.win->move_to({193, 150});
  EXPECT_EQ(f.offset(), 0);
}

TEST(Scrollbar, ContentThatFitsHasNoHitAreaAndAnAlwaysShownThumbFillsTheTrack) {
  Fixture f(theme::ScrollbarVisibility::Always, 150);
  auto thin = f.bar_quads();
  ASSERT_EQ(thin.size(), 1u);
  // The thin thumb shares its right edge, x 198, with the wide bar, so widening grows it to the
  // left only.
  EXPECT_EQ(thin[0].first, (fw::Bounds{{192, 2}, {6, 200}}));
  f.win->move_to({193, 100});
  f.win->draw();
  EXPECT_EQ(f.bar_quads(), thin);  // no hit area to widen it
  f.win->press({193, 100});
  f.win->release({193, 100});
  EXPECT_EQ(f.offset(), 0);
  Fixture hover(theme::ScrollbarVisibility::Hover, 150);
  hover.win->move_to({100, 100});
  hover.win->draw();
  EXPECT_TRUE(hover.bar_quads().empty());  // nothing hears the pointer come in
}

TEST(Scrollbar, HoverVisibilityFollowsThePointerUnlessDragging) {
  Fixture f(theme::ScrollbarVisibility::Hover);
  EXPECT_TRUE(f.bar_quads().empty());
  f.win->move_to({100, 100});
  EXPECT_EQ(f.bar_quads().size(), 1u);
  // Outside the 200 × 204 area but still inside the window.
  f.win->move_to({250, 250});
  EXPECT_TRUE(f.bar_quads().empty());
  f.win->move_to({193, 10});
  f.win->press({193, 10});
  f.win->move_to({250, 250});
  EXPECT_FALSE(f.bar_quads().empty());  // dragging keeps it
  f.win->release({250, 250});
  // The bar is checked only after another move, so the test does not say whether the release alone
  // hides it.
  f.win->move_to({251, 251});
  EXPECT_TRUE(f.bar_quads().empty());
}

TEST(ScrollableDeathTest, NeedsAnId) {
  // This style runs the test binary again for the child process instead of going on from a bare
  // fork, which matters once other threads may exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  fw::TestApp t;
  fw::Window w(t.app());
  EXPECT_DEATH((void)make_scrollable(fw::Div(), 0, w), "a scrollable element always has an id");
}

}  // namespace
}  // namespace vorl::components
