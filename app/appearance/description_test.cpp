/*
 * Checks how many blocks come back, then lays single blocks out in a test window and judges the
 * clamp by their height.
 */
#include "app/appearance/description.h"

#include <gtest/gtest.h>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/window/testing/test_window.h"

namespace velpra::ui::appearance {
namespace {

const std::vector<std::string> kParagraphs = {"One.", "Two.", "Three."};

TEST(DescriptionParagraphs, TakesAtMostTheCountAsked) {
  EXPECT_EQ(description_paragraphs(kParagraphs, 1, {}, false).size(), 1U);
  EXPECT_EQ(description_paragraphs(kParagraphs, 9, {}, false).size(), 3U);
  EXPECT_TRUE(description_paragraphs(kParagraphs, 0, {}, true).empty());
}

// Heights against the 0.875 rem × 1.6 line: a clamped long paragraph stops at four lines, a
// short one keeps its own.
TEST(DescriptionParagraphs, AClampedParagraphShowsFourLines) {
  const std::string long_text(2000, 'w');
  // The spaces give the layout places to wrap, and 300 words fill more than five lines at 240 px.
  const std::string spaced = [&] {
    std::string text;
    for (int i = 0; i < 300; ++i) text += "word ";
    return text;
  }();
  auto height_of = [&](const std::string& text, bool clamp) {
    fw::TestApp t;
    const std::vector<std::string> paragraphs = {text};
    fw::testing::TestWindow win(t, {240, 2000}, [&](fw::Window&, fw::App&) {
      auto blocks = description_paragraphs(paragraphs, 1, {}, clamp);
      return fw::AnyElement(fw::div().id("text").w(fw::px(240)).child(std::move(blocks.front())));
    });
    win.draw();
    return win.find("text")->size.height;
  };
  // With 16 px to the rem a line is 0.875 × 16 × 1.6 = 22.4 px, so the clamped text must be about
  // 89.6 px high and the unclamped one more than 112 px.
  constexpr float kLine = 0.875f * 16 * 1.6f;
  EXPECT_NEAR(height_of(spaced, true), 4 * kLine, 0.5f);
  EXPECT_GT(height_of(spaced, false), 5 * kLine);
  EXPECT_NEAR(height_of("Two short words.", true), height_of("Two short words.", false), 0.01f);
}

}  // namespace
}  // namespace velpra::ui::appearance
