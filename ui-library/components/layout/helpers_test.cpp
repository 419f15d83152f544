/*
 * Checks the layout helpers against fixed numbers, mostly through tables of cases whose name or
 * input is printed when a check fails. Most tests call a helper directly and compare what it
 * returns or writes into its arguments. The key cap test instead draws a test window and reads the
 * result from its layout bounds and painted scene. Times are built from a fixed `Instant`, so no
 * check waits on a clock. `ASSERT_` guards stand before code that would otherwise read a missing
 * value or element.
 */
#include "ui-library/components/layout/helpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <variant>

#include "framework/app/test_app.h"
#include "framework/window/testing/test_window.h"
#include "ui-library/components/motion/easing.h"
#include "ui-library/testing/alloc_count.h"

namespace vorl::components {
namespace {

// The halves show the rounding direction: 15 × 1.5 = 22.5 gives 23 and 47 × 1.5 = 70.5 gives 71,
// where rounding half to even would give 22 and 70. 14.4 is rounded to 14 before the lookup, so it
// takes 20 and not 1.5 × 14.4 ≈ 22. 47 and 48 sit on the two sides of the switch to the size
// itself.
TEST(LayoutHelpers, LineHeightOfATextSize) {
  struct Case {
    float size, line;
  } cases[] = {{12, 16}, {13, 20}, {14.4f, 20}, {15, 23}, {16, 24}, {20, 28},
               {36, 40}, {47, 71}, {48, 48},    {60, 60}, {11, 17}, {10, 15}};
  for (const auto& c : cases) EXPECT_EQ(line_height_for_text_size(c.size), c.line) << c.size;
  EXPECT_EQ(vorl::testing::allocations_during([] { line_height_for_text_size(13); }), 0u);
}

// The expected alphas differ from the inputs: a shown background of alpha 1 comes back at 254/255
// and a ring of alpha 1 at 1/1024, while the disabled background is expected unchanged. Comparing
// with the plain input colours would fail.
TEST(LayoutHelpers, ControlFrameRingDisabledLookAndKeptShadows) {
  const fw::Hsla bg{0, 0, 1, 1}, bg2{0, 0, 0.9f, 1}, off{0, 0, 0.8f, 1}, line{0, 0, 0.5f, 1};
  const fw::BoxShadow earlier{.offset = {0, 1}, .blur = 2, .spread = 0, .color = line};
  struct Case {
    const char* name;
    bool disabled;
    float ring_alpha;
    std::optional<fw::Hsla> background;
    std::optional<float> spread;  // of the one shadow; none: the earlier shadow stays
    std::optional<float> opacity;
  } cases[] = {
      {"focused", false, 1, fw::Hsla{0, 0, 1, 254.0f / 255}, 3, std::nullopt},
      {"disabled with a ring colour", true, 1, off, std::nullopt, 0.75f},
      {"no ring", false, 0, fw::Hsla{0, 0, 1, 254.0f / 255}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    ControlFrameColors colors{bg, bg2, off, line, line, fw::Hsla{0.6f, 1, 0.5f, c.ring_alpha}};
    ColorTransitions tr{"frame"};
    // The element starts with a shadow of its own, so the cases without a ring can show that it
    // survives. In the focused case the list still has one entry, so the ring takes its place and
    // is not added to it.
    fw::Div el = fw::div().shadow({earlier});
    el = style_control_frame(std::move(el), colors, tr, c.disabled, 6);
    const fw::StyleRefinement& s = el.style();
    ASSERT_TRUE(s.background.has_value()) << c.name;
    EXPECT_EQ(std::get<fw::Hsla>(*s.background), *c.background) << c.name;
    EXPECT_EQ(s.corner_radii.top_left, 6.0f) << c.name;
    EXPECT_EQ(s.border_widths.left, 1.0f) << c.name;
    ASSERT_TRUE(s.box_shadow.has_value()) << c.name;
    ASSERT_EQ(s.box_shadow->size(), 1u) << c.name;
    if (c.spread) {
      EXPECT_EQ(s.box_shadow->front().spread, *c.spread) << c.name;
      EXPECT_EQ(s.box_shadow->front().color.a, 1.0f / 1024) << c.name;
    } else {
      EXPECT_EQ(s.box_shadow->front(), earlier) << c.name;
    }
    EXPECT_EQ(s.opacity, c.opacity) << c.name;
  }
}

TEST(LayoutHelpers, SampledAnimatedValues) {
  // `from` is one longer than `to`: the sample takes its length from `to`, and the extra 10 is
  // dropped. Running from 0 to 1 makes the sampled value equal to the eased progress itself.
  const fw::Instant start{};
  AnimatedValues anim{{0, 10}, {1}, std::chrono::milliseconds(200), start};
  auto half = sample_animated_values(anim, start + std::chrono::milliseconds(100));
  ASSERT_EQ(half.values.size(), 1u);
  const float eased = motion::solve_cubic_bezier_easing(0, 0, 0.2f, 1, 0.5f);
  // Guards the next check: were the curve linear here, 100 of 200 ms would give 0.5 with or
  // without easing.
  EXPECT_NE(eased, 0.5f);
  EXPECT_FLOAT_EQ(half.values[0], eased);
  EXPECT_TRUE(half.running);

  struct Case {
    const char* name;
    AnimatedValues anim;
    fw::Instant now;
  } done[] = {
      {"no start", {{0}, {1, 2}, std::chrono::seconds(1), std::nullopt}, start},
      {"zero duration", {{0}, {1, 2}, fw::Duration::zero(), start}, start},
      {"past the end",
       {{0}, {1, 2}, std::chrono::seconds(1), start},
       start + std::chrono::seconds(2)},
  };
  // Each case counts as finished and yields `to` in full, including its second value, which has no
  // partner in `from`.
  for (const auto& c : done) {
    auto s = sample_animated_values(c.anim, c.now);
    EXPECT_EQ(s.values, (std::vector<float>{1, 2})) << c.name;
    EXPECT_FALSE(s.running) << c.name;
  }
  // A start in the future counts as no time elapsed.
  auto early = sample_animated_values(
      {{5}, {9}, std::chrono::seconds(1), start + std::chrono::seconds(1)}, start);
  // `now` lies one second before the start, so unclamped progress would be -1 and would push the
  // value away from 5.
  EXPECT_EQ(early.values, std::vector<float>{5});
}

// The label lookup depends on case: "shift" becomes ⇧, while "Shift" and "f5" pass through
// unchanged. The line heights agree with `line_height_for_text_size`: 10 → 15, 11 → 17, 12 → 16.
TEST(LayoutHelpers, KeyCapSizes) {
  // Names outside the label table keep their case.
  struct Case {
    std::uint8_t step;
    float height, text, line;
    const char *key, *label;
  } cases[] = {{0, 16, 10, 15, "Shift", "Shift"},
               {2, 20, 11, 17, "shift", "⇧"},
               {4, 24, 12, 16, "f5", "f5"}};
  for (const auto& c : cases) {
    fw::TestApp t;
    theme::ResolvedTheme th;
    // The wrapper with the id "cap" exists so that `find` can return bounds. `items_start` keeps
    // the row from stretching it, so its height is that of the key cap.
    fw::testing::TestWindow win(t, {200, 100}, [&](fw::Window&, fw::App&) -> fw::AnyElement {
      return fw::AnyElement(fw::div().flex().items_start().child(
          fw::AnyElement(fw::div().id("cap").child(key_cap_element(c.key, c.step, th)))));
    });
    auto bounds = win.find("cap");
    ASSERT_TRUE(bounds) << int(c.step);
    EXPECT_EQ(bounds->size.height, c.height) << int(c.step);
    // Without this flag a scene with no text would skip the checks in the loop and pass.
    bool found = false;
    for (const auto& p : win.window().scene().primitives) {
      const auto* text = std::get_if<fw::PaintText>(&p.kind);
      if (!text) continue;
      found = true;
      EXPECT_EQ(text->text, c.label) << int(c.step);
      EXPECT_EQ(text->font_size, c.text) << int(c.step);
      EXPECT_EQ(text->line_height, c.line) << int(c.step);
    }
    EXPECT_TRUE(found);
  }
}

// The edge cases: a leading dot with no name before it is not an extension, "jpe" does not count
// as a shortened "jpeg", and a dot in a directory name is ignored.
TEST(LayoutHelpers, ImageFileNames) {
  struct Case {
    const char* name;
    bool image;
  } cases[] = {{"cover.JPG", true},     {"a.b.webp", true}, {".png", false},
               {"README", false},       {"x.jpe", false},   {"dir/page.tiff", true},
               {"dir.png/notes", false}};
  for (const auto& c : cases) EXPECT_EQ(is_image_file_name(c.name), c.image) << c.name;
}

TEST(LayoutHelpers, HighlightedFieldsBuildOneStyledText) {
  const fw::Hsla plain{0, 0, 0.2f, 1}, mark{0.6f, 1, 0.5f, 0.8f};
  fw::Hsla soft = mark;
  // The background of a match keeps the mark's hue and scales its alpha: 0.8 × 0.15 = 0.12.
  soft.a = 0.8f * 0.15f;
  std::string combined;
  std::vector<fw::HighlightRun> runs;
  const std::pair<std::size_t, std::size_t> first[] = {{0, 3}};
  append_highlighted_field(combined, runs, {"One Piece", first}, plain, mark, true);
  EXPECT_EQ(combined, "One Piece");  // no space before the first field
  ASSERT_EQ(runs.size(), 2u);        // no empty plain run before a match at 0
  EXPECT_EQ(runs[0], (fw::HighlightRun{.begin = 0, .end = 3, .color = mark, .background = soft}));
  EXPECT_EQ(runs[1], (fw::HighlightRun{.begin = 3, .end = 9, .color = plain}));

  const std::pair<std::size_t, std::size_t> second[] = {{2, 4}};
  // Ranges are relative to the field and must be shifted to the combined text. The first field
  // takes 9 bytes and the space one, so the match [2, 4) lands at [12, 14). The space at byte 9
  // belongs to no run.
  append_highlighted_field(combined, runs, {"vol 3", second}, plain, mark, false);
  EXPECT_EQ(combined, "One Piece vol 3");
  ASSERT_EQ(runs.size(), 5u);
  EXPECT_EQ(runs[2], (fw::HighlightRun{.begin = 10, .end = 12, .color = plain}));
  EXPECT_EQ(runs[3], (fw::HighlightRun{.begin = 12, .end = 14, .color = mark, .background = soft}));
  EXPECT_EQ(runs[4], (fw::HighlightRun{.begin = 14, .end = 15, .color = plain}));
}

// The second record gives 150 - 100 + 250 = 300. The first gave 270 with height 30, so both fields
// show that the later call replaced the entry.
TEST(LayoutHelpers, ScrollspyRecordReplacesAnEntry) {
  ScrollspyPositions positions;
  positions.handle.state().bounds = {{0, 100}, {300, 400}};
  positions.handle.set_offset({0, -250});
  record_scrollspy_section(positions, "intro", {{0, 120}, {300, 30}});
  record_scrollspy_section(positions, "intro", {{0, 150}, {300, 40}});
  ASSERT_EQ(positions.sections.size(), 1u);
  EXPECT_EQ(positions.sections["intro"].top, 300.0f);
  EXPECT_EQ(positions.sections["intro"].height, 40.0f);
}

}  // namespace
}  // namespace vorl::components
