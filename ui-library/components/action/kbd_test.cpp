/*
 * Checks the key-name lookup on its own and key caps as they are painted. The cap tests hand a Kbd
 * to one helper, which renders it alone in a test window and collects the box, outline and label
 * from the scene. Those parts are then compared with the theme's colours and the expected sizes.
 */
#include "ui-library/components/action/kbd.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/window/testing/test_window.h"
#include "ui-library/components/action/key_glyph.h"
#include "ui-library/testing/alloc_count.h"

namespace vorl::components {
namespace {

// Lists all 22 names of the table, then near misses: another case, a trailing space, a short form
// and the empty name must come back as they went in.
TEST(KeyGlyph, KnownNamesOnlyAndExactly) {
  const std::pair<const char*, const char*> cases[] = {
      {"alt", "Alt"},         {"ctrl", "Ctrl"},      {"meta", "Ctrl"},       {"escape", "Esc"},
      {"win", "⊞"},           {"tab", "⇥"},          {"home", "↖"},          {"end", "↘"},
      {"shift", "⇧"},         {"enter", "↵"},        {"option", "⌥"},        {"command", "⌘"},
      {"control", "⌃"},       {"delete", "⌦"},       {"backspace", "⌫"},     {"capslock", "⇪"},
      {"pageup", "⇞"},        {"pagedown", "⇟"},     {"arrowup", "↑"},       {"arrowdown", "↓"},
      {"arrowleft", "←"},     {"arrowright", "→"},
      // Exact and case-sensitive: anything else comes back unchanged.
      {"Shift", "Shift"},     {"esc", "esc"},        {"up", "up"},           {"space", "space"},
      {"f5", "f5"},           {"", ""},              {"ctrl ", "ctrl "},     {"CTRL", "CTRL"},
  };
  for (auto [name, glyph] : cases) EXPECT_EQ(key_name_glyph(name), glyph) << name;
}

// A known name's label is a constant handed out without allocating; an unknown name's text is the
// result's own, so it stays when the name it came from is gone.
TEST(KeyGlyph, KnownLabelsAreConstantsAndOthersOwnTheirText) {
  std::optional<velpra::text::SharedString> shift;
  (void)key_name_glyph("shift");  // the table is made on the first ask
  // The table was built by the call above, so its one-time cost stays out of this count.
  EXPECT_EQ(vorl::testing::allocations_during([&] { shift = key_name_glyph("shift"); }), 0u);
  EXPECT_EQ(*shift, "⇧");
  // Equal text would also hold for a copy; this asks that two lookups share one text.
  EXPECT_TRUE(key_name_glyph("shift").shares(*shift));

  // Longer than the inline buffer of the common std::string implementations, so the name has a
  // heap block of its own that can be freed.
  const std::string long_name(48, 'k');
  // The temporary name dies at the end of this statement. A label that merely viewed it would
  // dangle from here on.
  auto label = key_name_glyph(std::string(long_name));
  // The freed block of the name is the next of its size handed out.
  const std::string other(48, 'x');
  EXPECT_EQ(label, long_name);
  EXPECT_EQ(other, std::string(48, 'x'));
}

// The painted parts of one cap drawn alone in a window.
struct DrawnCap {
  std::optional<fw::PaintQuad> box;
  std::optional<fw::PaintShadow> outline;
  std::optional<fw::PaintText> label;
};

// Returns copies of the primitives, so the result outlives the window. A part that was not painted
// stays empty, and if several primitives of one kind were painted the last one is kept.
DrawnCap draw_cap(Kbd cap) {
  fw::TestApp t;
  fw::testing::TestWindow w(t, {200, 100}, [&](fw::Window&, fw::App&) {
    // Rendering consumes a Kbd, so each run of this builder gives away a copy and leaves the
    // captured cap whole for another frame.
    return fw::AnyElement(fw::div().flex().items_start().child(Kbd(cap)));
  });
  DrawnCap out;
  for (const auto& p : w.window().scene().primitives) {
    if (const auto* q = std::get_if<fw::PaintQuad>(&p.kind)) out.box = *q;
    if (const auto* s = std::get_if<fw::PaintShadow>(&p.kind)) out.outline = *s;
    if (const auto* x = std::get_if<fw::PaintText>(&p.kind)) out.label = *x;
  }
  return out;
}

TEST(Kbd, DefaultCapIsAnOutlinedNeutralKey) {
  // The expected colours are read from the default theme resolved here, so the comparisons hold
  // only while the test window draws with that same theme.
  theme::ResolvedTheme th = theme::resolve_theme(theme::default_theme(), false);
  DrawnCap cap = draw_cap(Kbd("ctrl"));
  ASSERT_TRUE(cap.box && cap.outline && cap.label);
  EXPECT_FLOAT_EQ(cap.box->bounds.size.height, 20);
  // The height is also the minimum width; a label with its padding may make the cap wider, so this
  // is a lower bound.
  EXPECT_GE(cap.box->bounds.size.width, 20);
  EXPECT_EQ(cap.box->background, fw::Fill(th.surface));
  // The cap divides the theme's radius by 1.5, so 4 corresponds to a theme radius of 6.
  EXPECT_FLOAT_EQ(cap.box->corner_radii.top_left, 4);
  EXPECT_TRUE(cap.outline->shadow.inset);
  EXPECT_FLOAT_EQ(cap.outline->shadow.spread, 1);
  EXPECT_FLOAT_EQ(cap.outline->shadow.blur, 0);
  EXPECT_EQ(cap.outline->shadow.color, th.line_strong);
  EXPECT_EQ(cap.label->text, "CTRL");
  EXPECT_FLOAT_EQ(cap.label->font_size, 11);
  EXPECT_FLOAT_EQ(cap.label->line_height, 20);
  EXPECT_EQ(cap.label->style.font_weight, 500);
  EXPECT_EQ(cap.label->style.color, th.text_body);
  EXPECT_EQ(cap.label->style.font_family, "Public Sans");
}

// "shift" becomes a symbol that upper-casing leaves alone. The other names are not in the table
// and are simply upper-cased.
TEST(Kbd, LabelsAreGlyphsInUpperCase) {
  EXPECT_EQ(kbd_label("shift"), "⇧");
  EXPECT_EQ(kbd_label("f5"), "F5");
  EXPECT_EQ(kbd_label("k"), "K");
  EXPECT_EQ(kbd_label("Double-click"), "DOUBLE-CLICK");
}

TEST(Kbd, SizesShareTwoHeightsAboveAndBelowTheDefault) {
  const std::pair<KbdSize, float> cases[] = {
      {KbdSize::Xs, 16}, {KbdSize::Sm, 16}, {KbdSize::Lg, 24}, {KbdSize::Xl, 24}};
  for (auto [size, height] : cases) {
    DrawnCap cap = draw_cap(Kbd("k").size(size));
    ASSERT_TRUE(cap.box && cap.label);
    EXPECT_FLOAT_EQ(cap.box->bounds.size.height, height) << int(size);
    // The line height equals the box height, which keeps the label centred at each size.
    EXPECT_FLOAT_EQ(cap.label->line_height, height) << int(size);
  }
}

// The outline is a shadow added only when the resolved colours have a ring, so for these variants
// the scene must hold no shadow at all.
TEST(Kbd, VariantsWithoutARingDrawNoOutline) {
  for (auto variant : {theme::ColorVariant::Solid, theme::ColorVariant::Soft,
                       theme::ColorVariant::Ghost, theme::ColorVariant::Link}) {
    DrawnCap cap = draw_cap(Kbd("k").color(theme::ColorRole::Primary).variant(variant));
    EXPECT_FALSE(cap.outline) << int(variant);
  }
  DrawnCap subtle = draw_cap(Kbd("k").variant(theme::ColorVariant::Subtle));
  EXPECT_TRUE(subtle.outline);
}

TEST(Kbd, CallerStyleGoesOverTheCap) {
  fw::StyleRefinement style;
  // The cap sets a text colour itself, so this passes only if the caller's style is applied after
  // it.
  style.text.color = fw::Hsla{0.5f, 1, 0.5f, 1};
  DrawnCap cap = draw_cap(Kbd("k").style(style));
  ASSERT_TRUE(cap.label);
  EXPECT_EQ(cap.label->style.color, (fw::Hsla{0.5f, 1, 0.5f, 1}));
}

}  // namespace
}  // namespace vorl::components
