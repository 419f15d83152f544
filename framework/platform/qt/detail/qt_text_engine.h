#pragma once
// The Qt text system's class, for the painter (which draws glyph runs with its raw fonts). Only
// for .cpp files under platform/qt.

#include <QFont>
#include <QHash>
#include <QRawFont>
#include <QString>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "framework/text/text_block_key.h"
#include "framework/text/text_system.h"

namespace fw::platform {

class QtTextSystem final : public TextSystem {
 public:
  QtTextSystem();

  std::expected<void, TextError> add_fonts(
      std::span<const std::span<const std::uint8_t>> fonts) override;
  std::vector<std::string> all_font_families() const override;
  ShapedLine shape_line(std::string_view text, float font_size,
                        std::span<const TextRun> runs) override;
  std::vector<WrappedLine> shape_text(std::string_view text, float font_size,
                                      std::span<const TextRun> runs,
                                      std::optional<float> wrap_width) override;
  std::shared_ptr<const TextBlock> layout_block(std::string_view text,
                                                const ResolvedTextStyle& style,
                                                std::span<const HighlightRun> runs,
                                                TextWrap wrap) override;
  std::optional<float> advance(const Font& font, float font_size, char32_t ch) override;
  TextCacheCounts cache_counts() const override { return counts_; }
  TextMetrics measure_text(std::string_view text, const ResolvedTextStyle& style,
                           TextWrap wrap) override;

  // The face and size a glyph run is drawn with.
  const QRawFont& raw_font(FontId id) const;

  // Drops every cached layout (tests).
  void clear_cache();
  // Tests: off, every part carries its own font and every caret stop is asked of Qt, which is
  // what the quick paths must agree with.
  void set_quick_paths(bool on) { quick_paths_ = on; }

 private:
  std::shared_ptr<LineLayout> shape(std::string_view text, float font_size,
                                    std::span<const TextRun> runs, std::optional<float> wrap_width);
  // `shape`, from the cache of shaped lines when the same line was shaped lately.
  std::shared_ptr<const LineLayout> shape_kept(std::string_view text, float font_size,
                                               std::span<const TextRun> runs,
                                               std::optional<float> wrap_width);
  std::shared_ptr<const TextBlock> build_block(std::string_view text,
                                               const ResolvedTextStyle& style,
                                               std::span<const HighlightRun> highlights,
                                               TextWrap wrap);
  // The block a no-wrap text has with no room, when `wrap` lays it out alike; none otherwise.
  std::shared_ptr<const TextBlock> unwrapped_block_alike(std::string_view text,
                                                         const ResolvedTextStyle& style,
                                                         std::span<const HighlightRun> runs,
                                                         TextWrap wrap);
  QFont qfont(const Font& font, float px) const;
  FontId font_id(const QRawFont& layout_font, float px);
  // Whether the face the font resolves to is fixed-pitch (code), by its family and fallbacks.
  bool fixed_pitch(const Font& font);

  std::vector<QRawFont> fonts_;
  QHash<QRawFont, FontId> font_ids_;
  // Layouts by key and colour, in two generations: a full current one becomes the previous one,
  // so what is still in use moves back and the rest goes.
  std::unordered_map<TextBlockKey, ColoredBlocks, TextBlockKeyHash, TextBlockKeyEqual> blocks_,
      old_blocks_;
  // Shaped lines of blocks by key, in two generations as the blocks are.
  struct LineKeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const {
      return std::hash<std::string_view>()(key);
    }
  };
  std::unordered_map<std::string, std::shared_ptr<const LineLayout>, LineKeyHash, std::equal_to<>>
      lines_, old_lines_;
  std::string line_key_scratch_;
  // Entries a generation holds; hashes of keys dropped lately, and how many of those were asked
  // for again since the last turn (the texts in use outgrow a generation).
  std::size_t generation_ = 0, recalled_ = 0;
  std::unordered_set<std::size_t> dropped_;
  std::unordered_map<std::string, bool> fixed_pitch_;
  bool quick_paths_ = true;
  TextCacheCounts counts_;
};

}  // namespace fw::platform
