/*
 * Draws Icon elements in small test windows and reads back what reached the scene, the
 * accessibility tree and the animation layers. The IconTest fixture supplies an application with a
 * theme and two glyphs, one that follows the text colour and one with fixed colours. Its draw
 * helper collects SVG primitives, so a picture or an unknown name shows up there as an empty
 * result. Animation tests keep their window open and move its clock by hand, which makes the
 * expected angles exact.
 */
#include "ui-library/components/icon.h"

#include <gtest/gtest.h>

#include <numbers>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/window/testing/test_window.h"
#include "framework/window/window_host.h"
#include "ui-library/testing/frames.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

// googletest builds a new fixture for each test, so a theme or glyph changed in one does not reach
// the next.
class IconTest : public ::testing::Test {
 protected:
  IconTest() {
    t.update([](fw::App& app) {
      // Applied up front because icons take their default colour from the theme.
      theme::apply_theme(app);
      // `mono` paints with currentColor and `multi` with a fixed red; that is what sends them down
      // different drawing paths. Both fill the whole 24 by 24 box, so any pixel of the result
      // shows the colour.
      auto added = register_icon_collection(app, R"({"prefix":"t","width":24,"height":24,"icons":{
        "mono":{"body":"<path fill='currentColor' d='M0 0h24v24H0z'/>"},
        "multi":{"body":"<path fill='#ff0000' d='M0 0h24v24H0z'/>"}}})");
      // ASSERT works here because the closure returns void. On failure it leaves the closure, not
      // the constructor.
      ASSERT_TRUE(added);
    });
  }

  // The glyphs an icon draws, alone in a window.
  std::vector<fw::PaintSvg> draw(std::function<Icon()> make) {
    // The window lives just for this call, so primitives are copied out below and the icon is
    // built by a callback when the window renders. items_start keeps the row from stretching the
    // icon.
    TestWindow w(t, {100, 100}, [&](fw::Window&, fw::App&) {
      return fw::AnyElement(fw::div().flex().items_start().child(make()));
    });
    window_bounds = w.find(last_name);
    std::vector<fw::PaintSvg> out;
    for (const auto& p : w.window().scene().primitives) {
      // Other kinds, such as images, are passed over.
      if (const auto* s = std::get_if<fw::PaintSvg>(&p.kind)) out.push_back(*s);
    }
    return out;
  }

  using TestWindow = fw::testing::TestWindow;
  fw::TestApp t;
  // The element to measure in draw; a test that reads window_bounds sets it before drawing. An
  // icon's element id is its name.
  std::string last_name;
  // Bounds found by the latest draw, kept because the window itself is gone by then.
  std::optional<fw::Bounds> window_bounds;
};

TEST_F(IconTest, MonochromeGlyphTakesTheColourAndRotation) {
  const fw::Hsla red{0, 1, 0.5f, 1};
  last_name = "i-t-mono";
  auto drawn = draw([&] { return Icon("i-t-mono").size(20).color(red).rotation(0.5f); });
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].color, red);
  // Rotation is given in turns and painted in radians: half a turn is pi.
  EXPECT_FLOAT_EQ(drawn[0].rotation, std::numbers::pi_v<float>);
  EXPECT_EQ(drawn[0].bounds.size, (fw::Size{20, 20}));
  EXPECT_NE(drawn[0].document.text().find("viewBox=\"0 0 24 24\""), std::string::npos)
      << drawn[0].document.text();
  // Without a colour: the theme's body text colour.
  drawn = draw([&] { return Icon("i-t-mono"); });
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].color, theme::current_resolved_theme(t.app()).text_body);
}

TEST_F(IconTest, MulticolourGlyphIsAPictureInItsOwnColours) {
  // Opens its own window because draw would discard the image this test is about.
  fw::testing::TestWindow w(t, {100, 100}, [&](fw::Window&, fw::App&) {
    return fw::AnyElement(fw::div().flex().items_start().child(
        Icon("i-t-multi").size(20).color({0.5f, 1, 0.5f, 1}).rotation(0.25f)));
  });
  // Lets pending work finish and draws again before the scene is read.
  t.run_until_parked();
  w.draw();
  std::optional<fw::PaintImage> image;
  for (const auto& p : w.window().scene().primitives) {
    EXPECT_FALSE(std::holds_alternative<fw::PaintSvg>(p.kind));
    if (const auto* i = std::get_if<fw::PaintImage>(&p.kind)) image = *i;
  }
  ASSERT_TRUE(image && image->image);
  EXPECT_EQ(image->bounds.size, (fw::Size{20, 20}));
  // Rasterised at the 32-pixel key: red, whatever colour the icon was given.
  const auto& px = image->image->frames.at(0).bgra;
  ASSERT_GE(px.size(), 4u);
  EXPECT_EQ(px[2], 255);
  EXPECT_EQ(px[1], 0);
}

TEST_F(IconTest, SizeBelowOneIsOneAndAnUnknownNameDrawsAnEmptyBox) {
  // NaN compares false with every number, so a plain `size < 1` check would let it through; it has
  // to end at 1 like the others.
  for (float size : {0.0f, -3.0f, std::nanf("")}) {
    last_name = "i-t-none";
    EXPECT_TRUE(draw([&] { return Icon("i-t-none").size(size); }).empty());
    // The box is there although the name is unknown: layout does not depend on finding a glyph.
    ASSERT_TRUE(window_bounds);
    EXPECT_EQ(window_bounds->size, (fw::Size{1, 1})) << size;
  }
  EXPECT_FLOAT_EQ(Icon("i-t-none").box_size(), 20);  // no size given
}

TEST_F(IconTest, ThemedNameFallsBackToTheDefaultWhenUnregistered) {
  t.update([](fw::App& app) {
    theme::ThemeSettings s = theme::default_theme();
    // "i-lucide-x" is the default name of the key `close`, which is why this override reaches it.
    s.icon_overrides = {{"close", "i-t-multi"}};
    theme::install_theme_settings(app, s);
    theme::apply_theme(app);
    // Replaces the glyph with one marked d='x', so the fallback can be recognised below.
    ASSERT_TRUE(register_icon_collection(
        app, R"({"prefix":"lucide","icons":{"x":{"body":"<path fill='currentColor' d='x'/>"}}})"));
  });
  auto drawn = draw([&] { return Icon("i-lucide-x"); });
  EXPECT_TRUE(drawn.empty());  // the override: the multicolour glyph, drawn as a picture
  t.update([](fw::App& app) {
    theme::ThemeSettings s = theme::default_theme();
    // The override still wins the name, but nothing is registered under it, so the icon has to
    // return to the name it was given.
    s.icon_overrides = {{"close", "i-t-unregistered"}};
    theme::install_theme_settings(app, s);
    theme::apply_theme(app);
  });
  drawn = draw([&] { return Icon("i-lucide-x"); });
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_NE(drawn[0].document.text().find("d='x'"), std::string::npos);  // back to the default glyph
}

TEST_F(IconTest, LabelledIconIsAnImageWithThatName) {
  TestWindow w(t, {100, 100}, [&](fw::Window&, fw::App&) {
    return fw::AnyElement(fw::div().child(Icon("i-t-mono").label("Settings")));
  });
  // The id has a single part because the surrounding div has no id of its own.
  const auto* node = fw::accessibility::find_node(w.window().accessibility_tree(),
                                                  fw::GlobalElementId{{"i-t-mono"}});
  ASSERT_TRUE(node);
  EXPECT_EQ(node->role, fw::accessibility::Role::Image);
  EXPECT_EQ(node->name, "Settings");
}

// The rotation of a layer under the icon, in radians; none without the layer.
std::optional<float> layer_rotation(fw::testing::TestWindow& w, const char* icon, const char* key,
                                    fw::App& app) {
  std::optional<fw::GlobalElementId> gid;
  for (const auto& [id, b] : w.window().drawn_elements()) {
    const auto n = id.path.size();
    // The length is tested first, since n - 2 on an unsigned size would wrap around for a shorter
    // path. A match ends in the icon's name followed by the layer's key, such as "i-t-mono" then
    // "spin".
    if (n >= 2 && id.path[n - 1] == fw::ElementId(key) && id.path[n - 2] == fw::ElementId(icon)) {
      gid = id;
    }
  }
  if (!gid) return std::nullopt;
  auto values = w.window().layer_values(*gid, app);
  if (!values) return std::nullopt;
  return values->rotate;
}

TEST_F(IconTest, SpinnersTurnAQuarterInAQuarterPeriodWithoutRendering) {
  fw::testing::TestWindow w(t, {100, 100}, [&](fw::Window&, fw::App&) {
    return fw::AnyElement(fw::div().child(Icon("i-t-mono").size(20).spin_key("spin")));
  });
  // The turning icon must not keep the window drawing: it settles after one frame.
  EXPECT_EQ(vorl::testing::frames_until_quiescent(w), 1);
  auto first = layer_rotation(w, "i-t-mono", "spin", t.app());
  ASSERT_TRUE(first);
  // Summed over the drawn views before the clock moves, to compare with the same sum afterwards.
  const auto renders = [&] {
    std::uint64_t n = 0;
    for (auto v : w.window().drawn_views()) n += w.window().render_count(v);
    return n;
  }();
  w.advance_clock(std::chrono::milliseconds(225));  // a quarter of the default 900 ms
  auto later = layer_rotation(w, "i-t-mono", "spin", t.app());
  ASSERT_TRUE(later);
  // The remainder folds the difference into the range from -pi to pi, so passing a full turn does
  // no harm: from 7/8 to 1/8 of a turn the difference is -3/4, which folds to the expected 1/4.
  EXPECT_NEAR(std::remainder(*later - *first, 2 * std::numbers::pi_v<float>),
              std::numbers::pi_v<float> / 2, 1e-3);
  std::uint64_t after = 0;
  for (auto v : w.window().drawn_views()) after += w.window().render_count(v);
  EXPECT_EQ(after, renders);  // the turn re-rendered no view
}

TEST_F(IconTest, SpinnersStayStillWhenMotionIsOff) {
  // True when no spin layer was drawn. The switches are tried one at a time: theme preference,
  // zero period and application flag.
  auto still = [&](auto setup, bool app_flag = false) {
    // A fresh application per call, so one switch cannot leak into the next.
    fw::TestApp local;
    local.update([&](fw::App& app) {
      theme::ThemeSettings s = theme::default_theme();
      setup(s, app);
      theme::install_theme_settings(app, s);
      theme::apply_theme(app);
      if (app_flag) fw::set_reduced_motion(app, true);
      // Inside the inner closure because the outer one returns bool, where ASSERT would not
      // compile.
      ASSERT_TRUE(register_icon_collection(
          app, R"({"prefix":"t","icons":{"mono":{"body":"<path fill='currentColor'/>"}}})"));
    });
    fw::testing::TestWindow w(local, {100, 100}, [&](fw::Window&, fw::App&) {
      return fw::AnyElement(fw::div().child(Icon("i-t-mono").spin_key("spin")));
    });
    return !layer_rotation(w, "i-t-mono", "spin", local.app()).has_value();
  };
  EXPECT_TRUE(still([](theme::ThemeSettings& s, fw::App&) {
    s.reduced_motion_preference = theme::ReducedMotionPreference::On;
  }));
  EXPECT_TRUE(still([](theme::ThemeSettings& s, fw::App&) { s.timings.spin_period_ms = 0; }));
  EXPECT_TRUE(still([](theme::ThemeSettings&, fw::App&) {}, true));
  // The control case: with nothing switched off the layer exists, so the checks above do not pass
  // merely for lack of one.
  EXPECT_FALSE(still([](theme::ThemeSettings&, fw::App&) {}));
}

TEST_F(IconTest, RotationKeyTurnsToTheNewRotationOverTheMotionTime) {
  // Captured by reference, so the test can change it between frames; refresh makes the window
  // build the icon again with the new value.
  float turns = 0;
  fw::testing::TestWindow w(t, {100, 100}, [&](fw::Window&, fw::App&) {
    return fw::AnyElement(
        fw::div().child(Icon("i-t-mono").rotation(turns).rotation_key("chevron")));
  });
  EXPECT_TRUE(vorl::testing::frames_until_quiescent(w));
  // The first draw stands at its rotation at once, with nothing to turn from.
  EXPECT_NEAR(*layer_rotation(w, "i-t-mono", "chevron", t.app()), 0, 1e-5);
  turns = 0.5f;
  w.refresh();
  w.advance_clock(std::chrono::milliseconds(75));
  // At 75 ms the angle must lie strictly between start and end; the bounds are loose so that the
  // easing curve is left open.
  const float halfway = *layer_rotation(w, "i-t-mono", "chevron", t.app());
  EXPECT_GT(halfway, 0.1f);
  EXPECT_LT(halfway, std::numbers::pi_v<float>);
  w.advance_clock(std::chrono::milliseconds(75));
  // After 150 ms in total the half turn is complete, at pi.
  EXPECT_NEAR(*layer_rotation(w, "i-t-mono", "chevron", t.app()), std::numbers::pi_v<float>, 1e-4);
  EXPECT_TRUE(vorl::testing::frames_until_quiescent(w));
}

}  // namespace
}  // namespace vorl::components
