#pragma once
// The text system: fonts, shaping a line, wrapping text into rows, and what editors and hit tests
// ask of shaped text. Offsets at this interface are UTF-8 byte offsets into the text given (the
// Qt backend converts from its UTF-16 per line). Shaped lines are immutable and shared: cheap to
// copy, and valid after the frame that made them.
//
// A line is laid out in rows (one for a shaped line, one or more for a wrapped line). Rows keep
// the line height they are painted with: a run in a larger font or a fallback font never makes a
// row taller, its baseline sits where the primary font puts it.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/geometry/geometry.h"
#include "framework/scene/scene.h"
#include "framework/style/style.h"
#include "framework/text/text_measurer.h"

namespace fw {

class Window;

struct TextError {
  enum class Kind : std::uint8_t { FontRejected, NoTextSystem };
  Kind kind = Kind::FontRejected;
  std::string detail;
  std::string display() const;
};

// A font asked for: a family and its fallbacks (tried in order, then the system's fonts), a
// weight (100–900), a style and OpenType features ("tnum").
struct Font {
  std::string family = "Public Sans";
  std::uint16_t weight = 400;
  FontStyle style = FontStyle::Normal;
  std::vector<std::string> features;
  std::vector<std::string> fallbacks;
  friend bool operator==(const Font&, const Font&) = default;
};

// The font of a text style.
Font font_of(const TextStyle& style);

struct Underline {
  Hsla color;
  float thickness = 1;
  bool wavy = false;
  friend bool operator==(const Underline&, const Underline&) = default;
};

// `len` bytes of the text in one look. Runs follow each other from the text's start; a run that
// ends inside a UTF-8 sequence is extended to the sequence's end, and the last run is cut or
// extended to the text's end.
struct TextRun {
  std::size_t len = 0;
  Font font;
  Hsla color = {0, 0, 0, 1};
  std::optional<Hsla> background;
  std::optional<Underline> underline;
  bool strikethrough = false;
  float size_scale = 1;      // the run's font size as a multiple of the line's
  float baseline_shift = 0;  // px, up
  friend bool operator==(const TextRun&, const TextRun&) = default;
};

// A registered face at one size, as the painter draws it.
enum class FontId : std::uint32_t {};

// Glyphs of one font and colour; positions are on the baseline, relative to the row's left edge.
struct GlyphRun {
  FontId font{};
  Hsla color;
  std::vector<std::uint32_t> glyphs;
  std::vector<Point> positions;
  friend bool operator==(const GlyphRun&, const GlyphRun&) = default;
};

// A background, underline or strikethrough span of a row (x relative to the row's left edge, y
// relative to the baseline, down).
struct TextDecoration {
  enum class Kind : std::uint8_t { Background, Underline, WavyUnderline, Strikethrough };
  Kind kind = Kind::Background;
  float x0 = 0, x1 = 0;
  float y = 0;
  float thickness = 1;
  Hsla color;
  friend bool operator==(const TextDecoration&, const TextDecoration&) = default;
};

// One visual row of a line.
struct TextRow {
  std::size_t begin = 0, end = 0;  // bytes of the line
  float width = 0;                 // without trailing white space
  std::vector<GlyphRun> glyphs;
  std::vector<TextDecoration> decorations;
  // Caret stops in logical order: each grapheme boundary of the row with its visual x.
  std::vector<std::pair<std::size_t, float>> carets;
  friend bool operator==(const TextRow&, const TextRow&) = default;
};

struct LineLayout {
  std::size_t len = 0;
  float font_size = 0;
  float ascent = 0, descent = 0;  // of the primary font
  float unwrapped_width = 0;
  std::optional<float> wrap_width;
  std::vector<TextRow> rows;
  friend bool operator==(const LineLayout&, const LineLayout&) = default;
};

// Where the baseline of a row painted in a box of `line_height` lies below the box's top.
float baseline_in_row(const LineLayout& layout, float line_height);

enum class RowAlign : std::uint8_t { Left, Center, Right };

// One line of text shaped without wrapping.
class ShapedLine {
 public:
  ShapedLine() = default;
  explicit ShapedLine(std::shared_ptr<const LineLayout> layout) : layout_(std::move(layout)) {}

  float width() const;
  std::size_t len() const;
  float font_size() const;
  // The x of the caret before byte `ix` (clamped to the line; inside a grapheme: its start).
  float x_for_index(std::size_t ix) const;
  // The caret stop nearest to `x`.
  std::size_t closest_index_for_x(float x) const;
  // The byte index of the character under `x`, none left or right of the text.
  std::optional<std::size_t> index_for_x(float x) const;
  // Glyph runs with their positions.
  const std::vector<GlyphRun>& glyph_runs() const;

  // Paints at `origin` (the top-left of a box `line_height` high).
  void paint(Window& window, Point origin, float line_height) const;

  const std::shared_ptr<const LineLayout>& layout() const { return layout_; }
  friend bool operator==(const ShapedLine& a, const ShapedLine& b) {
    return a.layout_ == b.layout_;
  }

 private:
  std::shared_ptr<const LineLayout> layout_;
};

// One hard line (no line feed inside) wrapped at a width, or unwrapped.
class WrappedLine {
 public:
  WrappedLine() = default;
  explicit WrappedLine(std::shared_ptr<const LineLayout> layout) : layout_(std::move(layout)) {}

  std::size_t len() const;
  float unwrapped_width() const;
  std::optional<float> wrap_width() const;
  std::size_t row_count() const;
  // The byte where each row after the first starts.
  std::vector<std::size_t> wrap_boundaries() const;
  // The width of the widest row.
  float width() const;

  // Where the caret before byte `ix` sits: x within its row, y of its row's top. At a soft wrap
  // the offset ends one row and starts the next; `caret_after_wrap` picks the next.
  Point position_for_index(std::size_t ix, bool caret_after_wrap, float line_height) const;
  struct Hit {
    std::size_t index = 0;
    bool caret_after_wrap = false;
    friend bool operator==(const Hit&, const Hit&) = default;
  };
  // The caret stop nearest to `p` (rows above and below clamp to the first and last row).
  Hit closest_index_for_position(Point p, float line_height) const;
  // The byte of the character at `p`, none outside the text (past a row's end, above, below).
  std::optional<std::size_t> index_for_position(Point p, float line_height) const;
  // The caret stop nearest to `x` within row `row`.
  std::size_t closest_index_in_row(std::size_t row, float x) const;
  // One rectangle per row the byte range [begin, end) touches, `line_height` high, relative to
  // the line's top-left (in visual order within a row for mixed-direction text: its extent).
  std::vector<Bounds> bounds_for_range(std::size_t begin, std::size_t end, float line_height) const;
  // The x offset of each row aligned within `width`.
  float row_offset(std::size_t row, RowAlign align, float width) const;

  // Paints the rows from `origin` down, each aligned within `align_width` (none: the wrap width,
  // or the line's own width).
  void paint(Window& window, Point origin, float line_height, RowAlign align = RowAlign::Left,
             std::optional<float> align_width = std::nullopt) const;

  const std::shared_ptr<const LineLayout>& layout() const { return layout_; }
  friend bool operator==(const WrappedLine& a, const WrappedLine& b) {
    return a.layout_ == b.layout_;
  }

 private:
  std::shared_ptr<const LineLayout> layout_;
};

// A text laid out as a text element shows it: hard lines wrapped at a width (or not), clamped to
// the style's line count, the last row cut with the style's truncation mark ("…") when text was
// cut off.
struct TextBlock {
  std::vector<WrappedLine> lines;
  float line_height = 0;
  Size size;  // the widest row × rows × line height
};

// How the text system's block cache answered so far: blocks handed out as kept (or recoloured
// from a kept one), and blocks that had to be laid out.
struct TextCacheCounts {
  std::uint64_t block_hits = 0;
  std::uint64_t block_misses = 0;
  friend bool operator==(const TextCacheCounts&, const TextCacheCounts&) = default;
};

// The text system. UI thread only.
class TextSystem : public TextMeasurer {
 public:
  // A system without a cache counts nothing.
  virtual TextCacheCounts cache_counts() const { return {}; }

  // Registers font files kept in static memory (not copied). Fails naming the first file that
  // was refused; the files before it stay registered.
  virtual std::expected<void, TextError> add_fonts(
      std::span<const std::span<const std::uint8_t>> fonts) = 0;
  // The families that can be asked for.
  virtual std::vector<std::string> all_font_families() const = 0;

  virtual ShapedLine shape_line(std::string_view text, float font_size,
                                std::span<const TextRun> runs) = 0;
  // One wrapped line per hard line of `text` (split at LF; an empty text is one empty line).
  virtual std::vector<WrappedLine> shape_text(std::string_view text, float font_size,
                                              std::span<const TextRun> runs,
                                              std::optional<float> wrap_width) = 0;
  // The text of a text element in its style with its highlight runs; cached by text, style and
  // width.
  virtual std::shared_ptr<const TextBlock> layout_block(std::string_view text,
                                                        const ResolvedTextStyle& style,
                                                        std::span<const HighlightRun> runs,
                                                        TextWrap wrap) = 0;

  // The advance of `ch` in `font` at `font_size` px without any fallback; none when the font
  // cannot be found or lacks the character.
  virtual std::optional<float> advance(const Font& font, float font_size, char32_t ch) = 0;
};

// One code point of UTF-8 text at byte `at`: an ill-formed byte stands for U+FFFD on its own.
struct Utf8Step {
  char32_t code_point = 0;
  std::size_t length = 1;
};
Utf8Step decode_utf8(std::string_view text, std::size_t at);

// Offsets for the input method protocol, which counts UTF-16 units: the UTF-16 offset of byte
// `ix` of `text` (inside a sequence: its start; past the end: the end), and the byte offset of
// UTF-16 offset `ix16` (inside a surrogate pair: its start).
std::size_t utf16_offset(std::string_view text, std::size_t ix);
std::size_t utf8_offset(std::string_view text, std::size_t ix16);

// The runs of a text in a style with highlight runs over it (sorted, not overlapping), for a
// line of `font_size` px (sized, superscript and subscript runs are set relative to it).
std::vector<TextRun> runs_for(std::string_view text, const TextStyle& style,
                              std::span<const HighlightRun> highlights, float font_size);

}  // namespace fw
