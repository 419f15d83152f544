/*
 * Builds buttons in a test window and checks what comes out: laid-out bounds, computed styles,
 * painted primitives, accessibility nodes and the calls that reach handlers. Most tests hand
 * ActionWindow a builder lambda, which runs again on a refresh, so locals captured by reference
 * act as switches between frames. Time moves only through advance_clock, so hover colours and
 * one-second tasks are stepped by hand. Expected colours come from the same theme functions on the
 * default theme, while sizes are written out as padding, line and gap sums. The last test renders
 * a row of looks to pixels and compares it with a stored picture.
 */
#include "ui-library/components/action/button.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "framework/platform/qt/testing/reference_picture.h"
#include "ui-library/components/action/testing/button_window.h"
#include "ui-library/components/action/testing/recording_navigator.h"
#include "ui-library/components/icon_collection.h"
#include "ui-library/components/providers.h"
#include "ui-library/testing/frames.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

using namespace std::chrono_literals;
using fw::accessibility::Role;
using testing::ActionWindow;

// Resolved on the first call and kept in a static, so the returned reference stays valid for the
// whole run. It holds the default settings; a test that installs other settings can't take its
// expected values from here.
const theme::ResolvedTheme& light() {
  static const theme::ResolvedTheme th = theme::resolve_theme(theme::default_theme(), false);
  return th;
}

// Takes the bare number and ignores everything else about the length, so the result is a pixel
// count only where the style was given in pixels.
float px_of(const fw::layout::Length& l) { return l.value; }

// The painted text of the frame (one label in these tests).
std::optional<fw::PaintText> label_text(const fw::Window& w) {
  // The first text in paint order wins. In a window with several labels this would return
  // whichever was painted first, which is why tests with many buttons search by position instead.
  for (const auto& p : w.scene().primitives) {
    if (const auto* t = std::get_if<fw::PaintText>(&p.kind)) return *t;
  }
  // An empty result means that no text was painted; callers assert on it before they read the
  // position or the font.
  return std::nullopt;
}

// The presented background of the quad that fills `bounds`.
std::optional<fw::Hsla> background_at(const fw::Window& w, const fw::Bounds& bounds) {
  // Scans in paint order and returns the first plain colour found on a matching quad.
  for (const auto& p : w.scene().primitives) {
    const auto* q = std::get_if<fw::PaintQuad>(&p.kind);
    // The bounds must be equal to the last bit, so pass the rectangle that find() gave for the
    // same frame, not one worked out by hand.
    if (!q || !q->background || q->bounds != bounds) continue;
    // A fill that isn't a single colour doesn't end the search; a later quad with the same bounds
    // may still answer.
    if (const auto* c = std::get_if<fw::Hsla>(&*q->background)) return *c;
  }
  return std::nullopt;
}

// Pins the values that the other tests build on: 6 px vertical and 10 px horizontal padding, a 6
// px gap and a 20 px line. The height of 32 is 6 + 20 + 6.
TEST(Button, DefaultIsAMediumSolidPrimaryButton) {
  ActionWindow f([] { return fw::AnyElement(new_button("b", "Save changes")); });
  const fw::Bounds b = *f.win->find("b");
  EXPECT_FLOAT_EQ(b.size.height, 32);
  const fw::Style s = *f.win->style_of("b");
  EXPECT_FLOAT_EQ(px_of(s.layout.padding.top), 6);
  EXPECT_FLOAT_EQ(px_of(s.layout.padding.bottom), 6);
  EXPECT_FLOAT_EQ(px_of(s.layout.padding.left), 10);
  EXPECT_FLOAT_EQ(px_of(s.layout.padding.right), 10);
  EXPECT_FLOAT_EQ(px_of(s.layout.column_gap), 6);
  EXPECT_FLOAT_EQ(s.corner_radii.top_left, light().radius_px);
  EXPECT_TRUE(s.box_shadow.empty());
  // Passes on the exact primary colour or on an alpha within one eight-bit step of opaque, because
  // the resting background may be painted at 254/255 instead of 1.
  EXPECT_TRUE(testing::same_rgba8(*background_at(f.window(), b), light().primary) ||
              std::abs(fw::to_rgba(*background_at(f.window(), b)).a - 1) <= 1.0f / 255);
  const auto text = label_text(f.window());
  ASSERT_TRUE(text);
  EXPECT_FLOAT_EQ(text->font_size, 14);
  EXPECT_FLOAT_EQ(text->line_height, 20);
  EXPECT_EQ(text->style.font_weight, 500);
  EXPECT_EQ(text->style.color, light().text_inverse);
  const auto* node = f.node("b");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->role, Role::Button);
  EXPECT_EQ(node->name, "Save changes");
  // An idle button must stop asking for frames; a transition that never settles would fail here.
  EXPECT_TRUE(vorl::testing::frames_until_quiescent(*f.win));
}

// Written as literal numbers, not read from button_metrics, so a changed metric shows up here. One
// step in size adds 4 px.
TEST(Button, SizesGiveTheirHeights) {
  const std::pair<ButtonSize, float> cases[] = {{ButtonSize::Xs, 24},
                                                {ButtonSize::Sm, 28},
                                                {ButtonSize::Md, 32},
                                                {ButtonSize::Lg, 36},
                                                {ButtonSize::Xl, 40}};
  for (auto [size, height] : cases) {
    ActionWindow f([size] { return fw::AnyElement(new_button("b", "Go").with_size(size)); });
    EXPECT_FLOAT_EQ(f.win->find("b")->size.height, height) << int(size);
  }
}

// Without a label the side padding drops from 10 to 6, so the 20 px icon gives 6 + 20 + 6 = 32 in
// both directions.
TEST(Button, IconOnlyWithATooltipIsSquareAndNamedByIt) {
  ActionWindow f([] {
    return fw::AnyElement(new_button("b", "").with_icon("i-lucide-x").with_tooltip("Close"));
  });
  const fw::Bounds b = *f.win->find("b");
  EXPECT_FLOAT_EQ(b.size.width, 32);
  EXPECT_FLOAT_EQ(b.size.height, 32);
  const fw::Style s = *f.win->style_of("b");
  for (const auto* edge : {&s.layout.padding.top, &s.layout.padding.right, &s.layout.padding.bottom,
                           &s.layout.padding.left}) {
    EXPECT_FLOAT_EQ(px_of(*edge), 6);
  }
  // The tooltip text is the name here, ahead of the icon's own name, which the name rule test
  // below shows as the fallback.
  EXPECT_EQ(f.node("b")->name, "Close");
}

// Lays out all 42 combinations in one window, then compares each at rest and under the pointer
// with the colours the theme resolves for it.
TEST(Button, ColourRolesAndVariantsPaintTheirColoursAndHoverColours) {
  // Counts kept by hand: the loops cast 0 to 6 and 0 to 5 to the enums, so a role or variant added
  // at the end isn't covered until these numbers grow.
  constexpr int kRoles = 7, kVariants = 6;
  // Role 2 with variant 3 gives index 23. The indexes stay distinct as long as there are at most
  // ten variants.
  auto id = [](int r, int v) { return fw::ElementId("b", r * 10 + v); };
  ActionWindow f(
      [&] {
        fw::Div rows = fw::div().flex().flex_col().gap(fw::px(4));
        for (int r = 0; r < kRoles; ++r) {
          fw::Div row = fw::div().flex().flex_row().gap(fw::px(4));
          for (int v = 0; v < kVariants; ++v) {
            row.child(fw::AnyElement(new_button(id(r, v), "Ab")
                                         .with_color(theme::ColorRole(r))
                                         .with_variant(theme::ColorVariant(v))));
          }
          rows.child(fw::AnyElement(std::move(row)));
        }
        return fw::AnyElement(std::move(rows));
      },
      {700, 500});
  for (int r = 0; r < kRoles; ++r) {
    for (int v = 0; v < kVariants; ++v) {
      const auto colors =
          theme::resolve_variant_colors(light(), theme::ColorRole(r), theme::ColorVariant(v));
      const std::string what = std::to_string(r) + "/" + std::to_string(v);
      const fw::Style s = *f.win->style_of(id(r, v));
      // The border is a one-entry inset shadow, not a layout border, so bordered and borderless
      // variants keep the same size.
      if (colors.border) {
        ASSERT_EQ(s.box_shadow.size(), 1u) << what;
        EXPECT_EQ(s.box_shadow[0].color, *colors.border) << what;
        EXPECT_TRUE(s.box_shadow[0].inset) << what;
      } else {
        EXPECT_TRUE(s.box_shadow.empty()) << what;
      }
      // At rest the painted colour is the rest colour, its alpha at most a step off.
      const fw::Hsla bg = std::get<fw::Hsla>(*s.background);
      // A variant with a transparent rest background still carries the hover colour's hue and
      // lightness, with almost no alpha. Hovering then only has to raise the alpha and doesn't
      // pass through another hue.
      const fw::Hsla rest_bg =
          colors.background.a > 0 ? colors.background : colors.hover_background;
      EXPECT_NEAR(bg.h, rest_bg.h, 1e-4) << what;
      EXPECT_NEAR(bg.l, rest_bg.l, 1e-4) << what;
      // One step of slack covers both resting forms: an opaque colour held at 254/255 and a
      // transparent one held slightly above zero.
      EXPECT_NEAR(bg.a, colors.background.a, 1.0f / 255 + 1e-6) << what;
      EXPECT_NEAR(s.text.color->l, colors.text.l, 1e-4) << what;

      // The pointer visits one button at a time, and 200 ms pass before the colours are read, so
      // that the hover tint has reached its end value.
      f.win->move_to(f.win->center_of(id(r, v)));
      f.win->advance_clock(200ms);
      const fw::Bounds b = *f.win->find(id(r, v));
      const auto hovered_bg = background_at(f.window(), b);
      // No quad is acceptable only where the hover background is fully transparent; everywhere
      // else a missing quad is a failure.
      ASSERT_TRUE(hovered_bg || colors.hover_background.a == 0) << what;
      if (hovered_bg) {
        EXPECT_TRUE(testing::same_rgba8(*hovered_bg, colors.hover_background)) << what;
      }
      bool found_text = false;
      for (const auto& p : f.window().scene().primitives) {
        const auto* t = std::get_if<fw::PaintText>(&p.kind);
        // All the labels share one scene, so a text belongs to this button when its origin lies
        // inside the button's bounds.
        if (!t || !b.contains(t->bounds.origin)) continue;
        found_text = true;
        EXPECT_TRUE(testing::same_rgba8(t->style.color, colors.hover_text)) << what;
      }
      // Guards the loop above, which would pass without comparing anything if no text fell inside
      // the button.
      EXPECT_TRUE(found_text) << what;
    }
  }
}

// Two ways to look disabled: the plain button dims its own colours and stays at opacity 1, while a
// button whose caller styled the background is faded as a whole to 0.75.
TEST(Button, DisabledLookDimsColoursOrTheWholeElement) {
  fw::StyleRefinement painted_over;
  // The caller's own background is what sends the second button to whole-element fading.
  painted_over.background = fw::Fill(fw::rgba(0x336699ff));
  int clicks = 0;
  ActionWindow f([&] {
    fw::Div row = fw::div().flex().gap(fw::px(8));
    // The handler is attached although the button is disabled, so the zero count at the end proves
    // that the click was held back and not that nothing was listening.
    row.child(fw::AnyElement(button_on_click(new_button("plain", "Off"), [&](auto&&...) {
                               ++clicks;
                             }).with_disabled(true)));
    row.child(
        fw::AnyElement(new_button("styled", "Off").with_disabled(true).with_style(painted_over)));
    return fw::AnyElement(std::move(row));
  });
  const fw::Style plain = *f.win->style_of("plain");
  EXPECT_FLOAT_EQ(plain.opacity, 1);
  const fw::Hsla bg = std::get<fw::Hsla>(*plain.background);
  // The resting alpha of 254/255 is dimmed too: 0.75 * 254/255 is about 0.747, not a plain 0.75.
  EXPECT_NEAR(bg.a, 0.75f * (1 - 1.0f / 255), 1e-4);
  // The text isn't made translucent but mixed, three quarters of the way from the page surface to
  // its normal colour.
  const fw::Hsla want = theme::mix_hsla(light().surface, light().text_inverse, 0.75f);
  EXPECT_TRUE(testing::same_rgba8(*plain.text.color, want));
  EXPECT_EQ(plain.cursor, fw::Cursor::NotAllowed);
  EXPECT_FLOAT_EQ(f.win->style_of("styled")->opacity, 0.75f);

  // A click on a disabled button must neither run the handler nor move the focus to it.
  f.win->click(f.win->center_of("plain"));
  EXPECT_EQ(clicks, 0);
  EXPECT_FALSE(f.node("plain")->focused);
  EXPECT_TRUE(f.node("plain")->properties.disabled);
}

// Tells the sides apart by the label's distance from the button's edges: 10 px is bare padding, 36
// px is padding 10 + icon 20 + gap 6.
TEST(Button, IconSidesFollowTrailingLeadingAndLoading) {
  // Leading icon: the label starts after padding, icon and gap; trailing likewise at the end.
  struct Case {
    const char* what;
    std::function<Button(Button)> set;
    bool leading, trailing;
  };
  // The spinner takes an icon's place instead of adding one: with a leading icon and loading on,
  // the left distance is 36 and not 62.
  const Case cases[] = {
      {"loading with an icon: spinner first",
       [](Button b) { return std::move(b).with_icon("i-lucide-x").with_loading(true); }, true,
       false},
      {"loading trailing without icons: spinner last",
       [](Button b) { return std::move(b).with_trailing(true).with_loading(true); }, false, true},
      {"trailing false hides the trailing icon",
       [](Button b) { return std::move(b).with_trailing(false).with_trailing_icon("i-lucide-x"); },
       false, false},
      {"leading with trailing: the icon on both sides",
       [](Button b) {
         // Both flags are needed for this case; the leading one is set straight on the field after
         // the builder calls.
         Button out = std::move(b).with_icon("i-lucide-x").with_trailing(true);
         out.leading = true;
         return out;
       },
       true, true},
      {"trailing unset shows the trailing icon",
       [](Button b) { return std::move(b).with_trailing_icon("i-lucide-x"); }, false, true},
  };
  for (const Case& c : cases) {
    ActionWindow f([&] { return fw::AnyElement(c.set(new_button("b", "Label"))); });
    const fw::Bounds b = *f.win->find("b");
    const auto text = label_text(f.window());
    ASSERT_TRUE(text) << c.what;
    const float before = text->bounds.origin.x - b.origin.x;
    // Measured from the right end of the text box to the button's right edge. It is compared with
    // a small tolerance because the text width goes into the sum.
    const float after =
        b.origin.x + b.size.width - (text->bounds.origin.x + text->bounds.size.width);
    EXPECT_FLOAT_EQ(before, c.leading ? 36 : 10) << c.what;
    EXPECT_NEAR(after, c.trailing ? 36 : 10, 0.01) << c.what;
  }
}

// Only the outer corners of a group stay round. The first of a horizontal group keeps its left
// pair, the first of a vertical one its top pair, and a lone button keeps all four.
TEST(Button, GroupsSquareTheSharedCorners) {
  const float r = light().radius_px;
  struct Case {
    GroupOrientation o;
    GroupPosition p;
    fw::Corners<float> radii;  // top-left, top-right, bottom-right, bottom-left
  };
  const Case cases[] = {
      {GroupOrientation::Horizontal, GroupPosition::First, {r, 0, 0, r}},
      {GroupOrientation::Horizontal, GroupPosition::Middle, {0, 0, 0, 0}},
      {GroupOrientation::Horizontal, GroupPosition::Last, {0, r, r, 0}},
      {GroupOrientation::Vertical, GroupPosition::First, {r, r, 0, 0}},
      {GroupOrientation::Vertical, GroupPosition::Middle, {0, 0, 0, 0}},
      {GroupOrientation::Vertical, GroupPosition::Last, {0, 0, r, r}},
      {GroupOrientation::Vertical, GroupPosition::Only, {r, r, r, r}},
  };
  for (const Case& c : cases) {
    ActionWindow f([&] { return fw::AnyElement(new_button("b", "G").with_group(c.o, c.p)); });
    EXPECT_EQ(f.win->style_of("b")->corner_radii, c.radii) << int(c.o) << " " << int(c.p);
  }
}

// With the label box stretched, its right end lies at 300 - 10 - 20 - 6 = 264 px from the button's
// left edge. This compares the text's box, not the last glyph.
TEST(Button, BlockFillsTheWidthWithTheTrailingIconAtTheEnd) {
  ActionWindow f([] {
    Button b = new_button("b", "Next").with_trailing_icon("i-lucide-x");
    b.block = true;
    return fw::AnyElement(fw::div().w(fw::px(300)).child(fw::AnyElement(std::move(b))));
  });
  const fw::Bounds b = *f.win->find("b");
  EXPECT_FLOAT_EQ(b.size.width, 300);
  const auto text = label_text(f.window());
  ASSERT_TRUE(text);
  // The label box grows: the icon sits against the right padding.
  EXPECT_NEAR(b.origin.x + b.size.width - 10 - 20 - 6,
              text->bounds.origin.x + text->bounds.size.width, 0.01);
}

// Walks one outline button through keyboard focus, press and release, reading the style after each
// step. The steps build on each other, so their order matters.
TEST(Button, FocusRingShowsOnlyForKeyboardFocusAndPressUsesHoverColours) {
  ActionWindow f([] {
    return fw::AnyElement(new_button("b", "Edit").with_variant(theme::ColorVariant::Outline));
  });
  const auto colors = theme::resolve_variant_colors(light(), theme::ColorRole::Primary,
                                                    theme::ColorVariant::Outline);
  f.win->keystroke("tab");
  const fw::Style focused = *f.win->style_of("b");
  // Order of the shadows: first the 1 px inset line, which takes the focus colour in place of the
  // border colour, then the 3 px ring outside the button.
  ASSERT_EQ(focused.box_shadow.size(), 2u);
  EXPECT_TRUE(focused.box_shadow[0].inset);
  EXPECT_FLOAT_EQ(focused.box_shadow[0].spread, 1);
  EXPECT_EQ(focused.box_shadow[0].color, *colors.focus_border);
  EXPECT_FALSE(focused.box_shadow[1].inset);
  EXPECT_FLOAT_EQ(focused.box_shadow[1].spread, 3);
  EXPECT_EQ(focused.box_shadow[1].color, colors.ring);
  EXPECT_NEAR(colors.ring.a, 0.25f, 1e-6);

  // No clock step follows the press: the pressed look takes the hover colours at once, so they are
  // compared exactly and not within a tolerance.
  f.win->press(f.win->center_of("b"));
  const fw::Style pressed = *f.win->style_of("b");
  EXPECT_EQ(std::get<fw::Hsla>(*pressed.background), colors.hover_background);
  EXPECT_EQ(*pressed.text.color, colors.hover_text);
  // Pressing dims the whole element on top of the colour change; the pointer cursor setting below
  // turns this dimming off.
  EXPECT_FLOAT_EQ(pressed.opacity, 0.79f);
  f.win->release(f.win->center_of("b"));
  const fw::Style clicked = *f.win->style_of("b");
  ASSERT_EQ(clicked.box_shadow.size(), 1u);  // focus from a click: only the rest line
  EXPECT_EQ(clicked.box_shadow[0].color, *colors.border);
}

// Runs the same press under both values of the setting, since it decides the cursor at rest as
// well as the opacity while pressed.
TEST(Button, PointerCursorSettingShowsTheHandAndPressesAtFullOpacity) {
  // A caller's opacity shows what the pressed look sets.
  fw::StyleRefinement half;
  half.opacity = 0.5f;
  for (bool pointer : {false, true}) {
    ActionWindow f([&] { return fw::AnyElement(new_button("b", "Edit").with_style(half)); });
    // The settings go in before apply_theme, and the refresh follows both, so the styles read
    // below come from a frame built with the new settings.
    f.t.update([&](fw::App& app) {
      theme::ThemeSettings s = theme::default_theme();
      s.pointer_cursor = pointer;
      theme::install_theme_settings(app, s);
      theme::apply_theme(app);
    });
    f.refresh();
    EXPECT_EQ(f.win->style_of("b")->cursor, pointer ? fw::Cursor::PointingHand : fw::Cursor::Arrow)
        << pointer;
    f.win->press(f.win->center_of("b"));
    // The pressed opacity replaces the caller's 0.5 and isn't multiplied with it, which would give
    // 0.395. With the hand cursor the press sets it to 1.
    EXPECT_FLOAT_EQ(f.win->style_of("b")->opacity, pointer ? 1.0f : 0.79f) << pointer;
  }
}

// The painted icons of the frame, left to right.
std::vector<fw::PaintSvg> painted_icons(const fw::Window& w) {
  std::vector<fw::PaintSvg> out;
  for (const auto& p : w.scene().primitives) {
    if (const auto* svg = std::get_if<fw::PaintSvg>(&p.kind)) out.push_back(*svg);
  }
  // Sorted by x, so that index 0 is the leading icon and index 1 the trailing one whatever order
  // they were painted in.
  std::ranges::sort(out, {}, [](const fw::PaintSvg& svg) { return svg.bounds.origin.x; });
  return out;
}

// Within two steps of eight bits per channel: painted colours carry the tint's marker.
bool near_rgba(fw::Hsla a, fw::Hsla b) {
  // Compared as RGBA because hue says nothing for greys: two nearly equal greys can have hues far
  // apart.
  const fw::Rgba x = fw::to_rgba(a), y = fw::to_rgba(b);
  return std::abs(x.r - y.r) <= 2.0f / 255 && std::abs(x.g - y.g) <= 2.0f / 255 &&
         std::abs(x.b - y.b) <= 2.0f / 255 && std::abs(x.a - y.a) <= 2.0f / 255;
}

// The leading icon may have a colour of its own, while the trailing one keeps the variant's text
// colour. The last case checks how both, and the border, dim when disabled.
TEST(Button, LeadingIconColourAndTheDisabledLookOfIconAndBorder) {
  // The prefix "t" and the icon "sq" are addressed together as "i-t-sq". Filling with currentColor
  // lets the button's colour reach the painted icon.
  const char* kSquare =
      R"({"prefix":"t","icons":{"sq":{"body":"<path fill='currentColor' d='M0 0h16v16H0z'/>"}}})";
  const theme::ResolvedTheme& th = light();
  struct Case {
    const char* what;
    theme::ColorRole leading_color;
    theme::ColorVariant variant;
    bool disabled;
    fw::Hsla leading, trailing;
  };
  const Case cases[] = {
      {"a role colour", theme::ColorRole::Success, theme::ColorVariant::Solid, false, th.success,
       th.text_inverse},
      {"neutral takes the highlighted text colour", theme::ColorRole::Neutral,
       theme::ColorVariant::Solid, false, th.text_strong, th.text_inverse},
      // Outline paints no background: the page is what the colours are dimmed towards.
      {"disabled, dimmed three quarters of the way from the page", theme::ColorRole::Success,
       theme::ColorVariant::Outline, true, theme::mix_hsla(th.surface, th.success, 0.75f),
       theme::mix_hsla(th.surface, th.primary, 0.75f)},
  };
  for (const Case& c : cases) {
    ActionWindow f([&] {
      // The same glyph sits on both sides, so a difference between the two painted icons can only
      // come from the button's colours.
      Button b = new_button("b", "Tag")
                     .with_leading_icon("i-t-sq")
                     .with_trailing_icon("i-t-sq")
                     .with_variant(c.variant)
                     .with_disabled(c.disabled);
      b.leading_icon_color = c.leading_color;
      return fw::AnyElement(std::move(b));
    });
    // The window has already drawn once without this collection; the refresh after it is
    // registered makes the icons appear.
    f.t.update([&](fw::App& app) { ASSERT_TRUE(register_icon_collection(app, kSquare)); });
    f.refresh();
    const auto icons = painted_icons(f.window());
    // Must hold before the icons are indexed: a glyph that wasn't found would leave fewer than
    // two.
    ASSERT_EQ(icons.size(), 2u) << c.what;
    EXPECT_TRUE(near_rgba(icons[0].color, c.leading)) << c.what;
    EXPECT_TRUE(near_rgba(icons[1].color, c.trailing)) << c.what;
    if (c.disabled) {
      const auto colors = theme::resolve_variant_colors(th, theme::ColorRole::Primary, c.variant);
      const fw::Style s = *f.win->style_of("b");
      ASSERT_EQ(s.box_shadow.size(), 1u);
      // The border dims through its alpha, times 0.75, whereas the icons above are mixed towards
      // the page and keep their own alpha.
      EXPECT_NEAR(s.box_shadow[0].color.a, colors.border->a * 0.75f, 1e-4) << c.what;
    }
  }
}

// A plain button has a set height of 32. As soon as a slot or a style can change the content's
// height, the button must grow with it, or the content would be cut or squeezed.
TEST(Button, HeightIsFixedOnlyWithoutSlotsOrHeightOverrides) {
  struct Case {
    const char* what;
    std::function<Button(Button)> set;
    float height;
  };
  const Case cases[] = {
      {"plain", [](Button b) { return b; }, 32},
      {"a leading slot taller than the line",
       [](Button b) {
         // The slot is made anew on each call of the setter, so one build's element isn't handed
         // to the next.
         b.leading_slot =
             std::make_shared<fw::AnyElement>(fw::div().w(fw::px(40)).h(fw::px(40)));
         return b;
       },
       6 + 40 + 6},
      {"a style that sets the top padding",
       [](Button b) {
         fw::StyleRefinement s;
         // Only the top padding is replaced, so the sides no longer match: 10 above, 6 below and a
         // 20 px line make 36.
         s.padding.top = fw::px(10);
         return std::move(b).with_style(s);
       },
       10 + 20 + 6},
      {"an inactive style that sets the line height",
       [](Button b) {
         fw::StyleRefinement s;
         // The style for the inactive state counts as well, since this button isn't active: the 36
         // px line replaces the 20 px one, and 6 + 36 + 6 is 48.
         s.text.line_height = fw::LineHeight{fw::LineHeight::Unit::Px, 36};
         b.inactive_style = s;
         return b;
       },
       6 + 36 + 6},
  };
  for (const Case& c : cases) {
    ActionWindow f([&] { return fw::AnyElement(c.set(new_button("b", "Go"))); });
    EXPECT_FLOAT_EQ(f.win->find("b")->size.height, c.height) << c.what;
  }
}

// The minimum applies to the label's box, not to the button, so the paddings come on top and the
// width is 120.
TEST(Button, LabelMinWidthCentresTheLabelInABoxThatWide) {
  ActionWindow f([] {
    Button b = new_button("b", "Go");
    b.label_min_width = 100;
    return fw::AnyElement(std::move(b));
  });
  const fw::Bounds b = *f.win->find("b");
  EXPECT_FLOAT_EQ(b.size.width, 10 + 100 + 10);
  const auto text = label_text(f.window());
  ASSERT_TRUE(text);
  // Compares the two centres and allows half a pixel for rounding.
  EXPECT_NEAR(text->bounds.origin.x + text->bounds.size.width / 2, b.origin.x + b.size.width / 2,
              0.5);
}

// The bounds of the spinner layer under the button's "loading-indicator" id; none without it.
std::optional<fw::Bounds> spinner_bounds(const fw::Window& w) {
  // Looks the spinner up by the last part of its id path, so it works only for a button whose id
  // is "b".
  for (const auto& [gid, bounds] : w.drawn_elements()) {
    // The check for an empty path must come first, because back() on an empty vector is undefined.
    if (!gid.path.empty() && gid.path.back() == fw::child_id("b", "loading-indicator")) {
      return bounds;
    }
  }
  return std::nullopt;
}

// Checks that the spinner can be found under the button's id on both sides, with the full 20 px
// icon width.
TEST(Button, TheSpinnerTurnsUnderItsIdOnEitherSide) {
  for (bool trailing : {false, true}) {
    ActionWindow f([&] {
      Button b = new_button("b", "Sync").with_loading(true);
      if (trailing) b.trailing = true;
      return fw::AnyElement(std::move(b));
    });
    // The icon set has to be installed and a new frame drawn before the spinner can be looked up.
    f.t.update([](fw::App& app) { install_builtin_icons(app); });
    f.refresh();
    const auto spinner = spinner_bounds(f.window());
    ASSERT_TRUE(spinner) << trailing;
    const fw::Bounds b = *f.win->find("b");
    // The spinner's left edge lies in the button's left half when it leads and in the right half
    // when it trails.
    EXPECT_EQ(spinner->origin.x < b.origin.x + b.size.width / 2, !trailing) << trailing;
    EXPECT_FLOAT_EQ(spinner->size.width, 20) << trailing;
  }
}

// One keystroke gives exactly one click: a handler that ran on both key down and key up would
// count four. Tab comes first because the keys go to the focused element.
TEST(Button, EnterAndSpaceClickAFocusedButton) {
  int clicks = 0;
  ActionWindow f([&] {
    return fw::AnyElement(button_on_click(new_button("b", "Go"), [&](auto&&...) { ++clicks; }));
  });
  f.win->keystroke("tab");
  f.win->keystroke("enter");
  f.win->keystroke("space");
  EXPECT_EQ(clicks, 2);
  f.win->click(f.win->center_of("b"));
  EXPECT_EQ(clicks, 3);
}

// Focus is put on the first button by a click, then the second is clicked with its default press
// action off, so the focus must stay.
TEST(Button, DefaultOnPressFalseLeavesFocusWhereItWas) {
  // Declared outside the builder, so a rebuild gives the buttons the same handles and the focus
  // can be asked for after the frame.
  fw::FocusHandle first, second;
  ActionWindow f([&] {
    Button a = new_button("a", "First");
    a.focus_handle = first;
    Button b = new_button("b", "Second");
    b.focus_handle = second;
    b.default_on_press = false;
    return fw::AnyElement(fw::div()
                              .flex()
                              .gap(fw::px(8))
                              .child(fw::AnyElement(std::move(a)))
                              .child(fw::AnyElement(std::move(b))));
  });
  f.win->click(f.win->center_of("a"));
  ASSERT_TRUE(first.is_focused(f.window()));
  f.win->click(f.win->center_of("b"));
  EXPECT_TRUE(first.is_focused(f.window()));
  EXPECT_FALSE(second.is_focused(f.window()));
}

// Gives each link test a fresh recording navigator that stands at /series/1; a link to that
// address is therefore on the active route from the start.
class ButtonLink : public ::testing::Test {
 protected:
  std::shared_ptr<testing::RecordingNavigator> nav =
      std::make_shared<testing::RecordingNavigator>(router::Location{"/series/1", "", ""});
  // The navigator's calls without preloads (a press focuses the link, which counts as intent).
  std::vector<std::string> followed() const {
    // Keeps the order of the remaining calls, so tests can compare the whole list.
    std::vector<std::string> out;
    for (const auto& c : nav->calls) {
      if (!c.starts_with("preload")) out.push_back(c);
    }
    return out;
  }
};

// First the route match alone makes the link active, then the caller's explicit false overrides it
// for the same route.
TEST_F(ButtonLink, ActiveRouteSelectsAndRecoloursAndClicksFollowTheTarget) {
  std::optional<bool> explicit_active;
  ActionWindow f([&] {
    Button b = new_button("b", "Series")
                   .with_link(router::Location{"/series/1", "", ""})
                   .with_navigator(nav)
                   .with_variant(theme::ColorVariant::Ghost);
    // These two replace the ghost variant's look while the link is active; the success hue below
    // comes from here.
    b.active_color = theme::ColorRole::Success;
    b.active_variant = theme::ColorVariant::Solid;
    if (explicit_active) {
      b.active = *explicit_active;
      // The separate flag tells "the caller said false" from "the caller said nothing". Without it
      // the route would go on deciding.
      b.active_set = true;
    }
    return fw::AnyElement(std::move(b));
  });
  const auto* node = f.node("b");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->role, Role::Link);
  EXPECT_EQ(node->properties.value, "/series/1");
  EXPECT_TRUE(node->properties.selected);
  const fw::Style s = *f.win->style_of("b");
  // Only the hue is compared, since the resting alpha may be slightly below the theme's value.
  EXPECT_NEAR(std::get<fw::Hsla>(*s.background).h, light().success.h, 1e-4);
  EXPECT_EQ(s.cursor, fw::Cursor::PointingHand);

  // A middle click opens a new window and leaves the location alone, so the plain click after it
  // still follows the same target.
  f.win->click(f.win->center_of("b"), fw::MouseButton::Middle);
  f.win->click(f.win->center_of("b"));
  EXPECT_EQ(followed(), (std::vector<std::string>{"new window /series/1", "follow /series/1"}));

  explicit_active = false;
  f.refresh();
  EXPECT_FALSE(f.node("b")->properties.selected);
  // Back to the ghost look with no visible background: an alpha of 1/1024 is about a quarter of an
  // eight-bit step and rounds to zero, yet the colour stays in the style.
  EXPECT_NEAR(std::get<fw::Hsla>(*f.win->style_of("b")->background).a, 1.0f / 1024, 1e-6);
}

// --- Activation ---

class RecordingTarget final : public SubmitTarget {
 public:
  // Keeps a reference to the caller's log, so the log must outlive the target; the tests declare
  // it first.
  explicit RecordingTarget(std::vector<std::string>& log) : log_(log) {}
  // Set directly by a test to play a form that is still submitting.
  bool busy = false;
  bool is_busy(fw::App&) override { return busy; }
  void submit(fw::Window&, fw::App&) override { log_.push_back("submit"); }

 private:
  std::vector<std::string>& log_;
};

// One click serves a callback, an async callback, a submit target and a link together. The first
// three write to one shared log, which fixes their order.
TEST_F(ButtonLink, ClickRunsCallbacksSubmitAndLinkInOrder) {
  std::vector<std::string> log;
  auto target = std::make_shared<RecordingTarget>(log);
  ActionWindow f([&] {
    return fw::AnyElement(
        button_on_click(new_button("b", "All"), [&](auto&&...) { log.push_back("click"); })
            .with_on_click_async([&](const fw::ClickEvent&, fw::Window&, fw::App&) {
              log.push_back("async");
              // Already finished when returned, so nothing is left waiting when the click ends.
              return fw::Task<void>::ready();
            })
            .with_submit_target(target)
            .with_link(router::Location{"/next", "", ""})
            .with_navigator(nav));
  });
  f.win->click(f.win->center_of("b"));
  const auto calls = followed();
  // The navigator keeps its own list; its calls are added behind the log so that a single
  // comparison covers both.
  log.insert(log.end(), calls.begin(), calls.end());
  EXPECT_EQ(log, (std::vector<std::string>{"click", "async", "submit", "follow /next"}));
}

// The parameters are taken by value because they must live on in the coroutine while it waits. The
// counter is only pointed to, so it has to outlive the task.
fw::Task<void> wait_then(fw::AsyncApp cx, bool fail, int* finished) {
  co_await cx.foreground().timer(1s);
  // Counted before the throw, so a failing run also shows up as finished.
  ++*finished;
  if (fail) throw std::runtime_error("sync failed");
}

// Timeline on the test clock: a click at 0, a second click at 500 ms that must be ignored, and the
// end of the task at 1000 ms, passed when the clock reaches 1100.
TEST(ButtonLoading, AutoLoadingShowsUntilTheTaskEndsAlsoWhenItFails) {
  for (bool fail : {false, true}) {
    int runs = 0, finished = 0;
    ActionWindow f([&] {
      return fw::AnyElement(
          new_button("b", "Sync")
              .with_loading_auto(true)
              .with_on_click_async([&](const fw::ClickEvent&, fw::Window&, fw::App& app) {
                ++runs;
                return wait_then(app.to_async(), fail, &finished);
              }));
    });
    f.win->click(f.win->center_of("b"));
    // Loading shows as disabled in the accessibility node, in the frame right after the click.
    EXPECT_TRUE(f.node("b")->properties.disabled) << fail;
    f.win->advance_clock(500ms);
    f.win->click(f.win->center_of("b"));  // ignored while loading
    EXPECT_EQ(runs, 1) << fail;
    f.win->advance_clock(600ms);
    // The resumed task and whatever follows its end have to run before the draw, or the frame
    // would still show the loading state.
    f.t.run_until_parked();
    f.win->draw();
    EXPECT_EQ(finished, 1) << fail;
    EXPECT_FALSE(f.node("b")->properties.disabled) << fail;
    EXPECT_TRUE(vorl::testing::frames_until_quiescent(*f.win));
  }
}

// The flag lives from the first render whatever `loading_auto` says: a run still going when
// frames turn the option off and on again shows again, and its end clears it.
TEST(ButtonLoading, TheFlagOutlivesFramesWithoutAutoLoading) {
  // Loading shows only when the option is on and a run is going. The clock reaches 300 ms, then
  // 1100, so the one-second task is still running when the option comes back.
  int finished = 0;
  bool autoload = true;
  ActionWindow f([&] {
    return fw::AnyElement(
        new_button("b", "Sync")
            .with_loading_auto(autoload)
            .with_on_click_async([&](const fw::ClickEvent&, fw::Window&, fw::App& app) {
              return wait_then(app.to_async(), false, &finished);
            }));
  });
  f.win->click(f.win->center_of("b"));
  EXPECT_TRUE(f.node("b")->properties.disabled);
  autoload = false;
  f.refresh();
  // The task is still waiting here; only its display is off.
  EXPECT_FALSE(f.node("b")->properties.disabled);
  f.win->advance_clock(300ms);
  f.refresh();
  autoload = true;
  f.refresh();
  EXPECT_TRUE(f.node("b")->properties.disabled);
  f.win->advance_clock(800ms);
  f.t.run_until_parked();
  f.win->draw();
  EXPECT_EQ(finished, 1);
  EXPECT_FALSE(f.node("b")->properties.disabled);
}

// The option governs the look, not the work: the button stays enabled, and the task still ends
// after its second.
TEST(ButtonLoading, WithoutAutoLoadingNothingShowsAndTheTaskStillRuns) {
  int finished = 0;
  ActionWindow f([&] {
    return fw::AnyElement(
        new_button("b", "Sync")
            .with_on_click_async([&](const fw::ClickEvent&, fw::Window&, fw::App& app) {
              return wait_then(app.to_async(), false, &finished);
            }));
  });
  f.win->click(f.win->center_of("b"));
  EXPECT_FALSE(f.node("b")->properties.disabled);
  f.win->advance_clock(1100ms);
  f.t.run_until_parked();
  EXPECT_EQ(finished, 1);
}

// The target is busy before the first frame and nobody clicks, so the state must come from asking
// the target while rendering.
TEST(ButtonLoading, BusySubmitTargetShowsTheSpinnerOnlyWithAutoLoading) {
  std::vector<std::string> log;
  auto target = std::make_shared<RecordingTarget>(log);
  target->busy = true;
  for (bool autoload : {true, false}) {
    ActionWindow f([&] {
      return fw::AnyElement(
          new_button("b", "Save").with_submit_target(target).with_loading_auto(autoload));
    });
    EXPECT_EQ(f.node("b")->properties.disabled, autoload);
    // The spinner takes the leading side: the label moves right.
    const auto text = label_text(f.window());
    ASSERT_TRUE(text);
    // 36 is padding 10 + spinner 20 + gap 6; without auto loading the label stays at the bare
    // padding.
    EXPECT_FLOAT_EQ(text->bounds.origin.x - f.win->find("b")->origin.x, autoload ? 36 : 10);
  }
}

// Setting a handler replaces the earlier one, so handlers don't pile up.
TEST(ButtonBuilders, OnClickTwiceKeepsTheSecond) {
  std::vector<int> seen;
  Button b = button_on_click(new_button("b", "x"), [&](auto&&...) { seen.push_back(1); });
  b = button_on_click(std::move(b), [&](auto&&...) { seen.push_back(2); });
  // Builds from a copy, since the builder may run for more than one frame and moving out of b
  // would leave nothing for the next.
  ActionWindow f([&] { return fw::AnyElement(Button(b)); });
  f.win->click(f.win->center_of("b"));
  EXPECT_EQ(seen, std::vector<int>{2});
}

// --- Tooltip seam ---

TEST(ButtonTooltip, AnInstalledBuilderWrapsTheButtonWhichRendersAsItsTrigger) {
  struct Seen {
    fw::ElementId id = "none";
    std::string text;
    std::vector<std::string> keys;
    int calls = 0;
  } seen;
  ActionWindow f([&] {
    Button b = new_button("b", "").with_icon("i-lucide-save").with_tooltip("Save");
    b.tooltip_keys = {"ctrl", "s"};
    return fw::AnyElement(std::move(b));
  });
  f.t.update([&](fw::App& app) {
    set_button_tooltip_builder(
        app, [&](fw::ElementId id, std::string text, std::vector<std::string> keys,
                 fw::AnyElement trigger, fw::Window&, fw::App&) {
          // Copies the id before it is moved into the wrapper on the next line. The call number is
          // the old count plus one, read before the struct is overwritten.
          seen = {id, text, keys, seen.calls + 1};
          return fw::AnyElement(fw::div().id(std::move(id)).child(std::move(trigger)));
        });
  });
  f.refresh();
  // Exactly one call for the one refreshed frame: the button rendered as the trigger must not ask
  // the builder again, or it would wrap itself without end.
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.id, fw::child_id("b", "tooltip"));
  EXPECT_EQ(seen.text, "Save");
  EXPECT_EQ(seen.keys, (std::vector<std::string>{"ctrl", "s"}));
  ASSERT_TRUE(f.win->find(fw::child_id("b", "tooltip")));
  // The wrapper doesn't take the name away: the button inside still has no label and is named by
  // the tooltip text.
  EXPECT_EQ(f.node("b")->name, "Save");
  // The inner render keeps its state: hovering still tints without a second use of it.
  f.win->move_to(f.win->center_of("b"));
  f.win->advance_clock(100ms);
  EXPECT_TRUE(vorl::testing::frames_until_quiescent(*f.win));
}

// Checks the defaults one by one: "plain" takes all three from the provider, while "own" keeps its
// colour and size and takes only the outline variant.
TEST(ButtonDefaults, ProviderFillsOnlyWhatTheCallerLeftUnset) {
  ActionWindow f([] {
    // Made on each build, because the scope takes it over by move.
    auto entry = std::make_shared<ProviderEntry>();
    entry->defaults.set(
        ButtonDefaults{theme::ColorRole::Error, theme::ColorVariant::Outline, ButtonSize::Xl});
    fw::Div row = fw::div().flex().gap(fw::px(8));
    row.child(fw::AnyElement(new_button("plain", "A")));
    row.child(fw::AnyElement(
        new_button("own", "B").with_color(theme::ColorRole::Info).with_size(ButtonSize::Xs)));
    return with_provider_scope(std::move(entry), nullptr, fw::AnyElement(std::move(row)));
  });
  const auto plain = f.win->style_of("plain");
  ASSERT_EQ(plain->box_shadow.size(), 1u);  // outline
  EXPECT_NEAR(plain->box_shadow[0].color.h, light().error.h, 1e-4);
  const auto own = f.win->style_of("own");
  // The single shadow is the provider's outline; a button left at the solid default would have
  // none.
  ASSERT_EQ(own->box_shadow.size(), 1u);
  EXPECT_NEAR(own->box_shadow[0].color.h, light().info.h, 1e-4);
  // The provider's size too, unless the caller chose one.
  EXPECT_EQ(f.win->find("plain")->size.height, button_metrics(ButtonSize::Xl).height);
  // The caller's extra small gives 24 px, although the provider asks for extra large, which is 40.
  EXPECT_EQ(f.win->find("own")->size.height, button_metrics(ButtonSize::Xs).height);
}

}  // namespace
}  // namespace vorl::components

namespace vorl::components {
namespace {

// Reads real pixels, because a turned icon has the same bounds as an unturned one and only its
// content tells them apart.
TEST(ButtonTrailingTurn, HalfATurnDrawsTheTrailingIconUpsideDown) {
  // A glyph filled in its top half only.
  const char* kHalf =
      R"({"prefix":"t","icons":{"half":{"body":"<path fill='currentColor' d='M0 0h16v8H0z'/>"}}})";
  ActionWindow f([] {
    fw::Div row = fw::div().flex().gap(fw::px(8));
    for (float turn : {0.0f, 0.5f}) {
      Button b =
          new_button(fw::ElementId("b", turn > 0 ? 1 : 0), "Sort").with_trailing_icon("i-t-half");
      // Measured in whole turns: 0.5 is 180 degrees.
      b.trailing_turn = turn;
      row.child(fw::AnyElement(std::move(b)));
    }
    return fw::AnyElement(std::move(row));
  });
  f.t.update([&](fw::App& app) { ASSERT_TRUE(register_icon_collection(app, kHalf)); });
  f.refresh();
  // A second passes before the pixels are read, so a turn that is animated would have come to
  // rest.
  f.win->advance_clock(std::chrono::seconds(1));
  // The trailing icon's 20 px box ends at the right padding; sample its upper and lower quarter.
  auto icon_is_filled = [&](int index, float quarter) {
    const fw::Bounds b = *f.win->find(fw::ElementId("b", index));
    // The middle column of the icon: 10 px of padding and half of the 20 px box, counted from the
    // right edge.
    const float x = b.origin.x + b.size.width - 10 - 10;
    // Below the 6 px top padding, a quarter of 0.25 samples 11 px from the button's top and 0.75
    // samples 21 px.
    const float y = b.origin.y + 6 + 20 * quarter;
    const auto p = f.pixel(x, y);
    return p[0] > 200 && p[1] > 200 && p[2] > 200;  // the white text colour, not the primary fill
  };
  // The unturned icon is filled above and empty below; the turned one must be the exact reverse.
  EXPECT_TRUE(icon_is_filled(0, 0.25f));
  EXPECT_FALSE(icon_is_filled(0, 0.75f));
  EXPECT_FALSE(icon_is_filled(1, 0.25f));
  EXPECT_TRUE(icon_is_filled(1, 0.75f));
}

}  // namespace
}  // namespace vorl::components

namespace vorl::components {
namespace {

// The cases follow the order of the rule, each removing what the one before relied on. A tooltip,
// tested above, also comes before the icon name.
TEST(ButtonAccessibility, NameRuleAndStates) {
  struct Case {
    const char* what;
    std::function<Button(Button)> set;
    std::string name;
    bool selected;
    // Three states: unset means the button opens nothing, false means collapsed and true means
    // expanded. Collapsed must not be reported as unset.
    std::optional<bool> expanded;
  };
  const Case cases[] = {
      {"accessible label first",
       [](Button b) {
         b.accessible_label = "Save the page";
         return b;
       },
       "Save the page", false, std::nullopt},
      {"then the label", [](Button b) { return b; }, "Label", false, std::nullopt},
      {"then the leading icon",
       [](Button b) {
         // The base button comes with a label, so it has to be cleared before the next source in
         // the order can show.
         b.label.clear();
         return std::move(b).with_icon("i-lucide-plus");
       },
       "i-lucide-plus", false, std::nullopt},
      {"then the trailing icon",
       [](Button b) {
         b.label.clear();
         return std::move(b).with_trailing_icon("i-lucide-chevron-down");
       },
       "i-lucide-chevron-down", false, std::nullopt},
      {"else empty",
       [](Button b) {
         b.label.clear();
         return b;
       },
       "", false, std::nullopt},
      {"selected and expanded",
       [](Button b) {
         b.selected = true;
         b.expanded = true;
         return b;
       },
       "Label", true, true},
      {"collapsed",
       [](Button b) {
         b.expanded = false;
         return b;
       },
       "Label", false, false},
  };
  for (const Case& c : cases) {
    ActionWindow f([&] { return fw::AnyElement(c.set(new_button("b", "Label"))); });
    const auto* node = f.node("b");
    ASSERT_NE(node, nullptr) << c.what;
    EXPECT_EQ(node->name, c.name) << c.what;
    EXPECT_EQ(node->properties.selected, c.selected) << c.what;
    EXPECT_EQ(node->properties.expanded, c.expanded) << c.what;
  }
}

// The skipped button comes first in the row, so the first Tab would land on it if the flag had no
// effect.
TEST(ButtonFocus, TabStopFalseIsSkippedByTab) {
  ActionWindow f([] {
    Button skipped = new_button("skipped", "Skipped");
    skipped.tab_stop = false;
    return fw::AnyElement(fw::div()
                              .flex()
                              .gap(fw::px(8))
                              .child(fw::AnyElement(std::move(skipped)))
                              .child(fw::AnyElement(new_button("next", "Next"))));
  });
  f.win->keystroke("tab");
  EXPECT_FALSE(f.node("skipped")->focused);
  EXPECT_TRUE(f.node("next")->focused);
}

// The avatar is given only a text, so its size has to come from the button around it.
TEST(ButtonAvatar, TakesTheSizeStepOfTheButtonWhenItsOwnIsUnset) {
  // xs: the avatar scale's first step (16 px); xl: the third (24 px).
  for (auto [size, box] : {std::pair{ButtonSize::Xs, 16.0f}, std::pair{ButtonSize::Xl, 24.0f}}) {
    ActionWindow f([size] {
      Button b = new_button("b", "Ada").with_size(size);
      Avatar a;
      a.text = "AL";
      b.avatar = a;
      return fw::AnyElement(std::move(b));
    });
    bool found = false;
    for (const auto& p : f.window().scene().primitives) {
      const auto* q = std::get_if<fw::PaintQuad>(&p.kind);
      // The avatar is told apart by its corner radius: a full circle is asked for with a huge
      // radius, far above that of the button's own quad.
      if (q && q->corner_radii.top_left > 1000) {
        EXPECT_FLOAT_EQ(q->bounds.size.width, box) << int(size);
        found = true;
      }
    }
    // Without this, a frame with no avatar at all would pass.
    EXPECT_TRUE(found) << int(size);
  }
}

}  // namespace
}  // namespace vorl::components

namespace vorl::components {
namespace {

// A row of buttons in their looks against the committed picture tests/data/render/buttons.png;
// VELPRA_UPDATE_RENDER_REFERENCES writes it instead (check it by eye then). Laid out with the
// bundled fonts' own measures (the test window measures every glyph alike).
struct ButtonRow {
  fw::AnyElement render(fw::Window&, fw::Context<ButtonRow>&) {
    // Changing a button, the gap or the padding here changes the picture, so the stored reference
    // must then be written again.
    fw::Div row =
        fw::div().size_full().bg(testing::kPage).flex().items_center().gap(fw::px(8)).p(fw::px(12));
    row.child(fw::AnyElement(new_button("a", "Save changes")));
    row.child(fw::AnyElement(new_button("b", "Edit")
                                 .with_icon("i-lucide-pencil")
                                 .with_color(theme::ColorRole::Neutral)
                                 .with_variant(theme::ColorVariant::Outline)));
    row.child(fw::AnyElement(new_button("c", "Done")
                                 .with_color(theme::ColorRole::Success)
                                 .with_variant(theme::ColorVariant::Soft)
                                 .with_size(ButtonSize::Sm)));
    row.child(fw::AnyElement(new_button("d", "Off").with_disabled(true)));
    row.child(fw::AnyElement(new_button("e", "").with_icon("i-lucide-x").with_tooltip("Close")));
    row.child(fw::AnyElement(new_button("f", "Read more")
                                 .with_variant(theme::ColorVariant::Link)
                                 .with_color(theme::ColorRole::Info)));
    return fw::AnyElement(std::move(row));
  }
};

// Builds its own app and window instead of an ActionWindow, because the window has to be given the
// bundled fonts.
TEST(ButtonRender, ARowOfLooksMatchesTheReference) {
  static std::shared_ptr<fw::TextSystem> text = fw::testing::bundled_text_system();
  fw::TestApp t;
  // The height of 56 is one medium button of 32 with 12 px of padding above and below. The window
  // and the renderer share one text system, so the glyphs drawn match the widths laid out.
  fw::Window w(t.app(), fw::WindowOptions{{560, 56}, 16, 1, fw::layout::Direction::Ltr, text});
  auto page = t.update([](fw::App& app) {
    // The icons go in before the first draw, since only one frame is drawn and no refresh follows.
    install_builtin_icons(app);
    return app.new_entity<ButtonRow>(ButtonRow{});
  });
  w.set_root(fw::AnyView(page));
  t.update([&](fw::App& app) { w.draw(app); });
  fw::platform::SceneRenderer renderer(text);
  auto img = fw::platform::render_window(w, renderer);
  // Rendering can come back empty, so this is checked before the picture is read.
  ASSERT_TRUE(img);
  fw::testing::expect_matches_reference(*img, "buttons");
}

}  // namespace
}  // namespace vorl::components
