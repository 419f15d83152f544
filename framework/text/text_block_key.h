#pragma once
// The key a laid-out text block is cached by: the text, its resolved font size and line height,
// the parts of its style that shaping and wrapping read, the wrap, and the highlight runs. A key
// is hashed and compared field by field, so a lookup builds nothing; a probe refers to the
// caller's values, and only a key that is stored copies them.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/scene/scene.h"
#include "framework/style/style.h"
#include "framework/text/text_measurer.h"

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
