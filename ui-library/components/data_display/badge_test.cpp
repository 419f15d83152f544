/*
 * Renders badges in a test window and compares the primitives left in its scene with worked-out
 * sizes, radii and colours. A badge is found by the background it is painted in, so the expected
 * colour is resolved from the default theme first and then used as the search key. Heights follow
 * from the size index as one line height plus twice the vertical padding. Where provider defaults
 * matter, the element is wrapped in nested provider scopes before it is drawn.
 */
#include "ui-library/components/data_display/badge.h"

#include <gtest/gtest.h>

#include "ui-library/components/action/testing/button_window.h"
#include "ui-library/components/providers.h"
#include "ui-library/testing/frames.h"

namespace vorl::components {
namespace {

using testing::ActionWindow;

// Resolved once and kept for the whole run, so the returned reference stays valid. Its colours
// find a badge only while the window under test draws with this same theme.
const theme::ResolvedTheme& badge_theme() {
  static const theme::ResolvedTheme th = theme::resolve_theme(theme::default_theme(), false);
  return th;
}

// The badges' own quads (those painted in a badge background), in drawing order.
std::vector<fw::PaintQuad> badge_quads(const fw::Window& w, fw::Hsla background) {
  std::vector<fw::PaintQuad> out;
  for (const auto& p : w.scene().primitives) {
    const auto* q = std::get_if<fw::PaintQuad>(&p.kind);
    // The match is exact, so the expected colour must come from the same calculation as the
    // painted one. `std::get` throws on a fill that holds anything but a plain colour.
    if (q && q->background && std::get<fw::Hsla>(*q->background) == background) out.push_back(*q);
  }
  return out;
}

std::vector<fw::PaintText> texts(const fw::Window& w) {
  std::vector<fw::PaintText> out;
  for (const auto& p : w.scene().primitives) {
    if (const auto* t = std::get_if<fw::PaintText>(&p.kind)) out.push_back(*t);
  }
  return out;
}

// Wraps from the last entry to the first, so the first provider listed ends up outermost: for {A,
// B} the child goes into B, then B into A. An empty list gives the child back unwrapped.
fw::AnyElement under(std::vector<BadgeDefaults> providers, fw::AnyElement child) {
  for (auto it = providers.rbegin(); it != providers.rend(); ++it) {
    auto entry = std::make_shared<ProviderEntry>();
    entry->defaults.set(*it);
    child = with_provider_scope(std::move(entry), nullptr, std::move(child));
  }
  return child;
}

TEST(Badge, IconWithoutLabelIsSquare) {
  ActionWindow f([] { return fw::AnyElement(Badge{}.with_icon("i-lucide-star")); });
  const auto quads = badge_quads(f.window(), badge_theme().primary);
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_FLOAT_EQ(quads[0].bounds.size.width, quads[0].bounds.size.height);
  // The default size 2 has a 16 px line and 4 px of padding above and below, 24 px in all; the
  // width has to match it.
  EXPECT_FLOAT_EQ(quads[0].bounds.size.height, 16 + 2 * 4);
  EXPECT_TRUE(vorl::testing::frames_until_quiescent(*f.win));
}

TEST(Badge, SquareSetsTheSidePaddingToTheVerticalOneEvenWithALabel) {
  for (const bool square : {false, true}) {
    ActionWindow f([square] {
      // The chained setters return a reference to the temporary, which is moved into `b` before it
      // dies. `square` has no setter, so it is assigned on the named badge.
      Badge b = Badge{}.with_label("Q");
      b.square = square;
      return fw::AnyElement(std::move(b));
    });
    const auto quads = badge_quads(f.window(), badge_theme().primary);
    const auto t = texts(f.window());
    ASSERT_EQ(quads.size(), 1u);
    ASSERT_EQ(t.size(), 1u);
    // The distance from the box's left edge to the text is the side padding: 8 px normally, 4 px
    // when square. The streamed flag tells which pass of the loop failed.
    EXPECT_FLOAT_EQ(t[0].bounds.origin.x - quads[0].bounds.origin.x, square ? 4 : 8) << square;
  }
}

TEST(Badge, SizeZeroAndRings) {
  ActionWindow f([] {
    return fw::AnyElement(
        Badge{}.with_label("New").with_size(0).with_variant(theme::ColorVariant::Subtle));
  });
  const auto colors = theme::resolve_variant_colors(badge_theme(), theme::ColorRole::Primary,
                                                    theme::ColorVariant::Subtle);
  const auto quads = badge_quads(f.window(), colors.background);
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_FLOAT_EQ(quads[0].bounds.size.height, 12 + 2 * 2);
  EXPECT_FLOAT_EQ(quads[0].corner_radii.top_left, badge_theme().radius_px / 1.5f);
  const auto t = texts(f.window());
  ASSERT_EQ(t.size(), 1u);
  EXPECT_FLOAT_EQ(t[0].font_size, 8);
  EXPECT_FLOAT_EQ(t[0].line_height, 12);
  bool ring = false;
  // The ring is an inset shadow with a spread of 1 rather than a border, which is why the height
  // above stays at 12 + 2 * 2 = 16 with no border added.
  for (const auto& p : f.window().scene().primitives) {
    const auto* s = std::get_if<fw::PaintShadow>(&p.kind);
    if (s && s->shadow.inset && s->shadow.spread == 1 && s->shadow.color == *colors.ring)
      ring = true;
  }
  EXPECT_TRUE(ring);
}

TEST(Badge, ProviderDefaultsFieldByFieldInnermostFirstCallerWins) {
  // Outer: size 4 and neutral; inner: size 0 only. The caller set the colour.
  ActionWindow f([] {
    // The inner provider's Soft variant reaches both badges, while neutral, set by the outer one
    // alone, reaches just "b". `items_start` keeps the row from stretching the smaller badge to
    // the height of the taller, so both heights are their own.
    return under({BadgeDefaults{.size = 4, .color = theme::ColorRole::Neutral},
                  BadgeDefaults{.variant = theme::ColorVariant::Soft, .size = 0}},
                 fw::AnyElement(fw::div()
                                    .flex()
                                    .items_start()
                                    .gap(fw::px(8))
                                    .child(fw::AnyElement(Badge{}.with_label("a").with_color(
                                        theme::ColorRole::Success)))
                                    .child(fw::AnyElement(Badge{}.with_label("b").with_size(3)))));
  });
  const auto success = theme::resolve_variant_colors(badge_theme(), theme::ColorRole::Success,
                                                     theme::ColorVariant::Soft);
  const auto neutral = theme::resolve_variant_colors(badge_theme(), theme::ColorRole::Neutral,
                                                     theme::ColorVariant::Soft);
  // Success from the caller with Soft from the inner provider: finding exactly one such quad
  // proves both fields at once.
  const auto a = badge_quads(f.window(), success.background);
  ASSERT_EQ(a.size(), 1u);
  EXPECT_FLOAT_EQ(a[0].bounds.size.height, 16);  // size 0 from the inner provider
  // Neutral comes from the outer provider, because the inner one leaves the colour unset.
  const auto b = badge_quads(f.window(), neutral.background);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_FLOAT_EQ(b[0].bounds.size.height, 28);  // the caller's size 3
}

TEST(Badge, IconWinsTheLeadingSideOverAnAvatar) {
  ActionWindow f([] {
    Avatar a;
    a.text = "ZQ";
    return fw::AnyElement(Badge{}.with_label("x").with_icon("i-lucide-star").with_avatar(a));
  });
  // "ZQ" occurs nowhere but in the avatar, so painting it would mean the avatar was drawn beside
  // or instead of the icon.
  for (const auto& t : texts(f.window())) EXPECT_NE(t.text, "ZQ");
}

TEST(Badge, GroupKeepsOnlyOuterCornersRounded) {
  ActionWindow f([] {
    fw::Div row = fw::div().flex().items_start();
    // Quads are collected in drawing order, so the expectations below can index them as first,
    // middle and last.
    for (auto p : {GroupPosition::First, GroupPosition::Middle, GroupPosition::Last}) {
      row.child(
          fw::AnyElement(Badge{}.with_label("g").with_group(GroupOrientation::Horizontal, p)));
    }
    return fw::AnyElement(std::move(row));
  });
  const float r = badge_theme().radius_px;
  const auto quads = badge_quads(f.window(), badge_theme().primary);
  ASSERT_EQ(quads.size(), 3u);
  // The first and fourth values are the left corners and the two between them the right ones, so
  // the first badge stays round on its left side and the last on its right.
  EXPECT_EQ(quads[0].corner_radii, (fw::Corners<float>{r, 0, 0, r}));
  EXPECT_EQ(quads[1].corner_radii, (fw::Corners<float>{0, 0, 0, 0}));
  EXPECT_EQ(quads[2].corner_radii, (fw::Corners<float>{0, r, r, 0}));
}

TEST(Badge, LongLabelIsCutOnOneLine) {
  ActionWindow f([] {
    return fw::AnyElement(
        fw::div()
            .w(fw::px(60))
            .child(fw::AnyElement(
                Badge{}.with_label("A very long label that cannot fit").with_style([] {
                  fw::StyleRefinement s;
                  // Limits the badge itself as well as its 60 px parent, so the label has to give
                  // way inside the pill.
                  s.max_width = fw::px(60);
                  return s;
                }()))));
  });
  const auto quads = badge_quads(f.window(), badge_theme().primary);
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_FLOAT_EQ(quads[0].bounds.size.height, 16 + 2 * 4);  // one line
  const auto t = texts(f.window());
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].style.truncation, std::optional<std::string>("…"));
  // The 60 px limit less 8 px of padding on both sides leaves 44 px for the shortened text.
  EXPECT_LE(t[0].bounds.size.width, 60 - 16);
}

}  // namespace
}  // namespace vorl::components
