#include "ui-library/components/icon.h"

#include <gtest/gtest.h>

#include <numbers>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/window/testing/test_window.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

class IconTest : public ::testing::Test {
 protected:
  IconTest() {
    t.update([](fw::App& app) {
      theme::apply_theme(app);
      auto added = register_icon_collection(app, R"({"prefix":"t","width":24,"height":24,"icons":{
        "mono":{"body":"<path fill='currentColor' d='M0 0h24v24H0z'/>"},
        "multi":{"body":"<path fill='#ff0000' d='M0 0h24v24H0z'/>"}}})");
      ASSERT_TRUE(added);
    });
  }

  // The glyphs an icon draws, alone in a window.
  std::vector<fw::PaintSvg> draw(std::function<Icon()> make) {
    TestWindow w(t, {100, 100}, [&](fw::Window&, fw::App&) {
      return fw::AnyElement(fw::div().flex().items_start().child(make()));
    });
    window_bounds = w.find(last_name);
    std::vector<fw::PaintSvg> out;
    for (const auto& p : w.window().scene().primitives) {
      if (const auto* s = std::get_if<fw::PaintSvg>(&p.kind)) out.push_back(*s);
    }
    return out;
  }

  using TestWindow = fw::testing::TestWindow;
  fw::TestApp t;
  std::string last_name;
  std::optional<fw::Bounds> window_bounds;
};

TEST_F(IconTest, MonochromeGlyphTakesTheColourAndRotation) {
  const fw::Hsla red{0, 1, 0.5f, 1};
  last_name = "i-t-mono";
  auto drawn = draw([&] { return Icon("i-t-mono").size(20).color(red).rotation(0.5f); });
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].color, red);
  EXPECT_FLOAT_EQ(drawn[0].rotation, std::numbers::pi_v<float>);
  EXPECT_EQ(drawn[0].bounds.size, (fw::Size{20, 20}));
  EXPECT_NE(drawn[0].document.find("viewBox=\"0 0 24 24\""), std::string::npos)
      << drawn[0].document;
  // Without a colour: the theme's body text colour.
  drawn = draw([&] { return Icon("i-t-mono"); });
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].color, theme::current_resolved_theme(t.app()).text_body);
}

TEST_F(IconTest, MulticolourGlyphKeepsItsColoursAndIgnoresRotation) {
  auto drawn = draw([&] {
    return Icon("i-t-multi").size(20).color({0.5f, 1, 0.5f, 1}).rotation(0.25f);
  });
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_FLOAT_EQ(drawn[0].rotation, 0);
  EXPECT_NE(drawn[0].document.find("#ff0000"), std::string::npos);
}

TEST_F(IconTest, SizeBelowOneIsOneAndAnUnknownNameDrawsAnEmptyBox) {
  for (float size : {0.0f, -3.0f, std::nanf("")}) {
    last_name = "i-t-none";
    EXPECT_TRUE(draw([&] { return Icon("i-t-none").size(size); }).empty());
    ASSERT_TRUE(window_bounds);
    EXPECT_EQ(window_bounds->size, (fw::Size{1, 1})) << size;
  }
}

TEST_F(IconTest, ThemedNameFallsBackToTheDefaultWhenUnregistered) {
  t.update([](fw::App& app) {
    theme::ThemeSettings s = theme::default_theme();
    s.icon_overrides = {{"close", "i-t-multi"}};
    theme::install_theme_settings(app, s);
    theme::apply_theme(app);
    ASSERT_TRUE(register_icon_collection(
        app, R"({"prefix":"lucide","icons":{"x":{"body":"<path fill='currentColor' d='x'/>"}}})"));
  });
  auto drawn = draw([&] { return Icon("i-lucide-x"); });
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_NE(drawn[0].document.find("#ff0000"), std::string::npos);  // the override
  t.update([](fw::App& app) {
    theme::ThemeSettings s = theme::default_theme();
    s.icon_overrides = {{"close", "i-t-unregistered"}};
    theme::install_theme_settings(app, s);
    theme::apply_theme(app);
  });
  drawn = draw([&] { return Icon("i-lucide-x"); });
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_NE(drawn[0].document.find("d='x'"), std::string::npos);  // back to the default glyph
}

TEST_F(IconTest, LabelledIconIsAnImageWithThatName) {
  TestWindow w(t, {100, 100}, [&](fw::Window&, fw::App&) {
    return fw::AnyElement(fw::div().child(Icon("i-t-mono").label("Settings")));
  });
  const auto* node = fw::accessibility::find_node(w.window().accessibility_tree(),
                                                  fw::GlobalElementId{{"i-t-mono"}});
  ASSERT_TRUE(node);
  EXPECT_EQ(node->role, fw::accessibility::Role::Image);
  EXPECT_EQ(node->name, "Settings");
}

}  // namespace
}  // namespace vorl::components
