/*
 * Checks how a colour and a variant become concrete colours, by comparing each resolved field with
 * a token of the theme it was resolved from. The first tests pin name parsing and a few pairs that
 * are easy to read, then two rules: borders come in pairs, and alpha factors multiply. The last
 * test covers all pairs in light and dark from two tables, one shared by the six role colours and
 * one for neutral. A table cell holds a token and an alpha factor, so the expectations follow the
 * default theme when its colours change.
 */
#include "ui-library/theme/variant_colors.h"

#include <gtest/gtest.h>

#include <string>

namespace vorl::theme {
namespace {

// The order is a contract with the full table below, where the same index picks a variant here and
// its row there. A new variant needs an entry here, a row in both tables and a higher loop bound.
constexpr ColorVariant kVariants[] = {ColorVariant::Solid,  ColorVariant::Outline,
                                      ColorVariant::Soft,   ColorVariant::Subtle,
                                      ColorVariant::Ghost,  ColorVariant::Link};

TEST(ColorNames, OnlyExactNamesAreColours) {
  EXPECT_EQ(parse_color_name("primary"), SemanticColor::Primary);
  EXPECT_EQ(parse_color_name("neutral"), SemanticColor::Neutral);
  EXPECT_EQ(parse_color_name("info"), SemanticColor::Info);
  // Each string misses in its own way: a capital letter, a space before, a space after, nothing at
  // all, and a word that is not one of the seven names.
  for (const char* name : {"Primary", " primary", "primary ", "", "danger"}) {
    EXPECT_FALSE(parse_color_name(name)) << name;
  }
  EXPECT_EQ(parse_color_variant("subtle"), ColorVariant::Subtle);
  EXPECT_FALSE(parse_color_variant("Solid"));
}

// The plain alphas in this test, such as 0.75, hold because the default theme's role colours are
// opaque: 1 × 0.75 = 0.75.
TEST(VariantColors, RoleColoursByVariant) {
  ResolvedTheme t = resolve_theme(default_theme(), false);
  VariantColors solid = resolve_variant_colors(t, SemanticColor::Primary, ColorVariant::Solid);
  EXPECT_EQ(solid.background, t.primary);
  EXPECT_FLOAT_EQ(solid.hover_background.a, 0.75f);
  EXPECT_EQ(solid.text, t.text_inverse);
  EXPECT_FALSE(solid.border);
  // The ring is a quarter of the role colour's alpha whatever the variant, which is why the full
  // table has no column for it.
  EXPECT_EQ(solid.ring, fw::with_alpha(t.primary, 0.25f));

  VariantColors outline = resolve_variant_colors(t, SemanticColor::Error, ColorVariant::Outline);
  EXPECT_EQ(outline.border, fw::with_alpha(t.error, 0.5f));
  EXPECT_EQ(outline.focus_border, t.error);
  EXPECT_EQ(outline.background, fw::with_alpha(t.error, 0));  // transparent, hue kept
  EXPECT_EQ(outline.text, t.error);

  VariantColors link = resolve_variant_colors(t, SemanticColor::Info, ColorVariant::Link);
  EXPECT_FLOAT_EQ(link.hover_background.a, 0);
  // A link answers hovering through its text alone, which fades to three quarters while the
  // background stays at alpha 0.
  EXPECT_EQ(link.hover_text, fw::with_alpha(t.info, 0.75f));
}

// Neutral is drawn from surface, text and line tokens; line_inverse takes the part a role colour
// plays elsewhere, in the focused border and the ring.
TEST(VariantColors, NeutralUsesTheSurfaceAndLineTokens) {
  ResolvedTheme t = resolve_theme(default_theme(), true);
  VariantColors outline = resolve_variant_colors(t, SemanticColor::Neutral, ColorVariant::Outline);
  EXPECT_EQ(outline.background, t.surface);
  EXPECT_EQ(outline.text, t.text_body);
  EXPECT_EQ(outline.border, t.line_strong);
  EXPECT_EQ(outline.focus_border, t.line_inverse);
  EXPECT_EQ(outline.hover_background, t.surface_raised);
  EXPECT_EQ(outline.ring, fw::with_alpha(t.line_inverse, 0.25f));

  VariantColors link = resolve_variant_colors(t, SemanticColor::Neutral, ColorVariant::Link);
  // Only the alpha is checked here; which colour lies under the zero alpha is pinned by the full
  // table.
  EXPECT_FLOAT_EQ(link.background.a, 0);
  EXPECT_FLOAT_EQ(link.hover_background.a, 0);
  EXPECT_EQ(link.text, t.text_muted);
  EXPECT_EQ(link.hover_text, t.text_body);

  VariantColors soft = resolve_variant_colors(t, SemanticColor::Neutral, ColorVariant::Soft);
  EXPECT_EQ(soft.hover_background, fw::with_alpha(t.surface_emphasis, 0.75f));
}

TEST(VariantColors, BordersComeInPairsOnlyForOutlineAndSubtle) {
  ResolvedTheme t = resolve_theme(default_theme(), false);
  // Counts on the colours being numbered 0 to 6 without a gap; the full table names them one by
  // one instead.
  for (int c = 0; c <= 6; ++c) {
    for (ColorVariant v : kVariants) {
      VariantColors colors = resolve_variant_colors(t, static_cast<SemanticColor>(c), v);
      bool bordered = v == ColorVariant::Outline || v == ColorVariant::Subtle;
      EXPECT_EQ(colors.border.has_value(), bordered) << c << " " << int(v);
      EXPECT_EQ(colors.focus_border.has_value(), bordered) << c << " " << int(v);
    }
  }
}

// Factors scale the alpha a role colour already has; they do not replace it.
TEST(VariantColors, ARoleColourBelowFullAlphaKeepsItsRatio) {
  ResolvedTheme t = resolve_theme(default_theme(), false);
  t.success = fw::with_alpha(t.success, 0.5f);
  VariantColors soft = resolve_variant_colors(t, SemanticColor::Success, ColorVariant::Soft);
  // Traced from 0.5: the background is 0.5 × 0.1 = 0.05, hovered it is 0.5 × 0.15 = 0.075, and the
  // text has factor 1, so it stays at 0.5. Setting the alpha outright would give 0.1, 0.15 and 1.
  EXPECT_FLOAT_EQ(soft.background.a, 0.05f);
  EXPECT_FLOAT_EQ(soft.hover_background.a, 0.075f);
  EXPECT_FLOAT_EQ(soft.text.a, 0.5f);
}


// The whole table: every colour and variant, light and dark, field by field.
TEST(VariantColors, FullTableLightAndDark) {
  // Where an expected colour comes from. C is the role colour of the pair under test, and E is
  // surface_raised, used for neutral backgrounds that are fully transparent.
  enum Src : std::uint8_t { None, C, E, TextInverse, SurfaceInverse, Surface, SurfaceRaised,
                            SurfaceEmphasis, TextBody, TextMuted, LineStrong, LineInverse };
  // An empty cell means no colour is expected, {C} means the token unchanged, and {C, 0.1f} the
  // token at a tenth of its own alpha.
  struct Cell {
    Src src = None;
    float mul = 1;
  };
  // The tables fill these fields by position and all have the same type, so reordering them would
  // still compile and would compare the wrong colours.
  struct Row {
    Cell border, focus_border, background, text, hover_background, hover_text;
  };
  // From top to bottom: solid, outline, soft, subtle, ghost, link. Subtle is soft with a border,
  // and ghost is outline without one.
  const Row role_rows[] = {
      {{}, {}, {C}, {TextInverse}, {C, 0.75f}, {TextInverse}},
      {{C, 0.5f}, {C}, {C, 0}, {C}, {C, 0.1f}, {C}},
      {{}, {}, {C, 0.1f}, {C}, {C, 0.15f}, {C}},
      {{C, 0.25f}, {C}, {C, 0.1f}, {C}, {C, 0.15f}, {C}},
      {{}, {}, {C, 0}, {C}, {C, 0.1f}, {C}},
      {{}, {}, {C, 0}, {C}, {C, 0}, {C, 0.75f}},
  };
  // The same order of variants. Unlike a role's outline, neutral's is filled, with surface; and
  // link is the one row whose text changes token on hover, from muted to body.
  const Row neutral_rows[] = {
      {{}, {}, {SurfaceInverse}, {TextInverse}, {SurfaceInverse, 0.9f}, {TextInverse}},
      {{LineStrong}, {LineInverse}, {Surface}, {TextBody}, {SurfaceRaised}, {TextBody}},
      {{}, {}, {SurfaceRaised}, {TextBody}, {SurfaceEmphasis, 0.75f}, {TextBody}},
      {{LineStrong}, {LineInverse}, {SurfaceRaised}, {TextBody}, {SurfaceEmphasis, 0.75f},
       {TextBody}},
      {{}, {}, {E, 0}, {TextBody}, {SurfaceRaised}, {TextBody}},
      {{}, {}, {E, 0}, {TextMuted}, {E, 0}, {TextBody}},
  };
  const SemanticColor colors[] = {SemanticColor::Primary, SemanticColor::Secondary,
                                  SemanticColor::Neutral, SemanticColor::Success,
                                  SemanticColor::Warning, SemanticColor::Error,
                                  SemanticColor::Info};
  for (bool dark : {false, true}) {
    ResolvedTheme t = resolve_theme(default_theme(), dark);
    for (SemanticColor color : colors) {
      bool neutral = color == SemanticColor::Neutral;
      // No neutral row names C, so line_inverse is used here for the ring check alone.
      Hsla role = neutral ? t.line_inverse : role_color(t, color).value();
      // Turns a cell into the expected value. The result is optional even for fields that always
      // hold a colour; an empty cell in such a column would therefore fail the comparison, not
      // pass unnoticed.
      auto value = [&](Cell cell) -> std::optional<Hsla> {
        Hsla base;
        switch (cell.src) {
          case None: return std::nullopt;
          case C: base = role; break;
          case E: base = t.surface_raised; break;
          case TextInverse: base = t.text_inverse; break;
          case SurfaceInverse: base = t.surface_inverse; break;
          case Surface: base = t.surface; break;
          case SurfaceRaised: base = t.surface_raised; break;
          case SurfaceEmphasis: base = t.surface_emphasis; break;
          case TextBody: base = t.text_body; break;
          case TextMuted: base = t.text_muted; break;
          case LineStrong: base = t.line_strong; break;
          case LineInverse: base = t.line_inverse; break;
        }
        return fw::with_alpha(base, base.a * cell.mul);
      };
      for (std::size_t v = 0; v < 6; ++v) {
        const Row& row = neutral ? neutral_rows[v] : role_rows[v];
        VariantColors got = resolve_variant_colors(t, color, kVariants[v]);
        // Names the failing pair: "dark 2/4" is colour number 2 as ghost, in the dark theme.
        std::string where = std::string(dark ? "dark " : "light ") +
                            std::to_string(static_cast<int>(color)) + "/" + std::to_string(v);
        EXPECT_EQ(got.border, value(row.border)) << where;
        EXPECT_EQ(got.focus_border, value(row.focus_border)) << where;
        EXPECT_EQ(got.background, value(row.background)) << where;
        EXPECT_EQ(got.text, value(row.text)) << where;
        EXPECT_EQ(got.hover_background, value(row.hover_background)) << where;
        EXPECT_EQ(got.hover_text, value(row.hover_text)) << where;
        EXPECT_EQ(got.ring, value({C, 0.25f})) << where;
      }
    }
  }
}

}  // namespace
}  // namespace vorl::theme
