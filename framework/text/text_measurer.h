#pragma once
// What layout asks of the text system: the size a text takes in a style. The window holds one
// measurer; the text system plugs its shaper in here, and until then (and in layout tests)
// `FixedAdvanceMeasurer` stands in with metrics that are easy to reason about.

#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "framework/geometry/geometry.h"
#include "framework/style/style.h"

namespace fw {

struct HighlightRun;

// A text style with its sizes resolved to px, and the highlight runs over the text (a bolder run
// is wider).
struct ResolvedTextStyle {
  const TextStyle* style = nullptr;
  float font_size = 16;
  float line_height = 20;
  const std::vector<HighlightRun>* runs = nullptr;
};

// How to wrap: at a width (breaking between words), as narrow as the longest word (min-content),
// or not at all (max-content, and no-wrap text).
struct TextWrap {
  enum class Kind { Width, MinContent, None };
  Kind kind = Kind::None;
  float width = 0;
};

// A text's size and how far its first row's baseline lies below its top.
struct TextMetrics {
  Size size;
  float first_baseline = 0;
};

class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;

  // The width of the widest line and the height of all lines (lines × line height, at most the
  // style's line clamp). "\n" always breaks a line; empty text is one empty line.
  Size measure(std::string_view text, const ResolvedTextStyle& style, TextWrap wrap) {
    return measure_text(text, style, wrap).size;
  }
  // The same with the first baseline, for aligning text by baseline.
  virtual TextMetrics measure_text(std::string_view text, const ResolvedTextStyle& style,
                                   TextWrap wrap) = 0;
};

// Every code point advances `advance × font size`, lines break at spaces (a word longer than the
// width stays whole). UTF-8 in, code points counted. The font's ascent is 0.8 and its descent
// 0.2 of the font size, centred in the line height as the text system does.
class FixedAdvanceMeasurer final : public TextMeasurer {
 public:
  explicit FixedAdvanceMeasurer(float advance = 0.5f) : advance_(advance) {}
  TextMetrics measure_text(std::string_view text, const ResolvedTextStyle& style,
                           TextWrap wrap) override;

 private:
  float advance_;
};

}  // namespace fw
