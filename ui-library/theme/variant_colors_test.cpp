#include "ui-library/theme/variant_colors.h"

#include <gtest/gtest.h>

namespace vorl::theme {
namespace {

constexpr ColorVariant kVariants[] = {ColorVariant::Solid,  ColorVariant::Outline,
                                      ColorVariant::Soft,   ColorVariant::Subtle,
                                      ColorVariant::Ghost,  ColorVariant::Link};

TEST(ColorNames, OnlyExactNamesAreColours) {
  EXPECT_EQ(parse_color_name("primary"), SemanticColor::Primary);
  EXPECT_EQ(parse_color_name("neutral"), SemanticColor::Neutral);
  EXPECT_EQ(parse_color_name("info"), SemanticColor::Info);
  for (const char* name : {"Primary", " primary", "primary ", "", "danger"}) {
    EXPECT_FALSE(parse_color_name(name)) << name;
  }
  EXPECT_EQ(parse_color_variant("subtle"), ColorVariant::Subtle);
  EXPECT_FALSE(parse_color_variant("Solid"));
}

TEST(VariantColors, RoleColoursByVariant) {
  ResolvedTheme t = resolve_theme(default_theme(), false);
  VariantColors solid = resolve_variant_colors(t, SemanticColor::Primary, ColorVariant::Solid);
  EXPECT_EQ(solid.background, t.primary);
  EXPECT_FLOAT_EQ(solid.hover_background.a, 0.75f);
  EXPECT_EQ(solid.foreground, t.text_inverse);
  EXPECT_FALSE(solid.ring);
  EXPECT_EQ(solid.focus_outline, fw::with_alpha(t.primary, 0.25f));

  VariantColors outline = resolve_variant_colors(t, SemanticColor::Error, ColorVariant::Outline);
  EXPECT_EQ(outline.ring, fw::with_alpha(t.error, 0.5f));
  EXPECT_EQ(outline.focus_ring, t.error);
  EXPECT_EQ(outline.background, fw::with_alpha(t.error, 0));  // transparent, hue kept
  EXPECT_EQ(outline.foreground, t.error);

  VariantColors link = resolve_variant_colors(t, SemanticColor::Info, ColorVariant::Link);
  EXPECT_FLOAT_EQ(link.hover_background.a, 0);
  EXPECT_EQ(link.hover_foreground, fw::with_alpha(t.info, 0.75f));
}

TEST(VariantColors, NeutralUsesTheSurfaceAndLineTokens) {
  ResolvedTheme t = resolve_theme(default_theme(), true);
  VariantColors outline = resolve_variant_colors(t, SemanticColor::Neutral, ColorVariant::Outline);
  EXPECT_EQ(outline.background, t.surface);
  EXPECT_EQ(outline.foreground, t.text_body);
  EXPECT_EQ(outline.ring, t.line_strong);
  EXPECT_EQ(outline.focus_ring, t.line_inverse);
  EXPECT_EQ(outline.hover_background, t.surface_raised);
  EXPECT_EQ(outline.focus_outline, fw::with_alpha(t.line_inverse, 0.25f));

  VariantColors link = resolve_variant_colors(t, SemanticColor::Neutral, ColorVariant::Link);
  EXPECT_FLOAT_EQ(link.background.a, 0);
  EXPECT_FLOAT_EQ(link.hover_background.a, 0);
  EXPECT_EQ(link.foreground, t.text_muted);
  EXPECT_EQ(link.hover_foreground, t.text_body);

  VariantColors soft = resolve_variant_colors(t, SemanticColor::Neutral, ColorVariant::Soft);
  EXPECT_EQ(soft.hover_background, fw::with_alpha(t.surface_emphasis, 0.75f));
}

TEST(VariantColors, RingsComeInPairsOnlyForOutlineAndSubtle) {
  ResolvedTheme t = resolve_theme(default_theme(), false);
  for (int c = 0; c <= 6; ++c) {
    for (ColorVariant v : kVariants) {
      VariantColors colors = resolve_variant_colors(t, static_cast<SemanticColor>(c), v);
      bool ringed = v == ColorVariant::Outline || v == ColorVariant::Subtle;
      EXPECT_EQ(colors.ring.has_value(), ringed) << c << " " << int(v);
      EXPECT_EQ(colors.focus_ring.has_value(), ringed) << c << " " << int(v);
    }
  }
}

TEST(VariantColors, ARoleColourBelowFullAlphaKeepsItsRatio) {
  ResolvedTheme t = resolve_theme(default_theme(), false);
  t.success = fw::with_alpha(t.success, 0.5f);
  VariantColors soft = resolve_variant_colors(t, SemanticColor::Success, ColorVariant::Soft);
  EXPECT_FLOAT_EQ(soft.background.a, 0.05f);
  EXPECT_FLOAT_EQ(soft.hover_background.a, 0.075f);
  EXPECT_FLOAT_EQ(soft.foreground.a, 0.5f);
}

}  // namespace
}  // namespace vorl::theme
