/*
 * Hashes and compares what a text's layout depends on, and picks among the blocks kept for one
 * such key by colour. A lookup starts at text_block_probe, which computes the hash once; to_key
 * copies the probe, hash included, for storing, and same_block decides a match. A style field that
 * enters style_hash must also be in same_style, or blocks that compare equal would get different
 * hashes and miss each other.
 */
#include "framework/text/text_block_key.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <utility>

namespace fw {
namespace {

// The seed is both shifted and xored in, so order counts: the same values mixed in another order
// generally give another hash.
std::size_t mix(std::size_t seed, std::size_t v) {
  return seed ^ (v + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}
// Taking the exact bit pattern keeps hash and comparison in step: 0.0 and -0.0 are equal as floats
// but differ here, and a NaN matches itself.
std::size_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }
std::size_t text_hash(std::string_view s) { return std::hash<std::string_view>()(s); }

// The style's fields a block depends on, in one list for the hash and the comparison.
std::size_t style_hash(const TextStyle& s) {
  std::size_t h = text_hash(s.font_family);
  for (const auto& f : s.font_features) h = mix(h, text_hash(f));
  // The count closes each list, so a string moved from the features to the fallbacks changes the
  // sequence mixed.
  h = mix(h, s.font_features.size());
  for (const auto& f : s.font_fallbacks) h = mix(h, text_hash(f));
  h = mix(h, s.font_fallbacks.size());
  h = mix(h, s.font_weight);
  h = mix(h, (static_cast<std::size_t>(s.font_style) << 8) |
                 (static_cast<std::size_t>(s.white_space) << 16) |
                 (static_cast<std::size_t>(s.underline) << 24) |
                 (static_cast<std::size_t>(s.strikethrough) << 32));
  // No clamp gives 0 and a clamp of 0 gives 1, which keeps the two apart.
  h = mix(h, s.line_clamp ? *s.line_clamp + 1 : 0);
  h = mix(h, s.truncation ? text_hash(*s.truncation) + 1 : 0);
  return h;
}

bool same_style(const TextStyle& a, const TextStyle& b) {
  return a.font_weight == b.font_weight && a.font_style == b.font_style &&
         a.white_space == b.white_space && a.underline == b.underline &&
         a.strikethrough == b.strikethrough && a.line_clamp == b.line_clamp &&
         a.font_family == b.font_family && a.font_features == b.font_features &&
         a.font_fallbacks == b.font_fallbacks && a.truncation == b.truncation;
}

bool same_wrap(TextWrap a, TextWrap b) {
  return a.kind == b.kind && bits(a.width) == bits(b.width);
}

bool same_runs(std::span<const HighlightRun> a, std::span<const HighlightRun> b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

}  // namespace

TextBlockProbe text_block_probe(std::string_view text, const ResolvedTextStyle& resolved,
                                const TextStyle& style, std::span<const HighlightRun> runs,
                                TextWrap wrap) {
  // The probe points into the caller's text, style and runs, which must outlive it.
  TextBlockProbe p{text, resolved.font_size, resolved.line_height, &style, wrap, runs, 0};
  std::size_t h = mix(text_hash(text), style_hash(style));
  h = mix(h, bits(p.font_size) | (bits(p.line_height) << 32));
  h = mix(h, (static_cast<std::size_t>(wrap.kind) << 32) | bits(wrap.width));
  h = mix(h, runs.size());
  // Only a run's bounds are hashed: two runs over 0 to 4 with different weights collide here, and
  // same_runs tells them apart.
  for (const auto& r : runs) h = mix(h, mix(r.begin, r.end));
  p.hash = h;
  return p;
}

TextBlockKey to_key(const TextBlockProbe& p) {
  return TextBlockKey{std::string(p.text),
                      p.font_size,
                      p.line_height,
                      *p.style,
                      p.wrap,
                      std::vector<HighlightRun>(p.runs.begin(), p.runs.end()),
                      p.hash};
}

bool same_block(const TextBlockProbe& a, const TextBlockKey& b) {
  // Unequal hashes end the comparison early; equal ones prove nothing, so the fields are still
  // compared.
  return a.hash == b.hash && a.text == b.text && bits(a.font_size) == bits(b.font_size) &&
         bits(a.line_height) == bits(b.line_height) && same_wrap(a.wrap, b.wrap) &&
         same_style(*a.style, b.style) && same_runs(a.runs, b.runs);
}

bool same_block(const TextBlockKey& a, const TextBlockKey& b) {
  return same_block(
      TextBlockProbe{a.text, a.font_size, a.line_height, &a.style, a.wrap, a.runs, a.hash}, b);
}

bool colored_by_style(std::span<const HighlightRun> runs) {
  return std::none_of(runs.begin(), runs.end(), [](const HighlightRun& r) { return r.color; });
}

std::shared_ptr<const TextBlock> recolored(const TextBlock& block, Hsla color) {
  auto out = std::make_shared<TextBlock>(block);
  for (auto& line : out->lines) {
    if (!line.layout()) continue;
    // The copied block still shares its layouts with the original, so each is cloned before its
    // colours change.
    auto layout = std::make_shared<LineLayout>(*line.layout());
    for (auto& row : layout->rows) {
      for (auto& glyphs : row.glyphs) glyphs.color = color;
      for (auto& d : row.decorations) {
        if (d.kind != TextDecoration::Kind::Background) d.color = color;
      }
    }
    line = WrappedLine(std::move(layout));
  }
  return out;
}

std::shared_ptr<const TextBlock> ColoredBlocks::find(Hsla color) const {
  for (const auto& [c, block] : blocks_) {
    if (c == color) return block;
  }
  return nullptr;
}

std::shared_ptr<const TextBlock> ColoredBlocks::derive(Hsla color,
                                                       std::span<const HighlightRun> runs) const {
  if (auto kept = find(color)) return kept;
  if (blocks_.empty() || !colored_by_style(runs)) return nullptr;
  return recolored(*blocks_.front().second, color);
}

void ColoredBlocks::keep(Hsla color, std::shared_ptr<const TextBlock> block) {
  auto same = std::find_if(blocks_.begin(), blocks_.end(),
                           [&](const auto& kept) { return kept.first == color; });
  if (same == blocks_.end()) {
    // A full list gives up its last entry: with kColors at 4, the colours a, b, c, d become e, a,
    // b, c.
    if (blocks_.size() < kColors) blocks_.emplace_back();
    same = blocks_.end() - 1;
  }
  same->first = color;
  same->second = std::move(block);
  std::rotate(blocks_.begin(), same, same + 1);
}

}  // namespace fw
