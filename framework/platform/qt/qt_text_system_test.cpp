#include "framework/platform/qt/qt_text_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "framework/platform/qt/detail/qt_text_engine.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "framework/text/bundled_fonts.h"
#include "framework/window/testing/test_window.h"

// g++ 12 takes the truncation mark these tests assign for uninitialised where it
// inlines std::variant or std::optional (a false alarm of its -O2 flow analysis).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace fw {
namespace {

std::vector<TextRun> plain(std::size_t len, Font font = {}) {
  TextRun run;
  run.len = len;
  run.font = std::move(font);
  return {run};
}

class QtText : public ::testing::Test {
 protected:
  std::shared_ptr<TextSystem> text = testing::bundled_text_system();

  ShapedLine line(std::string_view s, float size = 14) {
    return text->shape_line(s, size, plain(s.size()));
  }
};

TEST_F(QtText, BundledFacesRegisterAndMeasureWithoutFallback) {
  auto families = text->all_font_families();
  EXPECT_NE(std::find(families.begin(), families.end(), "Public Sans"), families.end());
  auto h = text->advance(Font{}, 14, U'H');
  ASSERT_TRUE(h);
  EXPECT_GT(*h, 5);
  EXPECT_LT(*h, 14);
  // Wider at a heavier weight.
  auto bold = text->advance(Font{.weight = 700}, 14, U'H');
  ASSERT_TRUE(bold);
  EXPECT_GT(*bold, *h);
  // Public Sans has no ⌘; an unknown family cannot be measured.
  EXPECT_FALSE(text->advance(Font{}, 14, U'⌘'));
  EXPECT_FALSE(text->advance(Font{.family = "No Such Family"}, 14, U'H'));
}

TEST_F(QtText, RejectedFontDataIsAnError) {
  static const std::uint8_t junk[] = {1, 2, 3, 4};
  std::span<const std::uint8_t> files[] = {junk};
  auto result = text->add_fonts(files);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().display(), "the font number 1 of 1 could not be loaded");
}

TEST_F(QtText, ShapedLineSpeaksUtf8Offsets) {
  auto l = line("héllo");
  EXPECT_EQ(l.len(), 6u);
  // Caret stops at each character's first byte.
  std::vector<float> xs;
  for (std::size_t ix : {0u, 1u, 3u, 4u, 5u, 6u}) xs.push_back(l.x_for_index(ix));
  EXPECT_TRUE(std::is_sorted(xs.begin(), xs.end()));
  EXPECT_EQ(xs.front(), 0);
  EXPECT_FLOAT_EQ(xs.back(), l.width());
  // Inside the two bytes of é the caret stands before it.
  EXPECT_EQ(l.x_for_index(2), l.x_for_index(1));
  EXPECT_EQ(l.closest_index_for_x(xs[2] + 0.1f), 3u);
  EXPECT_EQ(l.closest_index_for_x(-50), 0u);
  EXPECT_EQ(l.closest_index_for_x(500), 6u);
  EXPECT_EQ(l.index_for_x((xs[1] + xs[2]) / 2), 1u);
  EXPECT_FALSE(l.index_for_x(l.width() + 1));
  EXPECT_FALSE(l.index_for_x(-1));
}

TEST_F(QtText, MissingGlyphsFallBackToInstalledFonts) {
  auto l = line("a⌘b");
  ASSERT_EQ(l.glyph_runs().size(), 3u);
  EXPECT_NE(l.glyph_runs()[1].font, l.glyph_runs()[0].font);
  EXPECT_EQ(l.glyph_runs()[0].font, l.glyph_runs()[2].font);
  EXPECT_NE(l.glyph_runs()[1].glyphs.at(0), 0u);  // not the missing-glyph box
  // An unknown family falls back the same way and still draws.
  auto unknown = text->shape_line("abc", 14, plain(3, Font{.family = "No Such Family"}));
  EXPECT_GT(unknown.width(), 10);
}

TEST_F(QtText, FractionalSizesScaleTheAdvances) {
  float w14 = line("Reading list", 14).width();
  float w145 = line("Reading list", 14.5f).width();
  EXPECT_NEAR(w145 / w14, 14.5f / 14, 0.002);
}

TEST_F(QtText, RightToLeftTextGivesVisualPositions) {
  auto l = line("שלום");
  EXPECT_EQ(l.len(), 8u);
  // The first character is at the right.
  EXPECT_FLOAT_EQ(l.x_for_index(0), l.width());
  EXPECT_NEAR(l.x_for_index(8), 0, 0.01);
  EXPECT_LT(l.x_for_index(4), l.x_for_index(2));
}

TEST_F(QtText, MalformedInputIsShapedNotRefused) {
  std::string bad =
      "\xff\xfe"
      "ab\xe2\x82";                              // stray bytes and a cut sequence
  auto l = text->shape_line(bad, 14, plain(3));  // a run that ends mid-text
  EXPECT_EQ(l.len(), bad.size());
  EXPECT_EQ(l.closest_index_for_x(1e6f), bad.size());
  auto none = text->shape_line("", 14, {});
  EXPECT_EQ(none.width(), 0);
  EXPECT_EQ(none.closest_index_for_x(3), 0u);
  // Runs too long for the text, and a run boundary inside a two-byte character.
  auto runs = plain(1);
  runs.push_back(runs.front());
  runs.back().len = 100;
  auto cut = text->shape_line("éa", 14, runs);
  EXPECT_EQ(cut.len(), 3u);
}

TEST_F(QtText, WrappedLineRowsCaretsAndRanges) {
  std::string s = "alpha beta gamma";
  float one_word = line("alpha beta").width() + 2;
  auto lines = text->shape_text(s, 14, plain(s.size()), one_word);
  ASSERT_EQ(lines.size(), 1u);
  const auto& w = lines[0];
  ASSERT_EQ(w.row_count(), 2u);
  EXPECT_EQ(w.wrap_boundaries(), std::vector<std::size_t>{11});
  EXPECT_GT(w.unwrapped_width(), w.width());
  const float lh = 20;
  // At the soft wrap one offset is the end of the first row or the start of the second.
  Point end_of_first = w.position_for_index(11, false, lh);
  Point start_of_second = w.position_for_index(11, true, lh);
  EXPECT_EQ(end_of_first.y, 0);
  EXPECT_GT(end_of_first.x, 0);
  EXPECT_EQ(start_of_second, (Point{0, lh}));
  EXPECT_EQ(w.closest_index_for_position({-5, lh + 3}, lh), (WrappedLine::Hit{11, true}));
  EXPECT_EQ(w.closest_index_for_position({1e4f, 3}, lh), (WrappedLine::Hit{11, false}));
  EXPECT_EQ(w.closest_index_for_position({1e4f, 10 * lh}, lh).index, s.size());
  EXPECT_EQ(w.index_for_position({1, lh + 1}, lh), 11u);
  EXPECT_FALSE(w.index_for_position({1, 2 * lh + 1}, lh));
  // A range over the wrap gives a rectangle per row.
  auto rects = w.bounds_for_range(6, 13, lh);
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[0].origin.y, 0);
  EXPECT_EQ(rects[1].origin, (Point{0, lh}));
  EXPECT_EQ(rects[1].size.height, lh);
  EXPECT_NEAR(rects[1].size.width, w.position_for_index(13, false, lh).x, 0.01);
  // Right alignment moves each row by the room it leaves.
  EXPECT_NEAR(w.row_offset(1, RowAlign::Right, 200), 200 - w.position_for_index(16, false, lh).x,
              0.01);
}

// Rows shaped the quick way (parts in the layout's font without a font of their own, caret stops
// read off the glyphs) are the rows Qt gives with a font on every part and each stop asked for,
// in every kind of text: kerned pairs, runs of other colours, weights, families and sizes,
// ligatures, marks, pairs of UTF-16 units, right-to-left and mixed text, tabs, decorations,
// tabular figures, wrapping; parts in one font are asked of Qt together on the quick path.
TEST_F(QtText, QuickShapingGivesTheRowsQtGives) {
  auto* qt = dynamic_cast<platform::QtTextSystem*>(text.get());
  ASSERT_NE(qt, nullptr);
  auto runs_of = [](std::string_view s, std::size_t piece, bool vary_font, bool tabular,
                    bool mono) {
    std::vector<TextRun> runs;
    for (std::size_t at = 0, k = 0; at < s.size(); at += piece, ++k) {
      TextRun run;
      run.len = std::min(piece, s.size() - at);
      // A fixed-pitch line: its colour runs are shaped together and their glyphs shared out.
      if (mono) run.font.family = "DejaVu Sans Mono";
      if (tabular) run.font.features = {"tnum"};
      run.color = Hsla{static_cast<float>(k % 7) / 7, 0.5f, 0.5f, 1};
      if (vary_font && k % 3 == 1) run.font.weight = 700;
      if (vary_font && k % 3 == 2) run.font.family = "DejaVu Sans Mono";
      if (vary_font && k % 6 == 0) run.size_scale = 0.85f;
      if (k % 4 == 3) run.underline = Underline{};
      if (k % 5 == 4) run.background = Hsla{0.1f, 0.5f, 0.5f, 0.3f};
      runs.push_back(run);
    }
    return runs;
  };
  const std::string texts[] = {
      "AVATAR To Ty We Yo LT 'quoted' -- fifty office waffle",
      "let value = compute(a, b) -> result; // trailing comment  ",
      "e\u0301le\u0300ve n\u0303o o\u0308 A\u030a",
      "emoji \U0001F600 and \U0001F469\u200D\U0001F4BB end",
      "\u4e2d\u6587\u6df7\u5408 text \u65e5\u672c\u8a9e",
      "abc \u05e9\u05dc\u05d5\u05dd 123 def",
      "tab\there\tand\tthere",
      "soft\u00adhyphen zero\u200bwidth nbsp\u00a0space",
      "\xff\xfe stray bytes \xe2\x82",
      "digits 0123456789 1,234.56",
      "  if (x->next != nullptr) { return fi(0x1f, \"office\"); } // e\u0301 waffle",
      "ab\u00ad\u4e2dc\u00ad\u4e2dd\u200b\u4e2de \u00ad\u00ad\u4e2d\u4e2d",
  };
  for (const std::string& s : texts) {
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{7}, s.size()}) {
      for (auto [vary_font, tabular, mono] :
           {std::tuple(false, false, false), std::tuple(true, false, false),
            std::tuple(false, true, false), std::tuple(false, false, true),
            std::tuple(false, true, true)}) {
        const auto runs = runs_of(s, piece, vary_font, tabular, mono);
        for (std::optional<float> wrap : {std::optional<float>(), std::optional<float>(90.0f)}) {
          qt->set_quick_paths(false);
          const auto asked = text->shape_text(s, 14, runs, wrap);
          qt->set_quick_paths(true);
          const auto read = text->shape_text(s, 14, runs, wrap);
          ASSERT_EQ(asked.size(), read.size());
          for (std::size_t i = 0; i < asked.size(); ++i) {
            EXPECT_EQ(asked[i].layout()->rows, read[i].layout()->rows)
                << s << " piece " << piece << " fonts " << vary_font << " figures " << tabular
                << " mono " << mono << " wrap " << wrap.has_value();
          }
        }
      }
    }
  }
}

TEST_F(QtText, ANoWrapTextIsLaidOutAlikeInEveryRoomThatFitsIt) {
  // Measured with no room, the least room and the room it gets, a label is shaped once; what
  // each room gives must be what laying it out afresh in that room gives.
  auto* qt = dynamic_cast<platform::QtTextSystem*>(text.get());
  ASSERT_NE(qt, nullptr);
  TextStyle cut;
  cut.white_space = WhiteSpace::NoWrap;
  cut.truncation = "\u2026";
  TextStyle clamped = cut;
  clamped.line_clamp = 1;
  TextStyle plain_label;
  plain_label.white_space = WhiteSpace::NoWrap;
  const TextStyle* styles[] = {&cut, &clamped, &plain_label};
  const std::string texts[] = {"IMG_00042.jpg", "\xC3\xA9t\xC3\xA9 17.png", "two\nlines here",
                               "a\u2028separated line", ""};
  const TextWrap rooms[] = {{TextWrap::Kind::MinContent, 0},
                            {TextWrap::Kind::Width, 400},
                            {TextWrap::Kind::Width, 40},
                            {TextWrap::Kind::Width, 0}};
  for (const TextStyle* style : styles) {
    const ResolvedTextStyle r{style, 14, 20};
    for (const std::string& s : texts) {
      for (const TextWrap& room : rooms) {
        qt->clear_cache();
        qt->set_quick_paths(false);
        const auto fresh = text->layout_block(s, r, {}, room);
        qt->clear_cache();
        qt->set_quick_paths(true);
        static_cast<void>(text->layout_block(s, r, {}, {}));
        const auto alike = text->layout_block(s, r, {}, room);
        ASSERT_EQ(fresh->lines.size(), alike->lines.size()) << s;
        EXPECT_EQ(fresh->size, alike->size) << s << " in " << room.width;
        for (std::size_t i = 0; i < fresh->lines.size(); ++i) {
          EXPECT_EQ(fresh->lines[i].layout()->rows, alike->lines[i].layout()->rows)
              << s << " in " << room.width;
        }
      }
    }
  }
}

// Shaped lines are kept apart from their blocks: a block made of kept lines has the rows a fresh
// layout gives, whatever width or clamp the blocks that shaped them had.
TEST_F(QtText, BlocksSharingLinesGiveTheRowsOfAFreshLayout) {
  auto* qt = dynamic_cast<platform::QtTextSystem*>(text.get());
  ASSERT_NE(qt, nullptr);
  TextStyle clamped, open;
  clamped.line_clamp = 1;
  const std::string first = "one two three four five six seven eight nine ten";
  const std::string grown = first + "\nand a line more";
  const TextWrap wraps[] = {{TextWrap::Kind::Width, 80}, {TextWrap::Kind::Width, 200},
                            {TextWrap::Kind::None, 0}};
  for (const TextWrap& shaped_at : wraps) {
    for (const TextWrap& shown_at : wraps) {
      qt->clear_cache();
      text->layout_block(first, {&clamped, 14, 20}, {}, shaped_at);
      text->layout_block(first, {&open, 14, 20}, {}, shaped_at);
      const auto kept = text->layout_block(grown, {&open, 14, 20}, {}, shown_at);
      qt->clear_cache();
      const auto fresh = text->layout_block(grown, {&open, 14, 20}, {}, shown_at);
      ASSERT_EQ(kept->lines.size(), fresh->lines.size());
      for (std::size_t i = 0; i < kept->lines.size(); ++i) {
        EXPECT_EQ(kept->lines[i].layout()->rows, fresh->lines[i].layout()->rows) << i;
      }
      EXPECT_EQ(kept->size, fresh->size);
    }
  }
}

// A text asked for in another colour (a theme change) is its block recoloured: the rows a fresh
// layout in that colour gives, wrapped, clamped with the mark, underlined or with run backgrounds;
// a run with a colour of its own keeps it.
TEST_F(QtText, ABlockInAnotherColourHasTheRowsOfAFreshLayout) {
  auto* qt = dynamic_cast<platform::QtTextSystem*>(text.get());
  ASSERT_NE(qt, nullptr);
  const Hsla ink = rgb(0x202020), sky = rgb(0x0ea5e9);
  struct Case {
    const char* what;
    std::string text;
    TextStyle style;
    std::vector<HighlightRun> runs;
    TextWrap wrap;
  };
  TextStyle plain_style, underlined, clamped;
  underlined.underline = true;
  underlined.strikethrough = true;
  clamped.line_clamp = 2;
  clamped.truncation = "…";
  const std::vector<Case> cases = {
      {"one row", "Library", plain_style, {}, {TextWrap::Kind::None, 0}},
      {"wrapped", "one two three four five six seven", plain_style, {}, {TextWrap::Kind::Width, 80}},
      {"clamped with the mark", "one two three four five six seven eight nine", clamped, {},
       {TextWrap::Kind::Width, 80}},
      {"underlined and struck", "Settings", underlined, {}, {TextWrap::Kind::None, 0}},
      {"a bold run with a background", "bold text", plain_style,
       {HighlightRun{.begin = 0, .end = 4, .background = rgb(0xffff00), .font_weight = 700}},
       {TextWrap::Kind::None, 0}},
      {"a run with its own colour", "red text", plain_style,
       {HighlightRun{.begin = 0, .end = 3, .color = rgb(0xff0000)}}, {TextWrap::Kind::None, 0}},
  };
  for (const Case& c : cases) {
    TextStyle first = c.style, second = c.style;
    first.color = ink;
    second.color = sky;
    qt->clear_cache();
    const auto inked = text->layout_block(c.text, {&first, 14, 20}, c.runs, c.wrap);
    const auto again = text->layout_block(c.text, {&second, 14, 20}, c.runs, c.wrap);
    EXPECT_EQ(text->layout_block(c.text, {&first, 14, 20}, c.runs, c.wrap), inked) << c.what;
    qt->clear_cache();
    const auto fresh = text->layout_block(c.text, {&second, 14, 20}, c.runs, c.wrap);
    ASSERT_EQ(again->lines.size(), fresh->lines.size()) << c.what;
    for (std::size_t i = 0; i < again->lines.size(); ++i) {
      EXPECT_EQ(again->lines[i].layout()->rows, fresh->lines[i].layout()->rows) << c.what << i;
    }
    EXPECT_EQ(again->size, fresh->size) << c.what;
    EXPECT_NE(inked->lines[0].layout()->rows, fresh->lines[0].layout()->rows)
        << c.what << ": the first colour's block is its own";
  }
}

// Runs over several hard lines: each line is shaped with its own share of them, as the line alone
// with that share is, whether a run ends at a line feed, runs over it or starts after it.
TEST_F(QtText, RunsOverHardLinesGiveEachLineItsShare) {
  auto run = [](std::size_t len, float hue, int weight = 400) {
    TextRun r;
    r.len = len;
    r.color = Hsla{hue, 0.5f, 0.5f, 1};
    r.font.weight = static_cast<std::uint16_t>(weight);
    return r;
  };
  // Lines "ab", "", "cdef", "gh" and "" after the last line feed.
  const std::string source = "ab\n\ncdef\ngh\n";
  const std::vector<TextRun> runs = {run(1, 0.1f), run(2, 0.2f), run(3, 0.3f, 700),
                                     run(4, 0.4f), run(10, 0.5f)};
  const std::vector<std::pair<std::string, std::vector<TextRun>>> alone = {
      {"ab", {run(1, 0.1f), run(1, 0.2f)}},
      {"", {run(0, 0.3f, 700)}},
      {"cdef", {run(2, 0.3f, 700), run(2, 0.4f)}},
      {"gh", {run(1, 0.4f), run(1, 0.5f)}},
      {"", {run(0, 0.5f)}},
  };
  for (std::optional<float> wrap : {std::optional<float>(), std::optional<float>(200.0f)}) {
    const auto lines = text->shape_text(source, 14, runs, wrap);
    ASSERT_EQ(lines.size(), alone.size());
    for (std::size_t i = 0; i < alone.size(); ++i) {
      const auto expected = text->shape_text(alone[i].first, 14, alone[i].second, wrap);
      ASSERT_EQ(expected.size(), 1u);
      EXPECT_EQ(*lines[i].layout(), *expected[0].layout()) << i;
    }
  }
}

TEST_F(QtText, LineFeedsSplitHardLines) {
  auto lines = text->shape_text("one\n\nthree", 14, plain(11), std::nullopt);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].len(), 3u);
  EXPECT_EQ(lines[1].len(), 0u);
  EXPECT_EQ(lines[1].row_count(), 1u);
  EXPECT_EQ(lines[2].len(), 5u);
  EXPECT_EQ(text->shape_text("", 14, {}, 100.0f).size(), 1u);
}

TEST_F(QtText, BlocksClampAndTruncateWithTheMark) {
  TextStyle style;
  style.line_clamp = 2;
  style.truncation = "…";
  ResolvedTextStyle r{&style, 14, 20};
  std::string s = "one two three four five six seven eight nine ten eleven twelve";
  auto block = text->layout_block(s, r, {}, {TextWrap::Kind::Width, 80});
  EXPECT_EQ(block->size.height, 40);
  ASSERT_EQ(block->lines.size(), 1u);
  const auto& rows = block->lines[0].layout()->rows;
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_LE(rows[1].width, 80);
  // The last row ends in the mark's glyph.
  auto mark = text->shape_line("…", 14, plain(3));
  EXPECT_EQ(rows[1].glyphs.back().glyphs.back(), mark.glyph_runs().back().glyphs.back());
  EXPECT_EQ(text->measure(s, r, {TextWrap::Kind::Width, 80}), block->size);

  // A no-wrap label is cut to the width it gets.
  TextStyle label;
  label.white_space = WhiteSpace::NoWrap;
  label.truncation = "…";
  ResolvedTextStyle rl{&label, 14, 20};
  auto cut = text->layout_block(s, rl, {}, {TextWrap::Kind::Width, 100});
  EXPECT_LE(cut->size.width, 100);
  EXPECT_EQ(cut->size.height, 20);
  auto whole = text->layout_block(s, rl, {}, {TextWrap::Kind::None, 0});
  EXPECT_GT(whole->size.width, 300);
  // Repeated layouts come from the cache.
  EXPECT_EQ(text->layout_block(s, rl, {}, {TextWrap::Kind::Width, 100}), cut);
}

// A cut row made of the row as shaped and the mark's glyphs is the row shaping the kept text
// with the mark gives: cut at kerned pairs, in runs of other weights and colours, clamped or on
// one line, and where glyphs and characters do not pair off (ligatures, marks, right to left,
// a background) or the whole row goes.
TEST_F(QtText, ACutRowIsTheRowShapingTheKeptTextWithTheMarkGives) {
  auto* qt = dynamic_cast<platform::QtTextSystem*>(text.get());
  ASSERT_NE(qt, nullptr);
  TextStyle clamped, label, bold;
  clamped.line_clamp = 2;
  clamped.truncation = "\u2026";
  label.white_space = WhiteSpace::NoWrap;
  label.truncation = "\u2026";
  bold = clamped;
  bold.font_weight = 700;
  const std::string texts[] = {
      "The Chronicles of the Long Road, volume 5035",
      "AVATAR To Ty We Yo LT 'quoted' -- fifty office waffle To Ty",
      "e\u0301le\u0300ve n\u0303o o\u0308 A\u030a and more marks e\u0301e\u0301e\u0301",
      "abc \u05e9\u05dc\u05d5\u05dd 123 def \u05e9\u05dc\u05d5\u05dd ghi jkl mno",
      "\u4e2d\u6587\u6df7\u5408 text \u65e5\u672c\u8a9e \u4e2d\u6587\u6df7\u5408",
      "digits 0123456789 1,234.56 and 7,890.12 again",
  };
  const std::vector<HighlightRun> runs[] = {
      {},
      {HighlightRun{.begin = 4, .end = 14, .color = rgb(0xff0000), .font_weight = 700}},
      {HighlightRun{.begin = 0, .end = 40, .background = rgb(0xffff00)}},
  };
  for (const TextStyle* style : {&clamped, &label, &bold}) {
    const ResolvedTextStyle r{style, 14, 20};
    for (const std::string& s : texts) {
      for (const auto& highlights : runs) {
        // Too narrow for a word, a wrapped row's stops past its room differ between the
        // ways of shaping; a label that narrow loses all its text to the mark.
        for (float width : {style == &label ? 12.0f : 57.5f, 90.0f, 131.0f}) {
          const TextWrap room{TextWrap::Kind::Width, width};
          qt->clear_cache();
          qt->set_quick_paths(false);
          const auto shaped = text->layout_block(s, r, highlights, room);
          qt->clear_cache();
          qt->set_quick_paths(true);
          const auto cut = text->layout_block(s, r, highlights, room);
          ASSERT_EQ(shaped->lines.size(), cut->lines.size()) << s;
          EXPECT_EQ(shaped->size, cut->size) << s << " in " << width;
          for (std::size_t i = 0; i < shaped->lines.size(); ++i) {
            EXPECT_EQ(shaped->lines[i].layout()->rows, cut->lines[i].layout()->rows)
                << s << " in " << width;
          }
        }
      }
    }
  }
}

// Frames that draw more texts than a generation of the cache holds (a long menu): after a few
// frames every text is found again instead of being shaped anew each frame.
TEST_F(QtText, TextsInUseBeyondOneGenerationStayCached) {
  TextStyle style;
  ResolvedTextStyle r{&style, 14, 20};
  std::vector<std::string> texts;
  for (int i = 0; i < 5000; ++i) texts.push_back("item " + std::to_string(i));
  std::vector<std::shared_ptr<const TextBlock>> last(texts.size());
  for (int frame = 0; frame < 5; ++frame) {
    for (std::size_t i = 0; i < texts.size(); ++i) {
      last[i] = text->layout_block(texts[i], r, {}, {TextWrap::Kind::None, 0});
    }
  }
  std::size_t found = 0;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    found += text->layout_block(texts[i], r, {}, {TextWrap::Kind::None, 0}) == last[i];
  }
  EXPECT_EQ(found, texts.size());
}

TEST_F(QtText, MinContentIsTheLongestWord) {
  TextStyle style;
  ResolvedTextStyle r{&style, 14, 20};
  auto size = text->measure("a extraordinary b", r, {TextWrap::Kind::MinContent, 0});
  EXPECT_NEAR(size.width, line("extraordinary").width(), 0.1);
  EXPECT_EQ(size.height, 60);
}

TEST_F(QtText, HighlightRunsSetWeightAndColour) {
  TextStyle style;
  HighlightRun bold{.begin = 0, .end = 4, .color = rgb(0xff0000), .font_weight = 700};
  auto runs = runs_for("bold text", style, std::span(&bold, 1), 14);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].len, 4u);
  EXPECT_EQ(runs[0].font.weight, 700);
  EXPECT_EQ(runs[0].color, rgb(0xff0000));
  EXPECT_EQ(runs[1].len, 5u);
  EXPECT_EQ(runs[1].font.weight, 400);
  auto shaped = text->shape_line("bold text", 14, runs);
  EXPECT_GT(shaped.x_for_index(4), line("bold").width());
}

TEST_F(QtText, LargerAndShiftedRunsKeepTheRowsMetrics) {
  auto runs = plain(1);
  runs.push_back(runs.front());
  runs.back().size_scale = 4;  // a 56 px spacer in a 14 px line
  runs.push_back(runs.front());
  runs.back().baseline_shift = 3;  // a superscript
  auto shaped = text->shape_line("aAb", 14, runs);
  auto alone = line("a");
  // The baseline and the row's metrics stay the primary font's at the line's size.
  EXPECT_EQ(shaped.layout()->ascent, alone.layout()->ascent);
  EXPECT_EQ(shaped.layout()->descent, alone.layout()->descent);
  const auto& glyphs = shaped.glyph_runs();
  ASSERT_EQ(glyphs.size(), 3u);
  EXPECT_NEAR(glyphs[1].positions[0].y, 0, 0.01);
  EXPECT_NEAR(glyphs[2].positions[0].y, -3, 0.01);
  EXPECT_GT(shaped.x_for_index(2) - shaped.x_for_index(1), 3 * line("A").width());
}

TEST_F(QtText, TabularFiguresGiveEveryDigitOneAdvance) {
  Font tabular;
  tabular.features = {"tnum"};
  auto ones = text->shape_line("1111", 14, plain(4, tabular));
  auto eights = text->shape_line("8888", 14, plain(4, tabular));
  EXPECT_NEAR(ones.width(), eights.width(), 0.01);
  // Proportional figures differ; the caret stops and the text after the digits move with them.
  EXPECT_LT(line("1111").width(), line("8888").width());
  auto mixed = text->shape_line("1a", 14, plain(2, tabular));
  EXPECT_NEAR(mixed.x_for_index(1), eights.x_for_index(1), 0.01);
  EXPECT_NEAR(mixed.width() - mixed.x_for_index(1), line("a").width(), 0.01);
}


// Runs as the markdown view sets them: sized spacers and chips, code in the mono family.
class QtTextRuns : public QtText {
 protected:
  TextStyle style;
  std::shared_ptr<const TextBlock> block(std::string_view s, std::vector<HighlightRun> runs,
                                         float size = 16, float line_height = 28) {
    ResolvedTextStyle r{&style, size, line_height};
    return text->layout_block(s, r, runs, {TextWrap::Kind::None, 0});
  }
  static HighlightRun sized(std::size_t begin, std::size_t end, std::uint32_t size,
                            std::int32_t shift = 0) {
    HighlightRun run{.begin = begin, .end = end};
    run.script = RunScript{RunScript::Kind::Sized, size, shift};
    return run;
  }
};

TEST_F(QtTextRuns, SizedRunsKeepTheRowAndShiftInHundredths) {
  // A 64 px spacer in a 28 px row: the row stays 28 px high.
  auto spacer = block("a\u00a0b", {sized(1, 3, 6400)});
  EXPECT_EQ(spacer->size.height, 28);
  EXPECT_GT(spacer->size.width, 64 * 0.05f);

  // Inline code at 14 px in 16 px text, shifted by -78 hundredths: 0.78 px up, at 14 px.
  auto code = block("ab code", {sized(3, 7, 1400, -78)});
  const auto& glyphs = code->lines.at(0).layout()->rows.at(0).glyphs;
  ASSERT_GE(glyphs.size(), 2u);
  EXPECT_NEAR(glyphs.front().positions.at(0).y, 0, 0.01);
  EXPECT_NEAR(glyphs.back().positions.at(0).y, -0.78, 0.01);
  auto plain14 = text->shape_line("code", 14, plain(4));
  const auto& row = code->lines.at(0).layout()->rows.at(0);
  EXPECT_NEAR(row.width - code->lines.at(0).layout()->rows.at(0).carets.at(3).second,
              plain14.width(), 0.01);
}

TEST_F(QtTextRuns, NoBreakSpaceSizedFromTheSpaceRatioMeasuresExactly) {
  auto ratio = text->advance(Font{}, 100, U'\u00a0');
  ASSERT_TRUE(ratio);
  float space_ratio = std::max(*ratio / 100, 0.05f);
  for (float want : {7.0f, 20.0f, 4.5f}) {
    auto size = static_cast<std::uint32_t>(std::lround(want / space_ratio * 100));
    auto b = block("x\u00a0y", {sized(1, 3, size)});
    auto rects = b->lines.at(0).bounds_for_range(1, 3, 28);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_NEAR(rects[0].size.width, want, 0.01) << want;
  }
}

TEST_F(QtTextRuns, FamilyRunShapesWithItsOwnFace) {
  HighlightRun mono{.begin = 0, .end = 4};
  mono.font_family = "DejaVu Sans Mono";
  mono.font_fallbacks = {"monospace"};
  auto narrow = block("iiii", {mono});
  auto wide = block("MMMM", {mono});
  // A monospaced face: every character one advance; the sans face differs.
  EXPECT_NEAR(narrow->size.width, wide->size.width, 0.01);
  EXPECT_LT(block("iiii", {})->size.width, block("MMMM", {})->size.width - 5);
  auto mixed = block("abiiii", {HighlightRun{.begin = 2, .end = 6, .font_family = "DejaVu Sans Mono"}});
  const auto& glyphs = mixed->lines.at(0).layout()->rows.at(0).glyphs;
  ASSERT_EQ(glyphs.size(), 2u);
  EXPECT_NE(glyphs[0].font, glyphs[1].font);
}

TEST_F(QtTextRuns, ScriptsAreSmallerAndRaisedOrLowered) {
  HighlightRun sup{.begin = 1, .end = 2}, sub{.begin = 3, .end = 4};
  sup.script = RunScript{RunScript::Kind::Superscript};
  sub.script = RunScript{RunScript::Kind::Subscript};
  auto b = block("a2b2", {sup, sub});
  const auto& glyphs = b->lines.at(0).layout()->rows.at(0).glyphs;
  ASSERT_EQ(glyphs.size(), 4u);
  EXPECT_NEAR(glyphs[1].positions[0].y, -kSuperscriptRise * 16, 0.01);
  EXPECT_NEAR(glyphs[3].positions[0].y, kSubscriptDrop * 16, 0.01);
  EXPECT_EQ(b->size.height, 28);
}

}  // namespace
}  // namespace fw

#pragma GCC diagnostic pop
