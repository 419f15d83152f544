#pragma once
// The key a laid-out text block is cached by: the text, its resolved font size and line height,
// the parts of its style that shaping and wrapping read, the wrap, and the highlight runs. A key
// is hashed and compared field by field, so a lookup builds nothing; a probe refers to the
// caller's values, and only a key that is stored copies them. The style's colour is not part of
// a key: shaping never reads it, and a theme change would otherwise shape every text again. The
// blocks of one key are kept by colour.

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/scene/scene.h"
#include "framework/style/style.h"
#include "framework/text/text_measurer.h"
#include "framework/text/text_system.h"

namespace fw {

// A lookup: refers to what the caller passed.
struct TextBlockProbe {
  std::string_view text;
  float font_size = 0;
  float line_height = 0;
  const TextStyle* style = nullptr;
  TextWrap wrap;
  std::span<const HighlightRun> runs;
  std::size_t hash = 0;
};

// A stored key: owns copies of what it was made from.
struct TextBlockKey {
  std::string text;
  float font_size = 0;
  float line_height = 0;
  TextStyle style;
  TextWrap wrap;
  std::vector<HighlightRun> runs;
  std::size_t hash = 0;
};

// The probe of a block, with its hash.
TextBlockProbe text_block_probe(std::string_view text, const ResolvedTextStyle& resolved,
                                const TextStyle& style, std::span<const HighlightRun> runs,
                                TextWrap wrap);
// The stored key of a probe.
TextBlockKey to_key(const TextBlockProbe& probe);

// Equal when every field a block depends on is equal (the style's alignment, for one, is not).
bool same_block(const TextBlockProbe& a, const TextBlockKey& b);
bool same_block(const TextBlockKey& a, const TextBlockKey& b);

// The blocks of one key in the colours asked for lately, the latest first.
class ColoredBlocks {
 public:
  // How many colours of one key are kept (a text drawn in a few states).
  static constexpr std::size_t kColors = 4;

  std::shared_ptr<const TextBlock> find(Hsla color) const;
  // The block in `color` from those kept: one kept, one in another colour recoloured when the
  // runs leave every colour to the style, else none (it is shaped anew).
  std::shared_ptr<const TextBlock> derive(Hsla color, std::span<const HighlightRun> runs) const;
  // Keeps `block` as the one in `color`; the least recent past `kColors` goes.
  void keep(Hsla color, std::shared_ptr<const TextBlock> block);

 private:
  std::vector<std::pair<Hsla, std::shared_ptr<const TextBlock>>> blocks_;
};

// Whether every glyph and line of a block with `runs` takes the style's colour: no run sets one.
bool colored_by_style(std::span<const HighlightRun> runs);
// `block` in `color`: its glyphs, underlines and strikethroughs (not its run backgrounds), for a
// block whose colours all came from its style.
std::shared_ptr<const TextBlock> recolored(const TextBlock& block, Hsla color);

struct TextBlockKeyHash {
  using is_transparent = void;
  std::size_t operator()(const TextBlockKey& k) const { return k.hash; }
  std::size_t operator()(const TextBlockProbe& p) const { return p.hash; }
};
struct TextBlockKeyEqual {
  using is_transparent = void;
  bool operator()(const TextBlockKey& a, const TextBlockKey& b) const { return same_block(a, b); }
  bool operator()(const TextBlockProbe& a, const TextBlockKey& b) const { return same_block(a, b); }
  bool operator()(const TextBlockKey& a, const TextBlockProbe& b) const { return same_block(b, a); }
};

}  // namespace fw
