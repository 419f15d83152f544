/*
 * Sizes text without font data by giving each code point the same advance. Each hard line is
 * either counted whole or has its words packed greedily into rows, and both paths feed one running
 * widest width and row count. The style's clamp and truncation then cap those totals before the
 * height is taken from them.
 */
#include "framework/text/text_measurer.h"

#include <algorithm>
#include <vector>

namespace fw {
namespace {

std::size_t code_points(std::string_view s) {
  // UTF-8 continuation bytes look like 10xxxxxx, so counting the other bytes counts code points:
  // "é" is two bytes but counts once.
  return static_cast<std::size_t>(std::count_if(
      s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

TextMetrics FixedAdvanceMeasurer::measure_text(std::string_view text,
                                               const ResolvedTextStyle& style, TextWrap wrap) {
  const float em = advance_ * style.font_size;
  float widest = 0;
  std::size_t lines = 0;
  bool no_wrap = wrap.kind == TextWrap::Kind::None ||
                 (style.style && style.style->white_space == WhiteSpace::NoWrap);
  std::size_t start = 0;
  while (true) {
    auto end = text.find('\n', start);
    std::string_view para =
        text.substr(start, end == std::string_view::npos ? text.npos : end - start);
    if (no_wrap) {
      widest = std::max(widest, em * static_cast<float>(code_points(para)));
      ++lines;
    } else {
      // Min-content gets a limit of 0, which breaks at the spaces and leaves the longest word as
      // the width.
      float limit = wrap.kind == TextWrap::Kind::Width ? wrap.width : 0;
      float line = 0;
      bool any = false;
      std::size_t pos = 0;
      while (pos <= para.size()) {
        auto space = para.find(' ', pos);
        auto word = para.substr(pos, space == std::string_view::npos ? para.npos : space - pos);
        float w = em * static_cast<float>(code_points(word));
        float with_space = any ? line + em + w : w;
        // With `em` 8 and a limit of 30, "aa bb" would need 16 + 8 + 16 = 40, so the row closes at
        // 16 and "bb" starts the next.
        if (any && with_space > limit) {
          widest = std::max(widest, line);
          ++lines;
          line = w;
        } else {
          line = with_space;
        }
        any = true;
        if (space == std::string_view::npos) break;
        pos = space + 1;
      }
      widest = std::max(widest, line);
      ++lines;
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (style.style && style.style->line_clamp) {
    lines = std::min<std::size_t>(lines, std::max<std::uint32_t>(1, *style.style->line_clamp));
  }
  if (no_wrap && wrap.kind == TextWrap::Kind::Width && style.style && style.style->truncation) {
    widest = std::min(widest, wrap.width);
  }
  // Font size 16 in a line height of 20 gives (20 - 16) / 2 + 12.8 = 14.8 for the baseline.
  const float ascent = 0.8f * style.font_size, descent = 0.2f * style.font_size;
  return {{widest, style.line_height * static_cast<float>(lines)},
          (style.line_height - (ascent + descent)) / 2 + ascent};
}

}  // namespace fw
