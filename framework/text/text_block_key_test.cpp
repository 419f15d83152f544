// A text block's key tells blocks apart by every field shaping depends on, and by nothing else:
// a stored key is found again by a probe of the same values, and by no probe that differs in one.
// The blocks of a key are kept by colour.
#include "framework/text/text_block_key.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace fw {
namespace {

// Owns the values its probe points into, so a Block has to stay alive and unchanged while a probe
// of it is in use. The defaults are the base that the cases below depart from.
struct Block {
  std::string text = "Library";
  float font_size = 14;
  float line_height = 20;
  TextStyle style;
  TextWrap wrap{TextWrap::Kind::Width, 120};
  std::vector<HighlightRun> runs;

  TextBlockProbe probe() const {
    ResolvedTextStyle r;
    r.style = &style;
    r.font_size = font_size;
    r.line_height = line_height;
    return text_block_probe(text, r, style, runs, wrap);
  }
};

TEST(TextBlockKey, AStoredKeyIsFoundByTheSameValuesOnly) {
  HighlightRun bold;
  bold.begin = 0;
  bold.end = 3;
  bold.font_weight = 700;
  // One change to the base block, and whether the changed block must still have the same key.
  struct Case {
    const char* what;
    std::function<void(Block&)> change;
    bool same;
  };
  // Each change touches a single field, so a failure names the field that was missed. The two
  // changed texts cover equal length with another last letter, and a shorter text that matches as
  // far as it goes.
  const std::vector<Case> cases = {
      {"nothing", [](Block&) {}, true},
      {"the alignment, which wrapping does not read",
       [](Block& b) { b.style.align = TextAlign::Center; }, true},
      {"the text", [](Block& b) { b.text = "Librarz"; }, false},
      {"a text that is a prefix", [](Block& b) { b.text = "Librar"; }, false},
      {"the font size", [](Block& b) { b.font_size = 15; }, false},
      {"the line height", [](Block& b) { b.line_height = 21; }, false},
      {"the width", [](Block& b) { b.wrap.width = 121; }, false},
      {"the wrap kind", [](Block& b) { b.wrap.kind = TextWrap::Kind::MinContent; }, false},
      {"the family", [](Block& b) { b.style.font_family = "Inter"; }, false},
      {"a feature", [](Block& b) { b.style.font_features = {"tnum"}; }, false},
      {"a fallback", [](Block& b) { b.style.font_fallbacks = {"Noto Sans"}; }, false},
      {"the weight", [](Block& b) { b.style.font_weight = 600; }, false},
      {"the slant", [](Block& b) { b.style.font_style = FontStyle::Italic; }, false},
      {"no wrapping", [](Block& b) { b.style.white_space = WhiteSpace::NoWrap; }, false},
      {"a line clamp", [](Block& b) { b.style.line_clamp = 1; }, false},
      {"a truncation mark", [](Block& b) { b.style.truncation = "…"; }, false},
      {"an underline", [](Block& b) { b.style.underline = true; }, false},
      {"the colour, which shaping does not read",
       [](Block& b) { b.style.color = rgb(0xff0000); }, true},
      {"a highlight run", [bold](Block& b) { b.runs = {bold}; }, false},
  };
  const Block base;
  for (const auto& c : cases) {
    Block changed = base;
    c.change(changed);
    // The cache holds the base key alone, so a hit can only be a match with the base. The hash and
    // equality types are transparent, which lets contains take a probe without building a key.
    std::unordered_map<TextBlockKey, int, TextBlockKeyHash, TextBlockKeyEqual> cache;
    cache.emplace(to_key(base.probe()), 1);
    EXPECT_EQ(cache.contains(changed.probe()), c.same) << c.what;
    // The same answer is expected between two stored keys, which also checks that to_key copied
    // every field that matters.
    EXPECT_EQ(same_block(to_key(changed.probe()), to_key(base.probe())), c.same) << c.what;
    // Equal keys must hash equally or the map would miss them. Different keys may collide, so
    // nothing is asserted about their hashes.
    if (c.same) { EXPECT_EQ(changed.probe().hash, base.probe().hash) << c.what; }
  }
}

// The runs compared here share their bounds, and the hash covers no more of a run than that. The
// hashes are therefore equal, and only the field comparison can tell the blocks apart.
TEST(TextBlockKey, RunsAreToldApartByEachField) {
  Block a, b;
  HighlightRun run;
  run.begin = 0;
  run.end = 4;
  a.runs = {run};
  run.font_family = "JetBrains Mono";
  b.runs = {run};
  EXPECT_FALSE(same_block(a.probe(), to_key(b.probe())));
  // The family is cleared first so that the script is the only difference left.
  run.font_family.reset();
  run.script = RunScript{RunScript::Kind::Superscript};
  b.runs = {run};
  EXPECT_FALSE(same_block(a.probe(), to_key(b.probe())));
  b.runs = a.runs;
  EXPECT_TRUE(same_block(a.probe(), to_key(b.probe())));
}

// A block of two rows with an underline and a run background, all in `color` but the background.
std::shared_ptr<const TextBlock> painted_block(Hsla color) {
  auto layout = std::make_shared<LineLayout>();
  for (int r = 0; r < 2; ++r) {
    TextRow row;
    row.glyphs = {GlyphRun{FontId{1}, color, {7, 8}, {{0, 0}, {6, 0}}},
                  GlyphRun{FontId{2}, color, {9}, {{12, 0}}}};
    row.decorations = {{TextDecoration::Kind::Background, 0, 6, -10, 14, rgb(0xffff00)},
                       {TextDecoration::Kind::Underline, 0, 18, 2, 1, color},
                       {TextDecoration::Kind::Strikethrough, 0, 18, -4, 1, color}};
    layout->rows.push_back(std::move(row));
  }
  auto block = std::make_shared<TextBlock>();
  // The second line has no layout, which exercises the branch of recolored that leaves such lines
  // alone.
  block->lines = {WrappedLine(layout), WrappedLine()};
  block->line_height = 20;
  block->size = {18, 40};
  return block;
}

TEST(ColoredBlocks, AnotherColourIsTheSameBlockRecolouredUnlessARunSetsOne) {
  const Hsla ink = rgb(0x202020), red = rgb(0xff0000);
  ColoredBlocks kept;
  EXPECT_EQ(kept.derive(ink, {}), nullptr) << "nothing kept: shaped anew";
  const auto dark = painted_block(ink);
  kept.keep(ink, dark);
  // This compares pointers: a colour already kept returns the very same block, not a copy.
  EXPECT_EQ(kept.derive(ink, {}), dark);

  // Deriving does not store its result, so red is still not among the kept colours when it is
  // asked for again below.
  const auto derived = kept.derive(red, {});
  ASSERT_NE(derived, nullptr);
  const auto expected = painted_block(red);
  EXPECT_EQ(derived->lines[0].layout()->rows, expected->lines[0].layout()->rows)
      << "glyphs and lines in the new colour, the background as it was";
  EXPECT_EQ(derived->lines[1].layout(), nullptr);
  EXPECT_EQ(derived->size, expected->size);
  EXPECT_EQ(dark->lines[0].layout()->rows.front().glyphs.front().color, ink)
      << "the kept block is not changed";

  HighlightRun own{.begin = 0, .end = 1, .color = rgb(0x00ff00)};
  HighlightRun bold{.begin = 0, .end = 1, .font_weight = 700};
  // A kept colour would be returned whatever the runs say; the null here comes from the run's
  // colour because red was never kept.
  EXPECT_EQ(kept.derive(red, std::span(&own, 1)), nullptr) << "a run's own colour stays";
  EXPECT_NE(kept.derive(red, std::span(&bold, 1)), nullptr);
}

TEST(ColoredBlocks, KeepsTheLatestColoursAndDropsTheLeastRecent) {
  ColoredBlocks kept;
  std::vector<std::shared_ptr<const TextBlock>> blocks;
  // One block more than fits: with kColors at 4 this makes five, with hues from 0 to 0.4.
  for (std::size_t i = 0; i <= ColoredBlocks::kColors; ++i) {
    blocks.push_back(painted_block(Hsla{static_cast<float>(i) / 10, 0.5f, 0.5f, 1}));
  }
  auto hue = [](std::size_t i) { return Hsla{static_cast<float>(i) / 10, 0.5f, 0.5f, 1}; };
  // Keeping 0 to 3 in turn leaves the order 3, 2, 1, 0, the latest first.
  for (std::size_t i = 0; i < ColoredBlocks::kColors; ++i) kept.keep(hue(i), blocks[i]);
  // The first is asked for again, so the second is the least recent when one more comes.
  kept.keep(hue(0), blocks[0]);
  // Keeping 0 again gave 0, 3, 2, 1, so hue 4 takes the place of 1 and the order becomes 4, 0, 3,
  // 2.
  kept.keep(hue(ColoredBlocks::kColors), blocks[ColoredBlocks::kColors]);
  EXPECT_EQ(kept.find(hue(0)), blocks[0]);
  EXPECT_EQ(kept.find(hue(1)), nullptr);
  for (std::size_t i = 2; i <= ColoredBlocks::kColors; ++i) EXPECT_EQ(kept.find(hue(i)), blocks[i]);
  // Kept again in a colour it has: replaced, not added.
  kept.keep(hue(2), blocks[0]);
  EXPECT_EQ(kept.find(hue(2)), blocks[0]);
  EXPECT_EQ(kept.find(hue(3)), blocks[3]);
}

}  // namespace
}  // namespace fw
