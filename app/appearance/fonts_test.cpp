/*
 * Checks that bundled font faces reach the Qt text system and are drawn as themselves. Two
 * measures tell a real face from the fallback: advance gives a value only for a family the text
 * system has, while width_of shapes a line and so measures the fallback too. One test runs the
 * registration with no text system installed.
 */
#include "app/appearance/fonts.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "framework/platform/qt/qt_text_system.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "framework/window/window_host.h"
#include "ui-library/theme/fonts.h"

namespace velpra::ui::appearance {
namespace {

// One run spans the whole string, its len counted in the bytes of s; the width is that of the line
// shaped at size 16.
float width_of(fw::TextSystem& text, std::string_view s, fw::Font font) {
  fw::TextRun run{.len = s.size(), .font = std::move(font)};
  return text.shape_line(s, 16, std::span(&run, 1)).width();
}

TEST(BuiltinFonts, PublicSansIsRegisteredInOneCallAndUsedWithoutFallback) {
  fw::testing::OffscreenApp holder;
  fw::App& app = holder.app();
  auto text = fw::platform::make_qt_text_system();
  // The text system goes in before the fonts, as registration needs it; the next test shows what
  // happens without one.
  fw::install_window_platform(app, {}, text);
  app.update([](fw::App& a) { vorl::theme::install_builtin_fonts(a); });
  // An advance comes only from the family itself, never from a fallback.
  for (std::uint16_t weight : {400, 500, 600, 700}) {
    EXPECT_TRUE(text->advance(fw::Font{.family = "Public Sans", .weight = weight}, 16, U'W'))
        << weight;
  }
  // Equal widths would suggest that one face serves both weights.
  EXPECT_NE(width_of(*text, "Wxyz", {.family = "Public Sans", .weight = 400}),
            width_of(*text, "Wxyz", {.family = "Public Sans", .weight = 700}));
  // A family neither installed nor bundled draws with the fallback.
  EXPECT_FALSE(text->advance(fw::Font{.family = "No Such Family"}, 16, U'W'));
  EXPECT_GT(width_of(*text, "Wxyz", {.family = "No Such Family"}), 0);
}

TEST(BuiltinFonts, WithoutATextSystemRegistrationReportsAndGoesOn) {
  fw::testing::OffscreenApp holder;
  testing::internal::CaptureStderr();
  holder.app().update([](fw::App& a) { vorl::theme::install_builtin_fonts(a); });
  EXPECT_TRUE(
      testing::internal::GetCapturedStderr().starts_with("failed to register bundled fonts: "));
}

TEST(LookFonts, TheSevenFamiliesAreOfferedAndDrawnAsThemselves) {
  fw::testing::offscreen_platform();
  auto text = fw::platform::make_qt_text_system();
  // Three Titillium Web faces and four for each of the other six families: 3 + 6 * 4 = 27.
  ASSERT_EQ(look_font_files().size(), 27u);
  ASSERT_TRUE(text->add_fonts(look_font_files()));
  const auto families = text->all_font_families();
  for (const char* family :
       {"Titillium Web", "Inter", "Outfit", "Nunito", "Plus Jakarta Sans", "Manrope", "Lexend"}) {
    EXPECT_NE(std::find(families.begin(), families.end(), family), families.end()) << family;
    // 600 is a weight that all seven families have; Titillium Web comes without 500.
    EXPECT_TRUE(text->advance(fw::Font{.family = family, .weight = 600}, 16, U'W')) << family;
  }
  EXPECT_NE(width_of(*text, "Wxyz", {.family = "Titillium Web", .weight = 600}),
            width_of(*text, "Wxyz", {.family = "No Such Family", .weight = 600}));
}

}  // namespace
}  // namespace velpra::ui::appearance
