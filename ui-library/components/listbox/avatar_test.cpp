/*
 * Draws a control avatar in a test window and inspects what was painted. The fixture registers a
 * test picture, and its draw() renders one avatar of diameter 20, waits for loading and frames to
 * settle, and returns copies of the disc, text and image found in the scene. The tests compare
 * these for a failed picture, no picture and a loaded one.
 */
#include "ui-library/components/listbox/avatar.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/window/testing/test_window.h"
#include "ui-library/components/image_loader.h"
#include "ui-library/testing/cover.h"
#include "ui-library/testing/frames.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

class CompactAvatarDrawn : public ::testing::Test {
 protected:
  CompactAvatarDrawn() {
    // Must run before a draw, so that "cover.png" can be loaded; "missing.png" stays unknown and
    // fails.
    t.update([](fw::App& app) { vorl::testing::register_test_cover(app); });
  }

  struct Drawn {
    std::optional<fw::PaintQuad> disc;
    std::optional<fw::PaintText> text;
    std::optional<fw::PaintImage> image;
  };
  // The window lives just for this call, so the result holds copies of the primitives. items_start
  // keeps the avatar from being stretched to the window's height.
  Drawn draw(const AvatarSpec& avatar) {
    fw::testing::TestWindow w(t, {100, 100}, [avatar](fw::Window& window, fw::App& app) {
      return fw::AnyElement(
          fw::div().flex().items_start().child(render_control_avatar(avatar, 20, window, app)));
    });
    // Lets the picture load finish first; the draw after it then renders the outcome rather than
    // the bare disc.
    t.run_until_parked();
    w.draw();
    EXPECT_TRUE(vorl::testing::frames_until_quiescent(w));
    Drawn d;
    for (const auto& p : w.window().scene().primitives) {
      // The first quad is kept as the disc, since the frame's background is painted before its
      // content. For text and image the last one found wins.
      if (const auto* q = std::get_if<fw::PaintQuad>(&p.kind); q && !d.disc) d.disc = *q;
      if (const auto* x = std::get_if<fw::PaintText>(&p.kind)) d.text = *x;
      if (const auto* i = std::get_if<fw::PaintImage>(&p.kind)) d.image = *i;
    }
    return d;
  }

  fw::TestApp t;
};

// A picture that cannot be loaded falls back to the initials; the avatar's own colours replace the
// theme's for the disc and the text, and the text size steps by the diameter.
TEST_F(CompactAvatarDrawn, AFailedPictureShowsTheInitialsInTheSpecsColours) {
  const fw::Hsla fill{0.5f, 0.4f, 0.3f, 1};
  const fw::Hsla ink{0.1f, 0.2f, 0.9f, 1};
  const Drawn failed = draw(AvatarSpec{"missing.png", std::nullopt, "blue river", fill, ink});
  ASSERT_TRUE(failed.disc && failed.text);
  EXPECT_FALSE(failed.image);
  EXPECT_EQ(failed.disc->bounds.size, (fw::Size{20, 20}));
  EXPECT_FLOAT_EQ(failed.disc->corner_radii.top_left, 9999);
  EXPECT_EQ(failed.disc->background, fw::Fill(fill));
  EXPECT_EQ(failed.text->text, "BR");
  EXPECT_EQ(failed.text->style.color, ink);
  // A diameter of 20 falls in the step from 17 to 20, which gives 10; the line height follows the
  // text size.
  EXPECT_FLOAT_EQ(failed.text->font_size, 10);
  EXPECT_FLOAT_EQ(failed.text->line_height, 10);

  // Resolved separately from the app, so the comparison relies on the test app using the default
  // theme.
  const theme::ResolvedTheme th = theme::resolve_theme(theme::default_theme(), false);
  const Drawn plain =
      draw(AvatarSpec{std::nullopt, std::nullopt, "bo", std::nullopt, std::nullopt});
  ASSERT_TRUE(plain.disc && plain.text);
  EXPECT_EQ(plain.disc->background, fw::Fill(th.surface_raised));
  EXPECT_EQ(plain.text->style.color, th.text_muted);
  // A single word of two characters is shown whole.
  EXPECT_EQ(plain.text->text, "BO");
}

TEST_F(CompactAvatarDrawn, ALoadedPictureCoversTheDiscAsACircle) {
  const Drawn d =
      draw(AvatarSpec{"cover.png", std::nullopt, "blue river", std::nullopt, std::nullopt});
  ASSERT_TRUE(d.image);
  // The picture replaces the initials rather than covering them.
  EXPECT_FALSE(d.text);
  EXPECT_EQ(d.image->bounds.size, (fw::Size{20, 20}));
  // The picture carries its own rounding, separate from the frame's; two opposite corners are
  // checked.
  EXPECT_FLOAT_EQ(d.image->corner_radii.top_left, 9999);
  EXPECT_FLOAT_EQ(d.image->corner_radii.bottom_right, 9999);
  EXPECT_EQ(d.image->fit, fw::ObjectFit::Cover);
}

}  // namespace
}  // namespace vorl::components
