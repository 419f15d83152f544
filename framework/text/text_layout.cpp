// Queries over shaped text: plain arithmetic on the caret stops and rows the shaper recorded.

#include <algorithm>
#include <cmath>
#include <limits>

#include "framework/text/text_system.h"
#include "framework/window/window.h"

namespace fw {
namespace {

// Stands in when there is no row: its single caret stop gives index 0 at x 0, and with no second
// stop there is no character to hit. It is static so that callers can hold a reference to it.
const TextRow& empty_row() {
  static const TextRow row{0, 0, 0, {}, {}, {{0, 0.0f}}};
  return row;
}

const TextRow& first_row(const std::shared_ptr<const LineLayout>& layout) {
  if (!layout || layout->rows.empty()) return empty_row();
  return layout->rows.front();
}

// The x of the caret before `ix` in `row`: the stop at or before it.
float caret_x(const TextRow& row, std::size_t ix) {
  // The stops must be in ascending index order, since the walk ends at the first one past `ix`.
  // With stops 0 at x 0 and 3 at x 12, index 2 gives 0; an index past the last stop gives the last
  // x.
  if (row.carets.empty()) return 0;
  float x = row.carets.front().second;
  for (const auto& [index, cx] : row.carets) {
    if (index > ix) break;
    x = cx;
  }
  return x;
}

std::size_t closest_in_row(const TextRow& row, float x) {
  if (row.carets.empty()) return row.begin;
  std::size_t best = row.carets.front().first;
  float best_distance = std::numeric_limits<float>::infinity();
  for (const auto& [index, cx] : row.carets) {
    float d = std::abs(cx - x);
    // The strict comparison gives a tie to the earlier stop: between stops at x 0 and 10, an x of
    // 5 picks the first.
    if (d < best_distance) {
      best_distance = d;
      best = index;
    }
  }
  return best;
}

// The character whose extent (between its caret stop and the next) holds `x`.
std::optional<std::size_t> character_at(const TextRow& row, float x) {
  for (std::size_t i = 0; i + 1 < row.carets.size(); ++i) {
    float a = row.carets[i].second, b = row.carets[i + 1].second;
    // Right-to-left text has its next stop further left, hence the min and max. The range is half
    // open, so with stops at 0, 8 and 16 an x of 8 belongs to the second character only.
    if (x >= std::min(a, b) && x < std::max(a, b)) return row.carets[i].first;
  }
  return std::nullopt;
}

// The row holding the caret before `ix`; at a soft wrap the later row when `after_wrap`.
std::size_t row_of(const LineLayout& layout, std::size_t ix, bool after_wrap) {
  const auto& rows = layout.rows;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    bool last = r + 1 == rows.size();
    if (ix < rows[r].end || last) return r;
    // With rows 0 to 5 and 5 to 9, index 5 is both the end of row 0 and the start of row 1, and
    // the flag chooses. Index 9 was already caught above by the last row, so r + 1 exists here.
    if (ix == rows[r].end) return after_wrap ? r + 1 : r;
  }
  return 0;
}

std::size_t row_at_y(const LineLayout& layout, float y, float line_height) {
  // Written as !(y > 0) so that a NaN also lands in row 0; the line height test avoids dividing by
  // zero.
  if (layout.rows.empty() || line_height <= 0 || !(y > 0)) return 0;
  auto r = static_cast<std::size_t>(std::floor(y / line_height));
  // A y below the text counts as the last row; callers that need a miss there must test for it
  // first.
  return std::min(r, layout.rows.size() - 1);
}

// The offset is negative when the row is wider than the space: a row of 120 centred in 100 starts
// at -10.
float align_offset(float row_width, RowAlign align, float width) {
  switch (align) {
    case RowAlign::Left:
      return 0;
    case RowAlign::Center:
      return (width - row_width) / 2;
    case RowAlign::Right:
      return width - row_width;
  }
  return 0;
}

}  // namespace

// Needs `i` inside `s`, because the first byte is read without a check; the following bytes are
// bounds-checked by `cont`. Malformed input yields U+FFFD with length 1, so a caller's loop
// advances at every step.
Utf8Step decode_utf8(std::string_view s, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  auto cont = [&](std::size_t k) { return k < s.size() && (byte(k) & 0xC0) == 0x80; };
  unsigned char c = byte(i);
  if (c < 0x80) return {c, 1};
  // Lead bytes C0 and C1 could only begin overlong forms of ASCII, so the range starts at C2.
  if (c >= 0xC2 && c < 0xE0 && cont(i + 1)) {
    return {((c & 0x1Fu) << 6) | (byte(i + 1) & 0x3Fu), 2};
  }
  if (c >= 0xE0 && c < 0xF0 && cont(i + 1) && cont(i + 2)) {
    char32_t v = ((c & 0x0Fu) << 12) | ((byte(i + 1) & 0x3Fu) << 6) | (byte(i + 2) & 0x3Fu);
    // Rejects overlong forms and surrogates. E2 82 AC gives 0x2000 | 0x80 | 0x2C = U+20AC, while
    // ED A0 80 gives D800 and falls through, to be read as three replacement characters.
    if (v >= 0x800 && (v < 0xD800 || v > 0xDFFF)) return {v, 3};
  }
  if (c >= 0xF0 && c < 0xF5 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
    char32_t v = ((c & 0x07u) << 18) | ((byte(i + 1) & 0x3Fu) << 12) |
                 ((byte(i + 2) & 0x3Fu) << 6) | (byte(i + 3) & 0x3Fu);
    if (v >= 0x10000 && v <= 0x10FFFF) return {v, 4};
  }
  return {0xFFFD, 1};
}

// Rounds down to a whole character. In a text of 1, 3 and 4 byte characters, the last outside the
// BMP, byte 4 gives 2 units, byte 8 gives 4, and byte 6, inside the last character, gives 2.
std::size_t utf16_offset(std::string_view text, std::size_t ix) {
  std::size_t at = 0, units = 0;
  while (at < text.size()) {
    auto step = decode_utf8(text, at);
    if (at + step.length > ix) break;
    at += step.length;
    units += step.code_point > 0xFFFF ? 2 : 1;
  }
  return units;
}

std::size_t utf8_offset(std::string_view text, std::size_t ix16) {
  std::size_t at = 0, units = 0;
  while (at < text.size()) {
    auto step = decode_utf8(text, at);
    std::size_t next = units + (step.code_point > 0xFFFF ? 2 : 1);
    // An offset between the two halves of a surrogate pair stops before the character, and one
    // past the end gives the text's size.
    if (next > ix16) break;
    at += step.length;
    units = next;
  }
  return at;
}

std::string TextError::display() const {
  switch (kind) {
    case Kind::FontRejected:
      return "the font " + detail + " could not be loaded";
    case Kind::NoTextSystem:
      return "no text system is available";
  }
  return detail;
}

Font font_of(const TextStyle& style) {
  return Font{style.font_family, style.font_weight, style.font_style, style.font_features,
              style.font_fallbacks};
}

float baseline_in_row(const LineLayout& layout, float line_height) {
  // The leftover height is split evenly above and below: ascent 12 and descent 4 in a line of 20
  // leave 2 above, so the baseline is at 14.
  return (line_height - (layout.ascent + layout.descent)) / 2 + layout.ascent;
}

// Turns the highlights into runs that cover the text without gaps, using the plain style between
// them. Highlights should come in order of their start: where two overlap, the earlier one keeps
// the shared part. For a text of 10 with highlights 2 to 5 and 4 to 7, the lengths are 2, 3, 2 and
// 3, provided neighbours differ.
std::vector<TextRun> runs_for(std::string_view text, const TextStyle& style,
                              std::span<const HighlightRun> highlights, float font_size) {
  TextRun base;
  base.font = font_of(style);
  base.color = style.color;
  if (style.underline) base.underline = Underline{style.color, 1, false};
  base.strikethrough = style.strikethrough;
  std::vector<TextRun> out;
  std::size_t at = 0;
  auto push = [&](std::size_t end, const TextRun& run) {
    if (end <= at) return;
    TextRun r = run;
    r.len = end - at;
    if (!out.empty()) {
      TextRun& last = out.back();
      // Neighbours that differ only in length are merged, so the length is evened out before
      // comparing.
      TextRun same = last;
      same.len = r.len;
      if (same == r) {
        last.len += r.len;
        at = end;
        return;
      }
    }
    out.push_back(std::move(r));
    at = end;
  };
  for (const auto& h : highlights) {
    std::size_t begin = std::max(h.begin, at);
    std::size_t end = std::min(h.end, text.size());
    if (begin >= end) continue;
    push(begin, base);
    TextRun run = base;
    if (h.color) run.color = *h.color;
    if (h.background) run.background = h.background;
    if (h.font_weight) run.font.weight = *h.font_weight;
    if (h.font_style) run.font.style = *h.font_style;
    // A new family brings its own fallbacks, replacing the style's even when the highlight lists
    // none; the features stay the style's.
    if (h.font_family) {
      run.font.family = *h.font_family;
      run.font.fallbacks = h.font_fallbacks;
    }
    // This comes after the colour is set, because an underline, whether new or inherited from the
    // style, takes the run's colour. An explicit false removes the inherited one.
    if (h.underline) {
      run.underline = *h.underline ? std::optional(Underline{run.color, 1, false}) : std::nullopt;
    } else if (run.underline) {
      run.underline->color = run.color;
    }
    if (h.strikethrough) run.strikethrough = *h.strikethrough;
    if (h.script) {
      switch (h.script->kind) {
        case RunScript::Kind::Sized:
          // Without a known line size a sized run keeps the line's size but still shifts.
          if (font_size > 0) {
            // The size is in hundredths and becomes a ratio to the line's size: 800 in a line of
            // 16 gives 800 / 100 / 16 = 0.5. A size of 0 counts as 1, so the scale stays above
            // zero.
            run.size_scale =
                static_cast<float>(std::max<std::uint32_t>(h.script->size, 1)) / 100 / font_size;
          }
          run.baseline_shift = -static_cast<float>(h.script->shift) / 100;
          break;
        case RunScript::Kind::Superscript:
          run.size_scale = kScriptSizeScale;
          // With no known font size the shift is 0, though the run is still scaled.
          run.baseline_shift = kSuperscriptRise * std::max(font_size, 0.0f);
          break;
        case RunScript::Kind::Subscript:
          run.size_scale = kScriptSizeScale;
          run.baseline_shift = -kSubscriptDrop * std::max(font_size, 0.0f);
          break;
      }
    }
    push(end, run);
  }
  push(text.size(), base);
  // An empty text still gets one run, so the result is never empty and carries the style's font.
  if (out.empty()) out.push_back(base);
  return out;
}

// ---- ShapedLine -----------------------------------------------------------------------------

float ShapedLine::width() const { return layout_ ? layout_->unwrapped_width : 0; }
std::size_t ShapedLine::len() const { return layout_ ? layout_->len : 0; }
float ShapedLine::font_size() const { return layout_ ? layout_->font_size : 0; }

// The single-line queries look at the first row only, and a line without a layout answers as an
// empty one.
float ShapedLine::x_for_index(std::size_t ix) const { return caret_x(first_row(layout_), ix); }

std::size_t ShapedLine::closest_index_for_x(float x) const {
  return closest_in_row(first_row(layout_), x);
}

std::optional<std::size_t> ShapedLine::index_for_x(float x) const {
  return character_at(first_row(layout_), x);
}

// The reference points into the layout, or to the shared empty row, so it must not outlive the
// layout.
const std::vector<GlyphRun>& ShapedLine::glyph_runs() const { return first_row(layout_).glyphs; }

void ShapedLine::paint(Window& window, Point origin, float line_height) const {
  if (!layout_) return;
  window.paint_line(PaintLine{origin, line_height, layout_, {}});
}

// ---- WrappedLine ----------------------------------------------------------------------------

std::size_t WrappedLine::len() const { return layout_ ? layout_->len : 0; }
float WrappedLine::unwrapped_width() const { return layout_ ? layout_->unwrapped_width : 0; }
std::optional<float> WrappedLine::wrap_width() const {
  return layout_ ? layout_->wrap_width : std::nullopt;
}
std::size_t WrappedLine::row_count() const { return layout_ ? layout_->rows.size() : 0; }

// The start of every row but the first: rows 0 to 5 and 5 to 9 give just 5.
std::vector<std::size_t> WrappedLine::wrap_boundaries() const {
  std::vector<std::size_t> out;
  if (!layout_) return out;
  for (std::size_t r = 1; r < layout_->rows.size(); ++r) out.push_back(layout_->rows[r].begin);
  return out;
}

// The widest row as wrapped, as opposed to the unwrapped width stored in the layout.
float WrappedLine::width() const {
  float w = 0;
  if (layout_) {
    for (const auto& row : layout_->rows) w = std::max(w, row.width);
  }
  return w;
}

// The point is the top of the caret's row with x measured from the row's own left edge; alignment
// is not included, so callers add row_offset.
Point WrappedLine::position_for_index(std::size_t ix, bool caret_after_wrap,
                                      float line_height) const {
  if (!layout_ || layout_->rows.empty()) return {};
  std::size_t r = row_of(*layout_, ix, caret_after_wrap);
  return {caret_x(layout_->rows[r], ix), static_cast<float>(r) * line_height};
}

WrappedLine::Hit WrappedLine::closest_index_for_position(Point p, float line_height) const {
  if (!layout_ || layout_->rows.empty()) return {};
  std::size_t r = row_at_y(*layout_, p.y, line_height);
  std::size_t ix = closest_in_row(layout_->rows[r], p.x);
  // The flag is meant to go back in as `caret_after_wrap`. A hit at the start of row 1 gives an
  // index that also ends row 0, and without the flag the caret would jump up to that row.
  return {ix, r > 0 && ix == layout_->rows[r].begin};
}

std::optional<std::size_t> WrappedLine::index_for_position(Point p, float line_height) const {
  if (!layout_ || layout_->rows.empty() || p.y < 0) return std::nullopt;
  // These checks must come before row_at_y, which would clamp a point above or below the text to a
  // real row.
  if (p.y >= line_height * static_cast<float>(layout_->rows.size())) return std::nullopt;
  return character_at(layout_->rows[row_at_y(*layout_, p.y, line_height)], p.x);
}

std::size_t WrappedLine::closest_index_in_row(std::size_t row, float x) const {
  if (!layout_ || row >= layout_->rows.size()) return len();
  return closest_in_row(layout_->rows[row], x);
}

std::vector<Bounds> WrappedLine::bounds_for_range(std::size_t begin, std::size_t end,
                                                  float line_height) const {
  std::vector<Bounds> out;
  if (!layout_ || begin >= end) return out;
  for (std::size_t r = 0; r < layout_->rows.size(); ++r) {
    const auto& row = layout_->rows[r];
    if (end <= row.begin || begin >= row.end) continue;
    std::size_t from = std::max(begin, row.begin), to = std::min(end, row.end);
    float x0 = std::numeric_limits<float>::infinity(), x1 = -x0;
    // The extent of the characters in the range: both edges of each.
    for (std::size_t i = 0; i + 1 < row.carets.size(); ++i) {
      // A character counts by the index of its first stop, so one that begins before the range is
      // left out. With stops 5, 6, 7 and 9 at x 0, 8, 16 and 30, the range 6 to 9 spans 8 to 30, a
      // width of 22.
      if (row.carets[i].first < from || row.carets[i].first >= to) continue;
      for (float x : {row.carets[i].second, row.carets[i + 1].second}) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
      }
    }
    // Still inverted infinities when no character of the row matched, so no box is added.
    if (x0 > x1) continue;
    out.push_back({{x0, static_cast<float>(r) * line_height}, {x1 - x0, line_height}});
  }
  return out;
}

float WrappedLine::row_offset(std::size_t row, RowAlign align, float width) const {
  if (!layout_ || row >= layout_->rows.size()) return 0;
  return align_offset(layout_->rows[row].width, align, width);
}

void WrappedLine::paint(Window& window, Point origin, float line_height, RowAlign align,
                        std::optional<float> align_width) const {
  if (!layout_) return;
  // Without a given width or a wrap width, rows align within the widest one. `this->` is needed
  // because plain `width` already names the local being initialised.
  float width = align_width.value_or(layout_->wrap_width.value_or(this->width()));
  std::vector<float> offsets;
  offsets.reserve(layout_->rows.size());
  for (std::size_t r = 0; r < layout_->rows.size(); ++r) {
    offsets.push_back(row_offset(r, align, width));
  }
  window.paint_line(PaintLine{origin, line_height, layout_, std::move(offsets)});
}

}  // namespace fw
