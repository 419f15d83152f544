#include "framework/platform/qt/qt_text_system.h"

#include <fmt/core.h>

#include <QByteArray>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "framework/platform/qt/detail/qt_text_engine.h"

namespace fw::platform {
namespace {

// Qt rounds pixel sizes to whole pixels, so text is shaped at this multiple of its size (a whole
// number of pixels then) and scaled back; unhinted advances scale exactly. Glyphs are drawn with
// raw fonts at the real, fractional size.
constexpr float kScale = 16;
// Qt's fixed-point positions hold about 2^25 px; an unwrapped line is laid out this wide.
constexpr float kUnbounded = 1.5e6f * kScale;
// A generation of the block cache holds this many entries at first; it doubles (up to the most)
// when texts it dropped are asked for again, so a frame that draws more texts than a generation
// holds does not shape every one of them again each frame.
constexpr std::size_t kCacheGeneration = 2048;
constexpr std::size_t kMostCacheGeneration = 65536;
// Shaped lines kept apart from their blocks, so a block that changes (a code block growing as its
// text streams in, or one that shares lines with another) shapes only the lines it has not had.
constexpr std::size_t kLineCacheGeneration = 4096;
// Layout arithmetic may lose the last bits of a measured width: text measured to fit a width
// must not wrap or be cut in it for that.
constexpr float kWidthSlack = 0.01f;

// A text in UTF-16 with the UTF-8 offset of every UTF-16 index (and of the end), and the UTF-16
// index of every UTF-8 offset. Invalid UTF-8 bytes stand for U+FFFD each.
struct Utf16Text {
  QString text;
  std::vector<std::size_t> to8;
  std::vector<int> to16;
};

Utf16Text to_utf16(std::string_view s) {
  Utf16Text out;
  out.text.reserve(static_cast<qsizetype>(s.size()));
  out.to16.assign(s.size() + 1, 0);
  std::size_t i = 0;
  while (i < s.size()) {
    auto [cp, n] = decode_utf8(s, i);
    auto at16 = static_cast<int>(out.text.size());
    for (std::size_t k = 0; k < n; ++k) out.to16[i + k] = at16;
    if (cp > 0xFFFF) {
      out.text.append(QChar(QChar::highSurrogate(cp)));
      out.text.append(QChar(QChar::lowSurrogate(cp)));
      out.to8.push_back(i);
      out.to8.push_back(i);
    } else {
      out.text.append(QChar(static_cast<char16_t>(cp)));
      out.to8.push_back(i);
    }
    i += n;
  }
  out.to8.push_back(s.size());
  out.to16[s.size()] = static_cast<int>(out.text.size());
  return out;
}

// The row of a cut text, made of its row as shaped: the glyphs before `keep`, then the mark's
// as `tail` (the last character kept, `lead` glyphs, shaped with the mark) places them, so the
// pair's kerning holds. Only where the row's and the tail's glyphs are their characters one to
// one, in order, each at its caret stop, and nothing is drawn under or over them; elsewhere
// (ligatures, clusters, right to left, decorations) the kept text is shaped again with the mark,
// which cost as much as shaping the whole line, for every cut title of a grid.
bool one_glyph_a_stop(const TextRow& row, std::string_view line) {
  if (!row.decorations.empty() || row.carets.empty()) return false;
  std::size_t at = 0;
  for (const GlyphRun& run : row.glyphs) {
    for (const Point& p : run.positions) {
      if (at + 1 >= row.carets.size() || p.x != row.carets[at].second ||
          (at > 0 && p.x < row.carets[at - 1].second)) {
        return false;
      }
      ++at;
    }
  }
  // A wrapped row's white space at its end has stops but no glyphs.
  for (; at + 1 < row.carets.size(); ++at) {
    const std::size_t ix = row.carets[at].first;
    if (ix >= line.size() || line[ix] != ' ') return false;
  }
  return true;
}

std::optional<TextRow> cut_row(const TextRow& row, std::string_view line, std::size_t keep,
                               const TextRow& tail, std::string_view tail_text,
                               std::size_t lead) {
  if (!one_glyph_a_stop(row, line) || !one_glyph_a_stop(tail, tail_text) ||
      tail.carets.size() <= lead + 1) {
    return std::nullopt;
  }
  std::size_t kept = row.carets.size();
  for (std::size_t i = 0; i < row.carets.size(); ++i) {
    if (row.carets[i].first == keep) kept = i;
  }
  if (kept == row.carets.size() || (kept > 0) != (lead == 1)) return std::nullopt;
  const float x0 = kept > 0 ? row.carets[kept - 1].second : 0;
  TextRow out;
  out.begin = row.begin;
  out.end = row.end;
  // Each part keeps a run of its own, as shaping the kept text with the mark gives them.
  const auto add = [&](const GlyphRun& run, std::size_t from, std::size_t to, float dx) {
    if (from >= to) return;
    GlyphRun& into = out.glyphs.emplace_back(GlyphRun{run.font, run.color, {}, {}});
    for (std::size_t g = from; g < to; ++g) {
      into.glyphs.push_back(run.glyphs[g]);
      into.positions.push_back({run.positions[g].x + dx, run.positions[g].y});
    }
  };
  std::size_t left = kept;
  for (const GlyphRun& run : row.glyphs) {
    const std::size_t n = std::min(left, run.glyphs.size());
    add(run, 0, n, 0);
    left -= n;
  }
  std::size_t skip = lead;
  for (const GlyphRun& run : tail.glyphs) {
    const std::size_t n = std::min(skip, run.glyphs.size());
    add(run, n, run.glyphs.size(), x0);
    skip -= n;
  }
  out.carets.assign(row.carets.begin(), row.carets.begin() + static_cast<std::ptrdiff_t>(kept));
  for (std::size_t i = lead; i < tail.carets.size(); ++i) {
    out.carets.emplace_back(keep, tail.carets[i].second + x0);
  }
  out.width = x0 + tail.width;
  return out;
}

// Whether every character of `text` takes the left-to-right level of a left-to-right paragraph
// and shapes as a plain glyph: no right-to-left or embedding characters, no tabs, controls or
// separators Qt lays out specially.
bool plain_left_to_right(const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    char32_t c = text[i].unicode();
    if (c < 0x20 || c == 0x2028 || c == 0x2029 || c == 0xFFFC) return false;
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      c = QChar::surrogateToUcs4(text[i], text[i + 1]);
      ++i;
    }
    switch (QChar::direction(c)) {
      case QChar::DirR:
      case QChar::DirAL:
      case QChar::DirAN:
      case QChar::DirLRE:
      case QChar::DirLRO:
      case QChar::DirRLE:
      case QChar::DirRLO:
      case QChar::DirPDF:
      case QChar::DirLRI:
      case QChar::DirRLI:
      case QChar::DirFSI:
      case QChar::DirPDI: return false;
      default: break;
    }
  }
  return true;
}

// A run over bytes [begin, end) of a text.
struct Span {
  std::size_t begin = 0, end = 0;
  const TextRun* run = nullptr;
};

bool continuation(std::string_view s, std::size_t i) {
  return i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80;
}

// The runs laid over the text end to end, whole code points each, the last one reaching the end.
std::vector<Span> spans(std::string_view text, std::span<const TextRun> runs,
                        const TextRun& fallback) {
  std::vector<Span> out;
  std::size_t at = 0;
  for (std::size_t r = 0; r < runs.size() && at < text.size(); ++r) {
    std::size_t end = r + 1 == runs.size() ? text.size() : std::min(text.size(), at + runs[r].len);
    while (continuation(text, end)) ++end;
    if (end > at) out.push_back({at, end, &runs[r]});
    at = end;
  }
  if (at < text.size()) {
    out.push_back({at, text.size(), runs.empty() ? &fallback : &runs.back()});
  }
  if (out.empty()) out.push_back({0, 0, runs.empty() ? &fallback : &runs.front()});
  return out;
}

// The runs of bytes [begin, end) of a text, as runs of that slice, from the text's parts (see
// `spans`). `first` is where the search starts and is moved on, so slices taken in order (the
// lines of a block) read the parts once instead of once per slice.
std::vector<TextRun> slice_parts(std::span<const Span> parts, std::size_t begin,
                                 std::size_t end, std::size_t& first) {
  // Parts are end to end from 0: the one holding `begin` (or starting at it, or the last) is the
  // first to overlap the slice and the look of an empty slice.
  while (first + 1 < parts.size() && parts[first].end <= begin) ++first;
  std::vector<TextRun> out;
  for (std::size_t k = first; k < parts.size() && parts[k].begin < end; ++k) {
    std::size_t b = std::max(parts[k].begin, begin), e = std::min(parts[k].end, end);
    if (b >= e) continue;
    TextRun r = *parts[k].run;
    r.len = e - b;
    out.push_back(std::move(r));
  }
  if (out.empty()) {
    TextRun r = *parts[first].run;
    r.len = 0;
    out.push_back(std::move(r));
  }
  return out;
}

std::vector<TextRun> slice_runs(std::string_view text, std::span<const TextRun> runs,
                                std::size_t begin, std::size_t end) {
  static const TextRun fallback;
  std::size_t first = 0;
  return slice_parts(spans(text, runs, fallback), begin, end, first);
}

// Hard lines of a text: [begin, end) between line feeds.
std::vector<std::pair<std::size_t, std::size_t>> hard_lines(std::string_view text) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  std::size_t start = 0;
  while (true) {
    auto lf = text.find('\n', start);
    if (lf == std::string_view::npos) {
      out.emplace_back(start, text.size());
      break;
    }
    out.emplace_back(start, lf);
    start = lf + 1;
  }
  return out;
}

bool has_feature(const Font& font, std::string_view tag) {
  return std::find(font.features.begin(), font.features.end(), tag) != font.features.end();
}

// A digit made as wide as the widest digit of its font: where it was, and by how much.
struct Widened {
  float x = 0, advance = 0, extra = 0;
};

// Some of the glyphs Qt gave for a row: those of one part, or all of one of its glyph runs.
struct PartGlyphs {
  QRawFont font;
  std::span<const quint32> glyphs;
  std::span<const QPointF> positions;
};

// Qt 6.4 cannot switch OpenType features on, so tabular figures are made after shaping: each
// digit of a "tnum" run gets the advance of its font's widest digit, centred in it.
void widen_digits(const PartGlyphs& run, std::vector<Widened>& out) {
  QRawFont font = run.font;
  auto digits = font.glyphIndexesForString(QStringLiteral("0123456789"));
  auto advances = font.advancesForGlyphIndexes(digits);
  if (digits.size() != advances.size() || digits.isEmpty()) return;
  double widest = 0;
  for (const auto& a : advances) widest = std::max(widest, a.x());
  const auto glyphs = run.glyphs;
  const auto positions = run.positions;
  for (std::size_t i = 0; i < glyphs.size() && i < positions.size(); ++i) {
    auto at = digits.indexOf(glyphs[i]);
    if (at < 0) continue;
    // The advance as shaped (kerning included), where the next glyph tells it.
    auto a = static_cast<float>(advances[at].x());
    if (i + 1 < positions.size() && positions[i + 1].x() > positions[i].x()) {
      a = static_cast<float>(positions[i + 1].x() - positions[i].x());
    }
    out.push_back({static_cast<float>(positions[i].x()) / kScale, a / kScale,
                   static_cast<float>(widest - a) / kScale});
  }
}

// Moves everything right of each widened digit by its extra width; returns the row's growth.
float apply_widening(TextRow& row, std::vector<Widened>& widened) {
  std::sort(widened.begin(), widened.end(),
            [](const Widened& a, const Widened& b) { return a.x < b.x; });
  constexpr float kEps = 0.001f;
  auto shift = [&](float x) {
    float d = 0;
    for (const auto& w : widened) {
      if (w.x + w.advance <= x + kEps) d += w.extra;
    }
    return d;
  };
  for (auto& g : row.glyphs) {
    for (auto& p : g.positions) {
      float d = shift(p.x);
      for (const auto& w : widened) {
        if (std::abs(w.x - p.x) < kEps) d += w.extra / 2;
      }
      p.x += d;
    }
  }
  for (auto& c : row.carets) c.second += shift(c.second);
  for (auto& d : row.decorations) {
    d.x0 += shift(d.x0);
    d.x1 += shift(d.x1);
  }
  float total = 0;
  for (const auto& w : widened) total += w.extra;
  row.width += total;
  return total;
}

// Keys are bytes, not text: each part is written as it is stored (texts with their length), so
// building a key formats nothing and two different styles never make the same key.
template <class T>
  requires std::is_trivially_copyable_v<T>
void add_key(std::string& key, const T& v) {
  key.append(reinterpret_cast<const char*>(&v), sizeof v);
}

void add_key(std::string& key, std::string_view part) {
  add_key(key, static_cast<std::uint32_t>(part.size()));
  key += part;
}

template <class T>
void add_key(std::string& key, const std::optional<T>& v) {
  add_key(key, v.has_value());
  if (v) add_key(key, *v);
}

void add_key(std::string& key, const std::vector<std::string>& parts) {
  add_key(key, static_cast<std::uint32_t>(parts.size()));
  for (const auto& p : parts) add_key(key, std::string_view(p));
}

// Writes the key of one shaped line into `key`.
void line_key(std::string& key, std::string_view text, float font_size,
              std::span<const TextRun> runs, std::optional<float> wrap_width) {
  key.clear();
  add_key(key, text);
  add_key(key, font_size);
  add_key(key, wrap_width);
  add_key(key, static_cast<std::uint32_t>(runs.size()));
  for (const auto& r : runs) {
    add_key(key, r.len);
    add_key(key, std::string_view(r.font.family));
    add_key(key, r.font.weight);
    add_key(key, r.font.style);
    add_key(key, r.font.features);
    add_key(key, r.font.fallbacks);
    add_key(key, r.color);
    add_key(key, r.background);
    add_key(key, r.underline.has_value());
    if (r.underline) {
      add_key(key, r.underline->color);
      add_key(key, r.underline->thickness);
      add_key(key, r.underline->wavy);
    }
    add_key(key, r.strikethrough);
    add_key(key, r.size_scale);
    add_key(key, r.baseline_shift);
  }
}

}  // namespace

QtTextSystem::QtTextSystem() = default;

std::expected<void, TextError> QtTextSystem::add_fonts(
    std::span<const std::span<const std::uint8_t>> fonts) {
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    const auto& f = fonts[i];
    // The data is static: Qt keeps reading it where it is.
    auto data = QByteArray::fromRawData(reinterpret_cast<const char*>(f.data()),
                                        static_cast<qsizetype>(f.size()));
    if (QFontDatabase::addApplicationFontFromData(data) < 0) {
      return std::unexpected(TextError{TextError::Kind::FontRejected,
                                       fmt::format("number {} of {}", i + 1, fonts.size())});
    }
  }
  clear_cache();
  return {};
}

std::vector<std::string> QtTextSystem::all_font_families() const {
  std::vector<std::string> out;
  for (const auto& f : QFontDatabase::families()) out.push_back(f.toStdString());
  return out;
}

QFont QtTextSystem::qfont(const Font& font, float px) const {
  QFont q;
  QStringList families{QString::fromStdString(font.family)};
  for (const auto& f : font.fallbacks) families.append(QString::fromStdString(f));
  q.setFamilies(families);
  q.setPixelSize(std::max(1, static_cast<int>(std::lround(std::max(px, 0.0f) * kScale))));
  q.setWeight(static_cast<QFont::Weight>(std::clamp<int>(font.weight, 1, 1000)));
  q.setStyle(font.style == FontStyle::Italic ? QFont::StyleItalic : QFont::StyleNormal);
  q.setHintingPreference(QFont::PreferNoHinting);
  return q;
}

FontId QtTextSystem::font_id(const QRawFont& layout_font, float px) {
  auto found = font_ids_.constFind(layout_font);
  if (found != font_ids_.constEnd()) return *found;
  QRawFont painted = layout_font;
  painted.setPixelSize(px);
  auto id = static_cast<FontId>(fonts_.size());
  fonts_.push_back(painted);
  font_ids_.insert(layout_font, id);
  return id;
}

const QRawFont& QtTextSystem::raw_font(FontId id) const {
  static const QRawFont none;
  auto i = static_cast<std::size_t>(id);
  return i < fonts_.size() ? fonts_[i] : none;
}

bool QtTextSystem::fixed_pitch(const Font& font) {
  std::string key = font.family;
  for (const auto& f : font.fallbacks) (key += '\0') += f;
  if (auto found = fixed_pitch_.find(key); found != fixed_pitch_.end()) return found->second;
  const bool fixed = QFontInfo(qfont(font, 14)).fixedPitch();
  fixed_pitch_.emplace(std::move(key), fixed);
  return fixed;
}

void QtTextSystem::clear_cache() {
  fixed_pitch_.clear();
  blocks_.clear();
  old_blocks_.clear();
  lines_.clear();
  old_lines_.clear();
  dropped_.clear();
  recalled_ = 0;
}

std::shared_ptr<LineLayout> QtTextSystem::shape(std::string_view text, float font_size,
                                                std::span<const TextRun> runs,
                                                std::optional<float> wrap_width) {
  static const TextRun fallback;
  if (!std::isfinite(font_size) || font_size < 0) font_size = 0;
  auto u = to_utf16(text);
  auto parts = spans(text, runs, fallback);
  QFont base = qfont(parts.front().run->font, font_size);
  QTextLayout layout(u.text, base);
  // Without its cache a layout drops its items and glyphs at the end of the layout, and reading
  // the glyph runs then itemizes and shapes the whole text again.
  if (quick_paths_) layout.setCacheEnabled(true);
  QList<QTextLayout::FormatRange> formats;
  const Font& base_font = parts.front().run->font;
  for (std::size_t k = 0; k < parts.size();) {
    const Span& p = parts[k];
    // Neighbouring parts in one fixed-pitch font (a highlighted code line: colours only) are one
    // range: each range bounds Qt's items, and each item is shaped on its own, which took half of
    // laying out a highlighted line. Such a face has no kerning for a colour change to cut; in
    // prose it would move the letters at a link's or a match's edge, so prose keeps its ranges.
    std::size_t end = p.end;
    const bool joins = fixed_pitch(p.run->font);
    for (++k; joins && k < parts.size() && parts[k].run->font == p.run->font &&
              parts[k].run->size_scale == p.run->size_scale;
         ++k) {
      end = parts[k].end;
    }
    if (p.begin == end) continue;
    QTextLayout::FormatRange range;
    range.start = u.to16[p.begin];
    range.length = u.to16[end] - u.to16[p.begin];
    // A part in the layout's own font keeps an empty format, so Qt shapes it with that font as it
    // is instead of looking up an equal copy again; its range still bounds its items.
    if (!quick_paths_ || p.run->font != base_font || p.run->size_scale != 1) {
      range.format.setFont(qfont(p.run->font, font_size * p.run->size_scale));
    }
    formats.append(range);
  }
  layout.setFormats(formats);
  QTextOption option;
  option.setWrapMode(wrap_width ? QTextOption::WordWrap : QTextOption::NoWrap);
  option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
  // The paragraph's direction is that of its first strong character.
  option.setTextDirection(u.text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
  layout.setTextOption(option);
  float line_width = kUnbounded;
  if (wrap_width) line_width = std::clamp(*wrap_width, 0.0f, kUnbounded / kScale) * kScale;
  layout.beginLayout();
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(line_width);
    line.setPosition(QPointF(0, 0));
  }
  layout.endLayout();

  // Glyph positions are caret stops only where each character is one glyph at the paragraph's
  // left-to-right level.
  const bool quick_carets = quick_paths_ && plain_left_to_right(u.text);

  auto out = std::make_shared<LineLayout>();
  out->len = text.size();
  out->font_size = font_size;
  QFontMetricsF metrics(base);
  out->ascent = static_cast<float>(metrics.ascent()) / kScale;
  out->descent = static_cast<float>(metrics.descent()) / kScale;
  out->wrap_width = wrap_width;
  out->unwrapped_width = static_cast<float>(layout.maximumWidth()) / kScale;
  auto underline_y = static_cast<float>(metrics.underlinePos()) / kScale;
  auto strike_y = -static_cast<float>(metrics.strikeOutPos()) / kScale;

  for (int l = 0; l < layout.lineCount(); ++l) {
    QTextLine line = layout.lineAt(l);
    TextRow row;
    int s16 = line.textStart(), e16 = s16 + line.textLength();
    row.begin = u.to8[static_cast<std::size_t>(s16)];
    row.end = u.to8[static_cast<std::size_t>(e16)];
    row.width = static_cast<float>(line.naturalTextWidth()) / kScale;
    auto baseline = static_cast<float>(line.ascent());
    // The x of each caret stop of the row, read off the glyphs where they map one to one onto
    // the characters and asked of Qt (which sums the advances before it each time) elsewhere.
    std::vector<float> caret_x(static_cast<std::size_t>(e16 - s16 + 1),
                               std::numeric_limits<float>::quiet_NaN());
    auto x_at = [&](int i16) {
      float& x = caret_x[static_cast<std::size_t>(i16 - s16)];
      if (std::isnan(x)) x = static_cast<float>(line.cursorToX(i16)) / kScale;
      return x;
    };
    std::vector<Widened> widened;
    std::vector<float> glyph_x;
    std::vector<PartGlyphs> pieces;
    // One part of the row [from, to) with its glyphs.
    // `glyph_carets`: whether the glyphs are the part's own, no cluster shared with a neighbour.
    auto add_part = [&](const Span& p, int from, int to, bool glyph_carets) {
      const TextRun& run = *p.run;
      float run_px = font_size * run.size_scale;
      glyph_x.clear();
      for (const PartGlyphs& g : pieces) {
        for (const auto& pos : g.positions) {
          glyph_x.push_back(static_cast<float>(pos.x()) / kScale);
        }
      }
      if (quick_carets && glyph_carets && glyph_x.size() == static_cast<std::size_t>(to - from) &&
          std::is_sorted(glyph_x.begin(), glyph_x.end())) {
        bool every_stop = true;
        for (int i = from; i < to && every_stop; ++i) every_stop = layout.isValidCursorPosition(i);
        if (every_stop) {
          for (int i = from; i < to; ++i) {
            caret_x[static_cast<std::size_t>(i - s16)] =
                glyph_x[static_cast<std::size_t>(i - from)];
          }
        }
      }
      for (const PartGlyphs& g : pieces) {
        GlyphRun out_run;
        out_run.font = font_id(g.font, run_px);
        out_run.color = run.color;
        const auto indexes = g.glyphs;
        const auto positions = g.positions;
        out_run.glyphs.assign(indexes.begin(), indexes.end());
        if (has_feature(run.font, "tnum")) widen_digits(g, widened);
        out_run.positions.reserve(positions.size());
        for (const auto& pos : positions) {
          out_run.positions.push_back(
              {static_cast<float>(pos.x()) / kScale,
               (static_cast<float>(pos.y()) - baseline) / kScale - run.baseline_shift});
        }
        row.glyphs.push_back(std::move(out_run));
      }
      if (!run.background && !run.underline && !run.strikethrough) return;
      float x0 = x_at(from), x1 = x_at(to);
      if (x0 > x1) std::swap(x0, x1);
      if (run.background) {
        row.decorations.push_back({TextDecoration::Kind::Background, x0, x1, -out->ascent,
                                   out->ascent + out->descent, *run.background});
      }
      if (run.underline) {
        row.decorations.push_back({run.underline->wavy ? TextDecoration::Kind::WavyUnderline
                                                       : TextDecoration::Kind::Underline,
                                   x0, x1, underline_y, run.underline->thickness,
                                   run.underline->color});
      }
      if (run.strikethrough) {
        row.decorations.push_back(
            {TextDecoration::Kind::Strikethrough, x0, x1, strike_y, 1, run.color});
      }
    };
    auto part_range = [&](const Span& p) {
      return std::pair(std::max(u.to16[p.begin], s16), std::min(u.to16[p.end], e16));
    };
    for (std::size_t k = 0; k < parts.size();) {
      const auto [from, to] = part_range(parts[k]);
      if (from >= to) {
        ++k;
        continue;
      }
      // Neighbouring parts in one font (a highlighted line: colours only) are one question to Qt,
      // which goes over the row's items again for each question.
      std::size_t last = k + 1;
      int group_to = to;
      while (quick_carets && last < parts.size()) {
        const auto [next_from, next_to] = part_range(parts[last]);
        if (next_from != group_to || next_to <= next_from ||
            parts[last].run->font != parts[k].run->font ||
            parts[last].run->size_scale != parts[k].run->size_scale) {
          break;
        }
        group_to = next_to;
        ++last;
      }
      // Qt gives a glyph run per item, and a part's range bounds its items: the runs are the
      // parts' own when there is one per part, each with a glyph per character.
      const QList<QGlyphRun> group = line.glyphRuns(from, group_to - from);
      std::vector<std::pair<QList<quint32>, QList<QPointF>>> kept;
      kept.reserve(static_cast<std::size_t>(group.size()));
      for (const QGlyphRun& g : group) kept.emplace_back(g.glyphIndexes(), g.positions());
      // Or their glyphs follow the characters one to one, in order: each part takes its share.
      bool split_out = last > k + 1;
      {
        std::size_t count = 0;
        double previous = -std::numeric_limits<double>::infinity();
        for (const auto& [glyphs, positions] : kept) {
          count += static_cast<std::size_t>(glyphs.size());
          split_out = split_out && positions.size() == glyphs.size();
          for (const QPointF& pos : positions) {
            split_out = split_out && pos.x() >= previous;
            previous = pos.x();
          }
        }
        split_out = split_out && count == static_cast<std::size_t>(group_to - from);
      }
      bool shared_out = !split_out && last > k + 1 &&
                        static_cast<std::size_t>(group.size()) == last - k;
      for (std::size_t i = k; i < last && shared_out; ++i) {
        const auto [part_from, part_to] = part_range(parts[i]);
        const auto& [glyphs, positions] = kept[i - k];
        shared_out =
            glyphs.size() == part_to - part_from && positions.size() == glyphs.size() &&
            (i == k || positions.front().x() >= kept[i - k - 1].second.back().x()) &&
            std::is_sorted(positions.begin(), positions.end(),
                           [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
      }
      auto piece_of = [](const QGlyphRun& g, const std::pair<QList<quint32>, QList<QPointF>>& k) {
        return PartGlyphs{g.rawFont(),
                          std::span<const quint32>(k.first.constData(),
                                                   static_cast<std::size_t>(k.first.size())),
                          std::span<const QPointF>(k.second.constData(),
                                                   static_cast<std::size_t>(k.second.size()))};
      };
      std::vector<std::pair<QList<quint32>, QList<QPointF>>> own_kept;
      std::size_t split_run = 0, split_at = 0;  // the next glyph to hand out
      for (std::size_t i = k; i < last; ++i) {
        const auto [part_from, part_to] = part_range(parts[i]);
        pieces.clear();
        if (split_out) {
          for (auto left = static_cast<std::size_t>(part_to - part_from); left > 0;) {
            while (split_at == static_cast<std::size_t>(kept[split_run].first.size())) {
              ++split_run;
              split_at = 0;
            }
            const auto& [glyphs, positions] = kept[split_run];
            const std::size_t n =
                std::min(left, static_cast<std::size_t>(glyphs.size()) - split_at);
            pieces.push_back(PartGlyphs{group[static_cast<qsizetype>(split_run)].rawFont(),
                                        std::span<const quint32>(glyphs.constData() + split_at, n),
                                        std::span<const QPointF>(positions.constData() + split_at, n)});
            split_at += n;
            left -= n;
          }
        } else if (shared_out) {
          pieces.push_back(piece_of(group[static_cast<qsizetype>(i - k)], kept[i - k]));
        } else if (last == k + 1) {
          for (qsizetype r = 0; r < group.size(); ++r) {
            pieces.push_back(piece_of(group[r], kept[static_cast<std::size_t>(r)]));
          }
        } else {
          const QList<QGlyphRun> own = line.glyphRuns(part_from, part_to - part_from);
          own_kept.clear();
          own_kept.reserve(static_cast<std::size_t>(own.size()));
          for (const QGlyphRun& g : own) {
            pieces.push_back(piece_of(g, own_kept.emplace_back(g.glyphIndexes(), g.positions())));
          }
        }
        // Asked part by part, the glyphs of a cluster over a part's edge (a ligature) come with
        // each of the parts it covers.
        add_part(parts[i], part_from, part_to, split_out || shared_out || last == k + 1);
      }
      k = last;
    }
    for (int i = s16; i <= e16; ++i) {
      if (i == e16 || layout.isValidCursorPosition(i)) {
        row.carets.emplace_back(u.to8[static_cast<std::size_t>(i)], x_at(i));
      }
    }
    if (!widened.empty()) out->unwrapped_width += apply_widening(row, widened);
    out->rows.push_back(std::move(row));
  }
  return out;
}

std::shared_ptr<const LineLayout> QtTextSystem::shape_kept(std::string_view text, float font_size,
                                                           std::span<const TextRun> runs,
                                                           std::optional<float> wrap_width) {
  line_key(line_key_scratch_, text, font_size, runs, wrap_width);
  const std::string_view probe = line_key_scratch_;
  if (auto found = lines_.find(probe); found != lines_.end()) return found->second;
  std::shared_ptr<const LineLayout> layout;
  if (auto old = old_lines_.find(probe); old != old_lines_.end()) {
    layout = old->second;
  } else {
    layout = shape(text, font_size, runs, wrap_width);
  }
  if (lines_.size() >= kLineCacheGeneration) {
    old_lines_ = std::move(lines_);
    lines_.clear();
  }
  lines_.emplace(std::string(probe), layout);
  return layout;
}

ShapedLine QtTextSystem::shape_line(std::string_view text, float font_size,
                                    std::span<const TextRun> runs) {
  auto layout = shape(text, font_size, runs, std::nullopt);
  // A shaped line is one row, line feeds and all.
  if (layout->rows.size() > 1) {
    TextRow& first = layout->rows.front();
    for (std::size_t r = 1; r < layout->rows.size(); ++r) {
      auto& row = layout->rows[r];
      float shift = first.width;
      for (auto& g : row.glyphs) {
        for (auto& p : g.positions) p.x += shift;
        first.glyphs.push_back(std::move(g));
      }
      for (auto& c : row.carets) {
        if (c.first > first.carets.back().first)
          first.carets.emplace_back(c.first, c.second + shift);
      }
      first.width += row.width;
      first.end = row.end;
    }
    layout->rows.resize(1);
  }
  return ShapedLine(std::move(layout));
}

std::vector<WrappedLine> QtTextSystem::shape_text(std::string_view text, float font_size,
                                                  std::span<const TextRun> runs,
                                                  std::optional<float> wrap_width) {
  std::vector<WrappedLine> out;
  static const TextRun fallback;
  const std::vector<Span> parts = spans(text, runs, fallback);
  std::size_t next_part = 0;
  for (auto [begin, end] : hard_lines(text)) {
    auto line_runs = slice_parts(parts, begin, end, next_part);
    out.emplace_back(shape(text.substr(begin, end - begin), font_size, line_runs, wrap_width));
  }
  return out;
}

std::shared_ptr<const TextBlock> QtTextSystem::layout_block(std::string_view text,
                                                            const ResolvedTextStyle& style,
                                                            std::span<const HighlightRun> runs,
                                                            TextWrap wrap) {
  if (auto alike = unwrapped_block_alike(text, style, runs, wrap)) return alike;
  static const TextStyle default_style;
  const TextStyle& s = style.style ? *style.style : default_style;
  const TextBlockProbe probe = text_block_probe(text, style, s, runs, wrap);
  // A block in another colour is recoloured, not shaped again (a theme change).
  if (auto found = blocks_.find(probe); found != blocks_.end()) {
    if (auto block = found->second.find(s.color)) {
      ++counts_.block_hits;
      return block;
    }
    auto block = found->second.derive(s.color, runs);
    if (block) {
      ++counts_.block_hits;
    } else {
      ++counts_.block_misses;
      block = build_block(text, style, runs, wrap);
    }
    found->second.keep(s.color, block);
    return block;
  }
  ColoredBlocks kept;
  std::shared_ptr<const TextBlock> block;
  if (auto old = old_blocks_.find(probe); old != old_blocks_.end()) {
    kept = old->second;
    block = kept.derive(s.color, runs);
  } else if (dropped_.contains(probe.hash)) {
    ++recalled_;
  }
  if (block) {
    ++counts_.block_hits;
  } else {
    ++counts_.block_misses;
    block = build_block(text, style, runs, wrap);
  }
  kept.keep(s.color, block);
  if (generation_ == 0) generation_ = kCacheGeneration;
  if (blocks_.size() >= generation_) {
    if (recalled_ > generation_ / 4) generation_ = std::min(generation_ * 2, kMostCacheGeneration);
    if (dropped_.size() > kMostCacheGeneration) dropped_.clear();
    for (const auto& [k, b] : old_blocks_) dropped_.insert(k.hash);
    old_blocks_ = std::move(blocks_);
    blocks_.clear();
    recalled_ = 0;
  }
  blocks_.emplace(to_key(probe), std::move(kept));
  return block;
}

std::shared_ptr<const TextBlock> QtTextSystem::unwrapped_block_alike(
    std::string_view text, const ResolvedTextStyle& style, std::span<const HighlightRun> runs,
    TextWrap wrap) {
  // A text that never wraps is shaped alike in any room, and the room only cuts the mark into
  // one that does not fit it: a layout measuring a label in several rooms shapes it once.
  static const TextStyle default_style;
  const TextStyle& s = style.style ? *style.style : default_style;
  if (!quick_paths_ || wrap.kind == TextWrap::Kind::None || s.white_space != WhiteSpace::NoWrap) {
    return nullptr;
  }
  const bool may_cut = wrap.kind == TextWrap::Kind::Width && s.truncation;
  // Several hard lines may be cut by the line clamp, which only a room marks.
  if (may_cut && text.find('\n') != std::string_view::npos) return nullptr;
  auto whole = layout_block(text, style, runs, TextWrap{});
  if (may_cut) {
    if (whole->lines.empty() || !whole->lines.back().layout()) return nullptr;
    const auto& rows = whole->lines.back().layout()->rows;
    if (rows.size() != 1 || rows.back().width > wrap.width + kWidthSlack) return nullptr;
  }
  return whole;
}

std::shared_ptr<const TextBlock> QtTextSystem::build_block(std::string_view text,
                                                           const ResolvedTextStyle& style,
                                                           std::span<const HighlightRun> highlights,
                                                           TextWrap wrap) {
  static const TextStyle default_style;
  const TextStyle& s = style.style ? *style.style : default_style;
  auto runs = runs_for(text, s, highlights, style.font_size);
  bool no_wrap = wrap.kind == TextWrap::Kind::None || s.white_space == WhiteSpace::NoWrap;
  std::optional<float> wrap_width;
  if (!no_wrap) wrap_width = wrap.kind == TextWrap::Kind::Width ? wrap.width + kWidthSlack : 0;
  std::size_t limit = std::numeric_limits<std::size_t>::max();
  if (s.line_clamp) limit = std::max<std::uint32_t>(1, *s.line_clamp);

  auto block = std::make_shared<TextBlock>();
  block->line_height = style.line_height;
  auto lines = hard_lines(text);
  static const TextRun fallback;
  const std::vector<Span> parts = spans(text, runs, fallback);
  std::size_t next_part = 0;
  std::size_t rows = 0;
  bool cut = false;
  std::pair<std::size_t, std::size_t> last_line{0, 0};
  std::shared_ptr<LineLayout> owned_last;
  for (std::size_t i = 0; i < lines.size() && rows < limit; ++i) {
    auto [begin, end] = lines[i];
    auto line_runs = slice_parts(parts, begin, end, next_part);
    std::shared_ptr<const LineLayout> layout =
        shape_kept(text.substr(begin, end - begin), style.font_size, line_runs, wrap_width);
    if (rows + layout->rows.size() > limit) {
      // The kept line stays whole for the blocks that show all of it: the block has a copy of
      // the rows it shows (and of no others), its own to cut with the mark.
      auto clamped = std::make_shared<LineLayout>();
      clamped->len = layout->len;
      clamped->font_size = layout->font_size;
      clamped->ascent = layout->ascent;
      clamped->descent = layout->descent;
      clamped->unwrapped_width = layout->unwrapped_width;
      clamped->wrap_width = layout->wrap_width;
      clamped->rows.assign(layout->rows.begin(),
                           layout->rows.begin() + static_cast<std::ptrdiff_t>(limit - rows));
      owned_last = clamped;
      layout = std::move(clamped);
      cut = true;
    }
    rows += layout->rows.size();
    if (rows == limit && i + 1 < lines.size()) cut = true;
    last_line = lines[i];
    block->lines.emplace_back(std::move(layout));
  }

  bool fits = wrap.kind == TextWrap::Kind::Width;
  if (s.truncation && fits && !block->lines.empty()) {
    const auto& last = *block->lines.back().layout();
    const TextRow& row = last.rows.back();
    if (cut || row.width > wrap.width + kWidthSlack) {
      auto [line_begin, line_end] = last_line;
      std::string_view line_text = text.substr(line_begin, line_end - line_begin);
      auto line_runs = slice_runs(text, runs, line_begin, line_end);
      // The mark takes the look of the last character kept.
      std::size_t mark_at = row.end > row.begin ? row.end - 1 : row.begin;
      auto mark_runs = slice_runs(line_text, line_runs, mark_at, mark_at + 1);
      mark_runs.resize(1);
      mark_runs.front().len = s.truncation->size();
      // The mark is the same few glyphs in every cut text of a look: kept, not shaped each time.
      const auto mark = shape_kept(*s.truncation, style.font_size, mark_runs, std::nullopt);
      const float mark_width = mark->unwrapped_width;
      std::size_t keep = row.begin;
      for (const auto& [ix, x] : row.carets) {
        if (ix <= row.end && x + mark_width <= wrap.width) keep = std::max(keep, ix);
      }
      while (keep > row.begin && line_text[keep - 1] == ' ') --keep;
      std::optional<TextRow> replaced;
      if (quick_paths_) {
        std::size_t lead = keep;
        for (const auto& [ix, x] : row.carets) {
          if (ix < keep) lead = ix;
        }
        std::string tail(line_text.substr(lead, keep - lead));
        tail += *s.truncation;
        auto tail_runs = slice_runs(line_text, line_runs, lead, keep);
        if (keep == lead) tail_runs.clear();
        tail_runs.push_back(mark_runs.front());
        const auto pair = shape_kept(tail, style.font_size, tail_runs, std::nullopt);
        if (pair->rows.size() == 1) {
          replaced = cut_row(row, line_text, keep, pair->rows.front(), tail, keep > lead ? 1 : 0);
        }
      }
      if (!replaced) {
        std::string shown(line_text.substr(row.begin, keep - row.begin));
        auto shown_runs = slice_runs(line_text, line_runs, row.begin, keep);
        if (keep == row.begin) shown_runs.clear();
        shown += *s.truncation;
        shown_runs.push_back(mark_runs.front());
        auto marked = shape(shown, style.font_size, shown_runs, std::nullopt);
        replaced = std::move(marked->rows.front());
        for (auto& [ix, x] : replaced->carets) ix = std::min(ix + row.begin, keep);
        replaced->begin = row.begin;
        replaced->end = row.end;
      }
      auto copy = owned_last ? owned_last : std::make_shared<LineLayout>(last);
      copy->rows.back() = std::move(*replaced);
      block->lines.back() = WrappedLine(std::move(copy));
    }
  }

  float width = 0;
  for (const auto& line : block->lines) width = std::max(width, line.width());
  block->size = {width, static_cast<float>(rows) * style.line_height};
  return block;
}

TextMetrics QtTextSystem::measure_text(std::string_view text, const ResolvedTextStyle& style,
                                       TextWrap wrap) {
  std::span<const HighlightRun> runs;
  if (style.runs) runs = *style.runs;
  auto block = layout_block(text, style, runs, wrap);
  float baseline = 0;
  if (!block->lines.empty() && block->lines.front().layout()) {
    baseline = baseline_in_row(*block->lines.front().layout(), style.line_height);
  }
  return {block->size, baseline};
}

std::optional<float> QtTextSystem::advance(const Font& font, float font_size, char32_t ch) {
  Font alone = font;
  alone.fallbacks.clear();
  QFont q = qfont(alone, font_size);
  q.setStyleStrategy(QFont::NoFontMerging);
  QRawFont raw = QRawFont::fromFont(q);
  if (!raw.isValid() ||
      raw.familyName().compare(QString::fromStdString(font.family), Qt::CaseInsensitive) != 0 ||
      !raw.supportsCharacter(static_cast<uint>(ch))) {
    return std::nullopt;
  }
  char32_t one[] = {ch};
  auto glyphs = raw.glyphIndexesForString(QString::fromUcs4(one, 1));
  if (glyphs.isEmpty()) return std::nullopt;
  auto advances = raw.advancesForGlyphIndexes(glyphs);
  if (advances.isEmpty()) return std::nullopt;
  return static_cast<float>(advances.front().x()) / kScale;
}

std::shared_ptr<TextSystem> make_qt_text_system() { return std::make_shared<QtTextSystem>(); }

}  // namespace fw::platform
