// An empty state's description drawn by the Qt renderer in the shipped faces: its first frame
// wraps greedily, the next draws lines of like length in the same number of lines.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/platform/qt/scene_renderer.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "framework/window/view.h"
#include "framework/window/window_host.h"
#include "ui-library/components/feedback/empty_state.h"
#include "ui-library/theme/design.h"
#include "ui-library/theme/fonts.h"

namespace vorl::components {
namespace {

// Long enough that a greedy wrap at the page's width leaves a short second line.
constexpr std::string_view kDescription =
    "Bookmark a page while you read and it shows up here again.";

struct EmptyPage {
  fw::AnyElement render(fw::Window& window, fw::Context<EmptyPage>& cx) {
    const theme::ResolvedTheme& th = theme::current_resolved_theme(cx);
    return fw::AnyElement(fw::div()
                              .size_full()
                              .bg(th.surface)
                              .child(new_empty_state("No bookmarks")
                                         .with_description(std::string(kDescription))
                                         .render(window, cx)));
  }
};

// The ink width of each line of the drawn text `box` (lines `line_height` apart); a line without
// ink counts 0.
std::vector<float> ink_widths(const fw::RgbaImage& img, const fw::Bounds& box, float line_height) {
  std::vector<float> widths;
  for (float top = box.origin.y; top + line_height <= box.origin.y + box.size.height + 0.5f;
       top += line_height) {
    int left = static_cast<int>(img.width), right = -1;
    for (int y = static_cast<int>(top); y < static_cast<int>(top + line_height); ++y) {
      for (int x = 0; x < static_cast<int>(img.width); ++x) {
        const std::uint8_t* p = &img.pixels[(static_cast<std::size_t>(y) * img.width + x) * 4];
        if (p[0] + p[1] + p[2] > 3 * 200) continue;  // the light page
        left = std::min(left, x), right = std::max(right, x);
      }
    }
    widths.push_back(right < left ? 0.0f : static_cast<float>(right - left + 1));
  }
  return widths;
}

TEST(BalancedWrapRender, SecondFrameDrawsLinesOfLikeLengthInTheShippedFace) {
  static std::shared_ptr<fw::TextSystem> text = fw::testing::bundled_text_system();
  fw::TestApp t;
  fw::install_window_platform(t.app(), {}, text);
  fw::Window w(t.app(), fw::WindowOptions{{360, 320}, 16, 1, fw::layout::Direction::Ltr, text});
  auto page = t.update([&](fw::App& app) {
    theme::install_builtin_fonts(app);
    theme::swap_resolved_theme(app, theme::resolve_theme(theme::default_theme(), false));
    return app.new_entity<EmptyPage>(EmptyPage{});
  });
  w.set_root(fw::AnyView(page));
  fw::platform::SceneRenderer renderer(text);

  // One frame: the lines as drawn and their ink.
  struct Frame {
    fw::PaintText description;
    std::vector<float> lines;
  };
  auto draw = [&]() -> std::optional<Frame> {
    t.update([&](fw::App& app) { w.draw(app); });
    auto img = fw::platform::render_window(w, renderer);
    if (!img) return std::nullopt;
    for (const auto& p : w.scene().primitives) {
      const auto* d = std::get_if<fw::PaintText>(&p.kind);
      if (d && d->text == kDescription) {
        return Frame{*d, ink_widths(*img, d->bounds, d->line_height)};
      }
    }
    return std::nullopt;
  };

  const auto greedy = draw();
  ASSERT_TRUE(greedy);
  ASSERT_EQ(greedy->lines.size(), 2u);
  ASSERT_GT(greedy->lines[1], 0);
  // Greedy: the second line holds what did not fit on the first.
  EXPECT_LT(greedy->lines[1], 0.5f * greedy->lines[0]);

  const auto balanced = draw();
  ASSERT_TRUE(balanced);
  ASSERT_EQ(balanced->lines.size(), 2u);  // the same number of lines
  EXPECT_LT(balanced->description.bounds.size.width, greedy->description.bounds.size.width);
  const float widest = std::max(balanced->lines[0], balanced->lines[1]);
  EXPECT_GT(std::min(balanced->lines[0], balanced->lines[1]), 0.75f * widest);
  // Still centred in the page.
  const fw::Bounds& b = balanced->description.bounds;
  EXPECT_NEAR(b.origin.x, 360 - b.origin.x - b.size.width, 1.0f);

  // Settled: a further frame draws the same.
  const auto again = draw();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->description.bounds, balanced->description.bounds);
}

}  // namespace
}  // namespace vorl::components
