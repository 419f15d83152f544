/*
 * Checks avatars on two levels. The first tests call the pure helpers for initials, measures and
 * colours with tables of values. The rest draw an avatar in a test window and inspect the painted
 * primitives, the element ids and the accessibility tree. Pictures load asynchronously, so those
 * tests let pending work run and draw again before they look at the scene.
 */
#include "ui-library/components/data_display/avatar.h"

#include <gtest/gtest.h>

#include <map>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/window/testing/test_window.h"
#include "ui-library/components/image_loader.h"
#include "ui-library/components/providers.h"
#include "ui-library/testing/cover.h"
#include "ui-library/testing/frames.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

TEST(Avatar, InitialsFromTextOrAlt) {
  using O = std::optional<std::string>;
  // Rows hold text, alt and the expected result. The accented and Japanese rows need 2 and 3 bytes
  // per character, so cutting after one byte would fail them; the row with an empty text shows
  // that it counts as not given.
  const std::tuple<O, O, std::string> cases[] = {
      {{}, "Ada Lovelace", "AL"},
      {{}, "  jean  paul  sartre", "jp"},
      {{}, "Plato", "P"},
      {{}, "  Ada  ", "A"},
      {{}, "émile zola", "éz"},
      {{}, "日本 語", "日語"},
      {"VIP", "Ada Lovelace", "VIP"},
      {"", "Ada Lovelace", "AL"},
      {{}, {}, ""},
      {{}, "a\tb", "a"},  // only spaces split
  };
  for (const auto& [text, alt, shown] : cases) {
    EXPECT_EQ(avatar_initials(text, alt), shown) << alt.value_or("-");
  }
}

TEST(Avatar, SizesAndLineHeights) {
  // Columns are index, scale, box, text size and line height. The line height follows no fixed
  // ratio: 16 goes with 24, 18 with 28, and 20 with 28 as well.
  const std::tuple<std::uint8_t, float, float, float, float> cases[] = {
      {0, 1, 16, 8, 12},  {1, 1, 20, 10, 15}, {4, 1, 32, 16, 24},
      {5, 1, 36, 18, 28}, {6, 1, 40, 20, 28}, {7, 1, 44, 22, 33},
      {8, 1, 48, 24, 32}, {4, 2, 64, 32, 48}, {8, 2.5f, 120, 60, 60},
  };
  for (auto [index, scale, box, text, line] : cases) {
    const AvatarMetrics m = avatar_metrics(index, scale);
    EXPECT_FLOAT_EQ(m.box, box) << int(index) << " " << scale;
    EXPECT_FLOAT_EQ(m.text_size, text) << int(index) << " " << scale;
    EXPECT_FLOAT_EQ(m.line_height, line) << int(index) << " " << scale;
  }
}

TEST(Avatar, ColourRoles) {
  fw::TestApp t;
  t.update([](fw::App& app) {
    const theme::ResolvedTheme& th = theme::current_resolved_theme(app);
    const AvatarColors none = avatar_colors(std::nullopt, app);
    EXPECT_EQ(none.text, th.text_muted);
    EXPECT_EQ(none.background, th.surface_raised);
    const AvatarColors neutral = avatar_colors(2, app);
    EXPECT_EQ(neutral.text, none.text);
    EXPECT_EQ(neutral.background, none.background);
    const AvatarColors warning = avatar_colors(4, app);
    EXPECT_EQ(warning.text, th.warning);
    // Computed with the same multiplication as the code under test, so the floats can be compared
    // exactly.
    fw::Hsla faint = th.warning;
    faint.a *= 0.1f;
    EXPECT_EQ(warning.background, faint);
    EXPECT_EQ(avatar_colors(3, app).text, th.success);
    // 9 is above the last accepted index, 6, so the neutral colours come back.
    EXPECT_EQ(avatar_colors(9, app).text, th.text_muted);
  });
}

class AvatarDrawn : public ::testing::Test {
 protected:
  AvatarDrawn() {
    // Runs before each test body, so the test picture is in place when a window first draws.
    t.update([](fw::App& app) { vorl::testing::register_test_cover(app); });
  }

  // What the current scene holds. An empty field means that nothing of that kind was painted,
  // which lets the tests tell a picture from the fallback.
  struct Drawn {
    std::optional<fw::PaintQuad> box;
    std::optional<fw::PaintText> text;
    std::optional<fw::PaintImage> image;
  };
  Drawn drawn(fw::testing::TestWindow& w) {
    Drawn d;
    for (const auto& p : w.window().scene().primitives) {
      // The first quad is kept, since the avatar's box paints before its content; for text and
      // images the last one wins.
      if (const auto* q = std::get_if<fw::PaintQuad>(&p.kind); q && !d.box) d.box = *q;
      if (const auto* x = std::get_if<fw::PaintText>(&p.kind)) d.text = *x;
      if (const auto* i = std::get_if<fw::PaintImage>(&p.kind)) d.image = *i;
    }
    return d;
  }

  fw::TestApp t;
};

// Aligns items to the start, so the flex parent doesn't stretch the avatar to the window's height
// and its own size can be checked.
fw::AnyElement alone(fw::AnyElement e) {
  return fw::AnyElement(fw::div().flex().items_start().child(std::move(e)));
}

TEST_F(AvatarDrawn, InitialsInACircleWithIdAndAccessibleImage) {
  fw::testing::TestWindow w(
      t, {100, 100}, [](fw::Window&, fw::App&) { return alone(Avatar{.alt = "Ada Lovelace"}); });
  EXPECT_TRUE(vorl::testing::frames_until_quiescent(w));
  const theme::ResolvedTheme th = theme::resolve_theme(theme::default_theme(), false);
  Drawn d = drawn(w);
  ASSERT_TRUE(d.box && d.text);
  EXPECT_EQ(d.box->bounds.size, (fw::Size{32, 32}));
  EXPECT_FLOAT_EQ(d.box->corner_radii.top_left, 9999);
  EXPECT_EQ(d.box->background, fw::Fill(th.surface_raised));
  EXPECT_EQ(d.text->text, "AL");
  EXPECT_FLOAT_EQ(d.text->font_size, 16);
  EXPECT_FLOAT_EQ(d.text->line_height, 24);
  EXPECT_EQ(d.text->style.color, th.text_muted);
  // The source is absent, so the id ends in a bare dash.
  EXPECT_TRUE(w.find("avatar-Ada Lovelace-"));
  const auto* node = fw::accessibility::find_node(w.window().accessibility_tree(),
                                                  fw::GlobalElementId{{"avatar-Ada Lovelace-"}});
  ASSERT_TRUE(node);
  EXPECT_EQ(node->role, fw::accessibility::Role::Image);
  EXPECT_EQ(node->name, "Ada Lovelace");
}

TEST_F(AvatarDrawn, NoAltKeepsTheLineHeightWithANoBreakSpace) {
  fw::testing::TestWindow w(t, {100, 100}, [](fw::Window&, fw::App&) { return alone(Avatar{}); });
  Drawn d = drawn(w);
  ASSERT_TRUE(d.text);
  // With no text, alt or icon the initials are empty, and the fallback swaps in U+00A0.
  EXPECT_EQ(d.text->text, "\u00A0");
  EXPECT_TRUE(w.find("avatar--"));
}

TEST_F(AvatarDrawn, PictureLoadsThenCoversTheStylesCorners) {
  fw::StyleRefinement square;
  // Sets all four corners, so none keeps the default of 9999.
  square.corner_radii = {4.0f, 4.0f, 4.0f, 4.0f};
  fw::testing::TestWindow w(t, {100, 100}, [&](fw::Window&, fw::App&) {
    return alone(Avatar{.style = square, .src = "cover.png", .alt = "Ada"});
  });
  // The window's first draw starts the load; this lets it finish, and the next draw paints the
  // result.
  t.run_until_parked();
  w.draw();
  EXPECT_TRUE(vorl::testing::frames_until_quiescent(w));
  Drawn d = drawn(w);
  ASSERT_TRUE(d.image && d.box);
  EXPECT_FLOAT_EQ(d.box->corner_radii.top_left, 4);
  // The image must carry the style's radii itself; rounding the box alone wouldn't meet this
  // check.
  EXPECT_FLOAT_EQ(d.image->corner_radii.top_left, 4);
  EXPECT_FLOAT_EQ(d.image->corner_radii.bottom_right, 4);
  EXPECT_EQ(d.image->fit, fw::ObjectFit::Cover);
  EXPECT_EQ(d.image->bounds.size, (fw::Size{32, 32}));
  // Initials would appear here if the load had failed.
  EXPECT_FALSE(d.text);
}

TEST_F(AvatarDrawn, MissingAssetShowsTheInitials) {
  fw::testing::TestWindow w(t, {100, 100}, [](fw::Window&, fw::App&) {
    return alone(Avatar{.src = "missing.png", .alt = "Ada Lovelace"});
  });
  // Lets the load fail first; until then the box is empty, with neither text nor image.
  t.run_until_parked();
  w.draw();
  Drawn d = drawn(w);
  ASSERT_TRUE(d.text);
  EXPECT_EQ(d.text->text, "AL");
  EXPECT_FALSE(d.image);
}

TEST_F(AvatarDrawn, ProviderDefaultsFieldByFieldInnermostFirst) {
  // Wraps the defaults in a provider entry; a field left as `nullopt` defers to the scope outside.
  auto entry = [](AvatarDefaults d) {
    auto e = std::make_shared<ProviderEntry>();
    e->defaults.set(d);
    return e;
  };
  fw::testing::TestWindow w(t, {200, 100}, [&](fw::Window&, fw::App&) {
    // The inner scope gives a size alone, while the outer one below gives both a colour and a
    // size.
    auto inner = with_provider_scope(entry({.color = std::nullopt, .size = 2}), nullptr,
                                     fw::AnyElement(fw::div()
                                                        .flex()
                                                        .items_start()
                                                        .child(Avatar{.alt = "a"})
                                                        .child(Avatar{.alt = "b", .size = 5})));
    return fw::AnyElement(
        with_provider_scope(entry({.color = 3, .size = 6}), nullptr, std::move(inner)));
  });
  const theme::ResolvedTheme th = theme::resolve_theme(theme::default_theme(), false);
  // The inner size 2 beats the outer 6: 16 + 4 * 2 = 24. The second avatar's own 5 beats both: 16
  // + 4 * 5 = 36.
  EXPECT_EQ(w.find("avatar-a-")->size, (fw::Size{24, 24}));
  EXPECT_EQ(w.find("avatar-b-")->size, (fw::Size{36, 36}));
  // Colour 3 comes from the outer scope, as the inner one leaves it open.
  fw::Hsla faint = th.success;
  faint.a *= 0.1f;
  EXPECT_EQ(w.style_of("avatar-a-")->background, fw::Fill(faint));
}

TEST_F(AvatarDrawn, SizedAvatarStepsItsFont) {
  fw::testing::TestWindow w(t, {100, 100}, [](fw::Window&, fw::App&) {
    return alone(avatar_element_for_size(Avatar{.alt = "Ada Lovelace"}, 20));
  });
  Drawn d = drawn(w);
  ASSERT_TRUE(d.box && d.text);
  EXPECT_EQ(d.box->bounds.size, (fw::Size{20, 20}));
  // 20 is below the step at 21 but not below the one at 17, so the text is 10 px.
  EXPECT_FLOAT_EQ(d.text->font_size, 10);
  EXPECT_EQ(d.text->style.font_weight, 500);
}

}  // namespace
}  // namespace vorl::components
