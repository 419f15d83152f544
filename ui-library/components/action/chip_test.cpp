/*
 * Renders chips in a test window and checks what was painted rather than the element tree. A
 * helper finds the chip in the scene by its very large corner radius, and the tests compare its
 * bounds and fill with the child's bounds and the default theme. They cover size, text, placement,
 * provider defaults and use through an avatar. Each window gets a function that builds a new Chip,
 * since rendering uses one up.
 */
#include "ui-library/components/action/chip.h"

#include <gtest/gtest.h>

#include "ui-library/components/action/testing/button_window.h"
#include "ui-library/components/data_display/avatar.h"
#include "ui-library/components/providers.h"
#include "ui-library/testing/frames.h"

namespace vorl::components {
namespace {

using testing::ActionWindow;

// Resolved once and shared. The colour checks hold only while the test window paints with this
// same default theme.
const theme::ResolvedTheme& chip_theme() {
  static const theme::ResolvedTheme th = theme::resolve_theme(theme::default_theme(), false);
  return th;
}

// The 40 by 30 px size is what the expected positions follow from, and the id lets a test find its
// bounds. It has no background, so it can't be mistaken for the chip.
fw::AnyElement chip_child() {
  return fw::AnyElement(fw::div().id("child").w(fw::px(40)).h(fw::px(30)));
}

// The painted chip: the smallest fully rounded quad (an avatar's circle is larger).
struct DrawnChip {
  fw::Bounds bounds;
  fw::Hsla fill;
};
std::optional<DrawnChip> drawn_chip(const fw::Window& w) {
  std::optional<DrawnChip> out;
  for (const auto& p : w.scene().primitives) {
    const auto* q = std::get_if<fw::PaintQuad>(&p.kind);
    // The chip asks for a radius of 9999, so a limit of 1000 passes over quads with ordinary
    // rounding.
    if (!q || !q->background || q->corner_radii.top_left < 1000) continue;
    // On equal heights the quad painted first is kept.
    if (out && out->bounds.size.height <= q->bounds.size.height) continue;
    out = DrawnChip{q->bounds, std::get<fw::Hsla>(*q->background)};
  }
  return out;
}

fw::Point center(const fw::Bounds& b) {
  return {b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
}

TEST(Chip, DotSitsCentredOnTheTopRightCornerWithARing) {
  ActionWindow f([] { return fw::AnyElement(Chip(chip_child())); });
  const fw::Bounds child = *f.win->find("child");
  const auto chip = drawn_chip(f.window());
  ASSERT_TRUE(chip);
  EXPECT_FLOAT_EQ(chip->bounds.size.width, 8);
  EXPECT_FLOAT_EQ(chip->bounds.size.height, 8);
  // The middle of the 8 px dot must fall on the corner itself, so half of it lies outside the
  // child on each axis.
  EXPECT_EQ(center(chip->bounds), (fw::Point{child.origin.x + child.size.width, child.origin.y}));
  EXPECT_EQ(chip->fill, chip_theme().primary);
  // The ring is painted as an outer shadow with a spread of 1 in the surface colour, so it is
  // looked for among the shadows, not the quads.
  bool ring = false;
  for (const auto& p : f.window().scene().primitives) {
    const auto* s = std::get_if<fw::PaintShadow>(&p.kind);
    if (s && s->shadow.spread == 1 && !s->shadow.inset && s->shadow.color == chip_theme().surface)
      ring = true;
  }
  EXPECT_TRUE(ring);
  EXPECT_TRUE(vorl::testing::frames_until_quiescent(*f.win));
}

TEST(Chip, TextMakesAPillWhoseWidthFollowsIt) {
  ActionWindow f([] {
    return fw::AnyElement(Chip(chip_child()).with_size(ChipSize::Sm).with_text(std::int64_t{12}));
  });
  const auto chip = drawn_chip(f.window());
  ASSERT_TRUE(chip);
  // Sm has the value 3, and 4 + 3 = 7 px is at once the height, the minimum width and the font
  // size.
  EXPECT_FLOAT_EQ(chip->bounds.size.height, 7);
  EXPECT_FLOAT_EQ(chip->bounds.size.width, 7);  // "12" is as wide as the line is high here
  const auto text = testing::text_colors(f.window());
  ASSERT_EQ(text.size(), 1u);
  EXPECT_EQ(text[0], chip_theme().text_inverse);
  for (const auto& p : f.window().scene().primitives) {
    if (const auto* t = std::get_if<fw::PaintText>(&p.kind)) {
      EXPECT_EQ(t->text, "12");
      EXPECT_FLOAT_EQ(t->font_size, 7);
      EXPECT_EQ(t->style.font_weight, 500);
    }
  }

  // A longer count widens the pill to its text.
  ActionWindow g([] {
    return fw::AnyElement(
        Chip(chip_child()).with_size(ChipSize::Sm).with_text(std::int64_t{12345}));
  });
  const auto wide = drawn_chip(g.window());
  ASSERT_TRUE(wide);
  for (const auto& p : g.window().scene().primitives) {
    if (const auto* t = std::get_if<fw::PaintText>(&p.kind)) {
      EXPECT_GT(t->bounds.size.width, 7);
      // Equal widths show that the pill has no side padding: beyond the minimum, the text alone
      // sets its width.
      EXPECT_FLOAT_EQ(wide->bounds.size.width, t->bounds.size.width);
    }
  }
}

TEST(Chip, PlacementByInsetStandaloneAndShow) {
  {
    ActionWindow f([] {
      return fw::AnyElement(
          Chip(chip_child()).with_position(ChipPosition::BottomLeft).with_inset(true));
    });
    const fw::Bounds child = *f.win->find("child");
    const auto chip = drawn_chip(f.window());
    ASSERT_TRUE(chip);
    // Inset puts the chip's own corner on the child's, so an 8 px chip covers the child's lowest 8
    // px, from 22 to 30.
    EXPECT_FLOAT_EQ(chip->bounds.origin.x, child.origin.x);
    EXPECT_FLOAT_EQ(chip->bounds.origin.y + chip->bounds.size.height,
                    child.origin.y + child.size.height);
  }
  {
    ActionWindow f([] { return fw::AnyElement(Chip(chip_child()).with_standalone(true)); });
    const fw::Bounds child = *f.win->find("child");
    const auto chip = drawn_chip(f.window());
    ASSERT_TRUE(chip);
    // In the flow the chip starts where the child ends, at 40 px, and is centred on its height: 11
    // to 19 of 30 px.
    EXPECT_FLOAT_EQ(chip->bounds.origin.x, child.origin.x + child.size.width);
    EXPECT_FLOAT_EQ(center(chip->bounds).y, center(child).y);
  }
  {
    ActionWindow f([] { return fw::AnyElement(Chip(chip_child()).with_show(false)); });
    // Hiding the chip must leave the child in place.
    EXPECT_TRUE(f.win->find("child"));
    EXPECT_FALSE(drawn_chip(f.window()));
  }
}

TEST(Chip, NeutralFillsWithTheInvertedBackground) {
  ActionWindow f(
      [] { return fw::AnyElement(Chip(chip_child()).with_color(theme::ColorRole::Neutral)); });
  EXPECT_EQ(drawn_chip(f.window())->fill, chip_theme().surface_inverse);
}

TEST(Chip, ProviderDefaultsFillOnlyUnsetColourAndSize) {
  // Wraps a chip in a provider whose defaults, Error and 12 px, differ from the chip's own Primary
  // and 8 px, so the result shows which source was used.
  auto under_defaults = [](Chip chip) {
    auto entry = std::make_shared<ProviderEntry>();
    entry->defaults.set(ChipDefaults{theme::ColorRole::Error, ChipSize::Xl3});
    return with_provider_scope(std::move(entry), nullptr, fw::AnyElement(std::move(chip)));
  };
  {
    ActionWindow f([&] { return under_defaults(Chip(chip_child())); });
    const auto chip = drawn_chip(f.window());
    EXPECT_EQ(chip->fill, chip_theme().error);
    EXPECT_FLOAT_EQ(chip->bounds.size.height, 12);
  }
  {
    ActionWindow f([&] {
      // Both fields are set by the caller, so neither default may apply; Xs3 has the value 0 and
      // gives 4 px.
      return under_defaults(
          Chip(chip_child()).with_color(theme::ColorRole::Info).with_size(ChipSize::Xs3));
    });
    const auto chip = drawn_chip(f.window());
    EXPECT_EQ(chip->fill, chip_theme().info);
    EXPECT_FLOAT_EQ(chip->bounds.size.height, 4);
  }
}

TEST(Chip, AvatarWithAChipIsItsChildAndSizesIt) {
  ActionWindow f([] {
    Avatar a;
    a.text = "AB";
    a.size = 6;  // 40 px box: a 10 px chip
    // Position 1 is BottomRight. Colour 3 has to come out as the theme's success colour, which the
    // provider's Error would replace if the avatar left the colour unset.
    a.chip = AvatarChip{.color = 3, .position = 1};
    // A provider default must not change what the avatar set.
    auto entry = std::make_shared<ProviderEntry>();
    entry->defaults.set(ChipDefaults{theme::ColorRole::Error, ChipSize::Xs3});
    return with_provider_scope(
        std::move(entry), nullptr,
        fw::AnyElement(fw::div().id("holder").child(fw::AnyElement(std::move(a)))));
  });
  const fw::Bounds holder = *f.win->find("holder");
  const auto chip = drawn_chip(f.window());
  ASSERT_TRUE(chip);
  // The provider's Xs3 would give 4 px here. The avatar's own circle is fully rounded too, but at
  // 40 px it loses to the smaller chip in the search.
  EXPECT_FLOAT_EQ(chip->bounds.size.height, 10);
  EXPECT_EQ(chip->fill, chip_theme().success);
  // Bottom-right corner of the 40 px avatar.
  EXPECT_EQ(center(chip->bounds), (fw::Point{holder.origin.x + 40, holder.origin.y + 40}));
}

}  // namespace
}  // namespace vorl::components
