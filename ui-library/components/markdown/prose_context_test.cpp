// Runs and geometry of the prose text builder with the bundled fonts: inline-code size and shift,
// exact spacer widths, key and badge chips, the empty-line marker and right-aligned rows.

#include "ui-library/components/markdown/prose_context.h"

#include <gtest/gtest.h>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "framework/window/testing/test_window.h"
#include "ui-library/components/icon_collection.h"
#include "ui-library/components/markdown/parse.h"
#include "ui-library/components/markdown/prose.h"
#include "ui-library/theme/design.h"
#include "ui-library/theme/variant_colors.h"

namespace vorl::components {
namespace {

// Parses one paragraph and returns its inline content. The ASSERT macros cannot be used in a
// function that returns a value, so a failure is recorded and an empty text returned by hand.
RichText pc_inline(std::string_view markdown) {
  auto blocks = parse_commonmark_segment(markdown, 0);
  EXPECT_FALSE(blocks.empty());
  if (blocks.empty()) return {};
  if (const auto* p = blocks.front().node.as<ParagraphNode>()) return p->text;
  ADD_FAILURE() << "not a paragraph: " << markdown;
  return {};
}

// Looks for an exact start offset, so an offset inside a run finds nothing. The pointer refers
// into the element's own runs and must not outlive `text`.
const fw::HighlightRun* pc_run_at(const SelectableText& text, std::size_t begin) {
  for (const auto& r : text.props().runs) {
    if (r.begin == begin) return &r;
  }
  return nullptr;
}

// One text element of `rich` in a box `width` wide, drawn with the bundled fonts.
struct ProseTextWindow {
  // Draws once during construction, so the geometry can be read as soon as the object exists. The
  // icons are installed before the window is made, ahead of that first draw.
  explicit ProseTextWindow(RichText text, float width = 400, std::uint8_t align = 0)
      : rich(std::move(text)) {
    t.update([](fw::App& app) { install_builtin_icons(app); });
    // The render callback captures `this`, so the object has to stay at one address while the
    // window lives.
    win.emplace(
        t, fw::Size{600, 300},
        [this, width, align](fw::Window& w, fw::App& app) -> fw::AnyElement {
          // If the window's measurer is not a TextSystem the cast gives null, and the context
          // falls back to the 0.25 space ratio.
          ProseContext cx =
              make_prose_context(theme::current_resolved_theme(app),
                                 dynamic_cast<fw::TextSystem*>(&w.text_measurer()), selection,
                                 fw::ElementId("doc"), {}, nullptr);
          cx.app = &app;
          SelectableText element = build_text_element(cx, rich, align);
          space_ratio = cx.space_ratio;
          // Sized after the build, when the counter tells how many block indices were handed out.
          // layout() reads entry 0.
          selection->text_blocks.resize(cx.text_block_counter);
          return fw::AnyElement(fw::div()
                                    .w(fw::px(width))
                                    .text_size(fw::rems(1))
                                    .line_height({fw::LineHeight::Unit::Px, 28})
                                    .child(fw::AnyElement(std::move(element))));
        },
        1, fw::testing::bundled_text_system());
    win->draw();
  }
  // Holds good once the window has been drawn. `at` throws if no text block was built.
  const SelectableLayout& layout() const { return *selection->text_blocks.at(0)->layout; }
  // Adds up the rectangles on all rows the range touches, so a range that wraps still gives its
  // full width.
  float width_of(std::size_t start, std::size_t end) const {
    float w = 0;
    for (const auto& r : range_rects(layout(), rich.text, start, end)) w += r.size.width;
    return w;
  }

  RichText rich;
  SharedSelection selection = std::make_shared<TextSelection>();
  float space_ratio = 0;
  fw::TestApp t;
  // Declared last and so destroyed first, while the app, the selection and the text its callback
  // uses still exist.
  std::optional<fw::testing::TestWindow> win;
};

TEST(ProseText, InlineCodeSizeShiftAndSpacers) {
  const RichText rich = pc_inline("say `code` now");
  ASSERT_EQ(rich.code_spans.size(), 1u);
  const auto code = rich.code_spans[0];
  // A bare context is enough here: its defaults are 14 px code in 16 px text, and no fonts are
  // needed to check the runs.
  ProseContext cx;
  cx.space_ratio = 0.25f;
  const SelectableText body = build_text_element(cx, rich, 0);
  // The code begins two bytes into its span, after the no-break space. The builder splits the
  // styled run there, which is why a run starts at exactly this offset.
  const auto* run = pc_run_at(body, code.start + 2);
  ASSERT_TRUE(run && run->script);
  EXPECT_EQ(run->script->size, 1400u);
  EXPECT_EQ(run->script->shift, -78);
  EXPECT_EQ(run->font_weight, 500);
  ASSERT_TRUE(run->font_family);
  EXPECT_EQ(run->font_fallbacks.front(), "DejaVu Sans Mono");
  // In a level-2 heading the code is 20 px in 24 px text.
  cx.text_size = 24;
  cx.code_size = 20;
  const SelectableText heading = build_text_element(cx, rich, 0);
  // 20 * 0.36 = 7.2 less 24 * 0.3635 = 8.724 is -1.524 px, stored as -152.
  EXPECT_EQ(pc_run_at(heading, code.start + 2)->script->shift, -152);
  // Block indices follow the counter.
  EXPECT_EQ(body.props().block_index, 0u);
  EXPECT_EQ(heading.props().block_index, 1u);

  // Here the ratio is measured from the bundled font, so the spacers must come to 7 px whatever
  // that font's own space width is.
  ProseTextWindow w(rich);
  EXPECT_NEAR(w.width_of(code.start, code.start + 2), 7, 0.01);
  EXPECT_NEAR(w.width_of(code.end - 2, code.end), 7, 0.01);
}

TEST(ProseText, KeyAndBadgeChips) {
  const RichText rich = pc_inline("press :kbd{value=k} or :badge[New]{color=warning variant=outline}");
  ASSERT_EQ(rich.component_spans.size(), 2u);
  ProseTextWindow w(rich);
  // This context has neither an app nor a text system, which is enough to check the chip boxes;
  // the window above supplies the real widths.
  ProseContext cx;
  const SelectableText text = build_text_element(cx, rich, 0);
  const auto& decorations = *text.props().decorations;
  ASSERT_EQ(decorations.size(), 2u);
  const auto& key = std::get<ChipBox>(decorations[0].kind);
  EXPECT_EQ(key.height, 20);
  EXPECT_TRUE(key.border.has_value());
  const auto& badge = std::get<ChipBox>(decorations[1].kind);
  EXPECT_EQ(badge.height, 24);
  EXPECT_EQ(badge.radius, 999);
  EXPECT_EQ(badge.border, theme::resolve_variant_colors(cx.theme, theme::ColorRole::Warning,
                                                        theme::ColorVariant::Outline)
                              .ring);
  // A one-letter key is narrower than 12 px: its chip is exactly 20 px wide.
  const auto k = rich.component_spans[0];
  // The range takes in both spacers and the label, so the sum is (20 - w) / 2 twice plus w. The
  // tolerance leaves room for sizes rounded to hundredths of a pixel.
  EXPECT_NEAR(w.width_of(k.start, k.end), 20, 0.02);
}

TEST(ProseText, SelectedEmptyLineShowsAMarker) {
  RichText rich;
  push_styled_text(rich, "one\n\ntwo", TextStyle{});
  ProseTextWindow w(rich);
  const auto rects = range_rects(w.layout(), rich.text, 0, rich.text.size());
  // There is one rectangle a row, the empty middle row included. It has no glyphs to cover, so it
  // gets a marker 4 px wide, as tall as the 28 px line and set at the left edge.
  ASSERT_EQ(rects.size(), 3u);
  EXPECT_FLOAT_EQ(rects[1].size.width, 4);
  EXPECT_FLOAT_EQ(rects[1].size.height, 28);
  EXPECT_FLOAT_EQ(rects[1].origin.x, w.layout().bounds.origin.x);
}

TEST(ProseText, RightAlignedRowsMoveTheirRectangles) {
  RichText rich;
  push_styled_text(rich, "short words that wrap onto two rows", TextStyle{});
  // A box of 160 px makes the text wrap, and alignment 2 sets the rows to the right.
  ProseTextWindow w(rich, 160, 2);
  const auto& l = w.layout();
  const auto rects = range_rects(l, rich.text, 0, rich.text.size());
  ASSERT_GE(rects.size(), 2u);
  for (const auto& r : rects) {
    // Each row ends at the right edge (trailing spaces aside).
    EXPECT_NEAR(r.origin.x + r.size.width, l.bounds.origin.x + l.bounds.size.width, 6) << r.origin.x;
  }
}

// A colour or variant name that is not written exactly falls back to primary and subtle.
TEST(ProseText, BadgeColourAndVariantFallBack) {
  struct Case {
    const char* md;
    theme::ColorRole color;
    theme::ColorVariant variant;
  };
  const Case cases[] = {
      {":badge[A]{color=warning variant=outline}", theme::ColorRole::Warning,
       theme::ColorVariant::Outline},
      {":badge[A]{color=Warning variant=outline}", theme::ColorRole::Primary,
       theme::ColorVariant::Outline},
      {":badge[A]{color=error variant=Solid}", theme::ColorRole::Error, theme::ColorVariant::Subtle},
      {":badge[A]{variant=solid}", theme::ColorRole::Primary, theme::ColorVariant::Solid},
      {":badge[A]", theme::ColorRole::Primary, theme::ColorVariant::Subtle},
  };
  for (const auto& c : cases) {
    const RichText rich = pc_inline(std::string("x ") + c.md);
    ProseContext cx;
    // The expected colours are resolved from this same theme, so the cases test how names are
    // chosen, not particular colour values.
    cx.theme = theme::resolve_theme(theme::default_theme(), false);
    const SelectableText text = build_text_element(cx, rich, 0);
    ASSERT_EQ(text.props().decorations->size(), 1u) << c.md;
    const auto& chip = std::get<ChipBox>(text.props().decorations->front().kind);
    const auto want = theme::resolve_variant_colors(cx.theme, c.color, c.variant);
    EXPECT_EQ(chip.background, want.background) << c.md;
    EXPECT_EQ(chip.border, want.ring) << c.md;
    const auto span = rich.component_spans.at(0);
    // The label's run starts after the leading two-byte spacer and carries the badge's text
    // colour.
    const auto* label = pc_run_at(text, span.start + 2);
    ASSERT_TRUE(label) << c.md;
    EXPECT_EQ(label->color, want.foreground) << c.md;
    EXPECT_EQ(label->font_weight, 500) << c.md;
  }
}

// Code in a link takes the link colour and keeps the code weight; bold code is 700.
TEST(ProseText, CodeInLinksAndBoldCode) {
  struct Case {
    const char* md;
    bool link;
    std::uint16_t weight;
  };
  const Case cases[] = {{"a [`c`](u) b", true, 500}, {"a **`c`** b", false, 700},
                        {"a `c` b", false, 500}};
  for (const auto& c : cases) {
    const RichText rich = pc_inline(c.md);
    ASSERT_EQ(rich.code_spans.size(), 1u) << c.md;
    ProseContext cx;
    cx.theme = theme::resolve_theme(theme::default_theme(), false);
    // The builder reads `link_color` from the context and not from the theme. make_prose_context
    // would have set it, but this context is built by hand.
    cx.link_color = cx.theme.primary;
    const SelectableText text = build_text_element(cx, rich, 0);
    // The run at this offset is the product of both steps: colour and weight from the styled run,
    // the mono family from the patch laid over it.
    const auto* run = pc_run_at(text, rich.code_spans[0].start + 2);
    ASSERT_TRUE(run) << c.md;
    EXPECT_EQ(run->color, c.link ? cx.theme.primary : cx.theme.text_strong) << c.md;
    EXPECT_EQ(run->font_weight, c.weight) << c.md;
  }
}

TEST(ProseText, ApplyRunStyleSplitsOrInserts) {
  std::vector<fw::HighlightRun> runs(1);
  runs[0].begin = 0;
  runs[0].end = 10;
  runs[0].color = fw::rgb(0xff0000);
  fw::HighlightRun patch;
  patch.font_weight = 700;
  // Cuts 0..10 into 0..3, 3..5 and 5..10. The middle part gains the patch's weight and keeps the
  // red it had, because the patch sets no colour.
  apply_run_style(runs, 3, 5, patch);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[1].begin, 3u);
  EXPECT_EQ(runs[1].end, 5u);
  EXPECT_EQ(runs[1].font_weight, 700);
  EXPECT_EQ(runs[1].color, fw::rgb(0xff0000));
  apply_run_style(runs, 12, 14, patch);  // past every run: inserted
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[3].begin, 12u);
  // An inserted run has no run beneath it to take values from, so it holds just what the patch
  // sets.
  EXPECT_FALSE(runs[3].color.has_value());
}

TEST(ProseText, BlockMargins) {
  struct Case {
    Node node;
    bool tight;
    BlockMargins expected;
  };
  HeadingNode h2;
  h2.level = 2;
  HeadingNode h5;
  h5.level = 5;
  ComponentNode kbd;
  kbd.name = "kbd";
  ComponentNode card;
  card.name = "Card";
  // Tight zeroes the paragraph but leaves the footnote and the code block alone. Level 5 takes the
  // default heading margins, and "Card" is not one of the inline component names, so it gets the
  // usual 20.
  const Case cases[] = {
      {Node{ParagraphNode{}}, false, {20, 20}}, {Node{ParagraphNode{}}, true, {0, 0}},
      {Node{h2}, false, {48, 24}},              {Node{h5}, false, {24, 8}},
      {Node{RuleNode{}}, false, {48, 48}},      {Node{FootnoteNode{}}, true, {8, 8}},
      {Node{kbd}, false, {0, 0}},               {Node{card}, false, {20, 20}},
      {Node{CodeBlockNode{}}, true, {20, 20}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(block_margins(c.node, c.tight), c.expected) << static_cast<int>(c.node.kind());
  }
}

}  // namespace
}  // namespace vorl::components
