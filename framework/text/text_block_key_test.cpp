// A text block's key tells blocks apart by every field a block depends on, and by nothing else:
// a stored key is found again by a probe of the same values, and by no probe that differs in one.
#include "framework/text/text_block_key.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace fw {
namespace {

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
  struct Case {
    const char* what;
    std::function<void(Block&)> change;
    bool same;
  };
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
      {"the colour", [](Block& b) { b.style.color = rgb(0xff0000); }, false},
      {"a highlight run", [bold](Block& b) { b.runs = {bold}; }, false},
  };
  const Block base;
  for (const auto& c : cases) {
    Block changed = base;
    c.change(changed);
    std::unordered_map<TextBlockKey, int, TextBlockKeyHash, TextBlockKeyEqual> cache;
    cache.emplace(to_key(base.probe()), 1);
    EXPECT_EQ(cache.contains(changed.probe()), c.same) << c.what;
    EXPECT_EQ(same_block(to_key(changed.probe()), to_key(base.probe())), c.same) << c.what;
    if (c.same) EXPECT_EQ(changed.probe().hash, base.probe().hash) << c.what;
  }
}

TEST(TextBlockKey, RunsAreToldApartByEachField) {
  Block a, b;
  HighlightRun run;
  run.begin = 0;
  run.end = 4;
  a.runs = {run};
  run.font_family = "JetBrains Mono";
  b.runs = {run};
  EXPECT_FALSE(same_block(a.probe(), to_key(b.probe())));
  run.font_family.reset();
  run.script = RunScript{RunScript::Kind::Superscript};
  b.runs = {run};
  EXPECT_FALSE(same_block(a.probe(), to_key(b.probe())));
  b.runs = a.runs;
  EXPECT_TRUE(same_block(a.probe(), to_key(b.probe())));
}

}  // namespace
}  // namespace fw
