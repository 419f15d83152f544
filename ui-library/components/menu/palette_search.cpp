/*
 * Finds palette items by a typed term, allowing spelling errors, and returns rows grouped and
 * ready to draw. search_palette_items lower-cases the term, scores the chosen fields of each item
 * through match_palette_field_with, sorts the hits, and spreads them over one bucket per group;
 * filter_palette_group then applies a group's own filter and the row limit. Match positions count
 * Unicode scalar values of the lower-cased field, and palette_match_snippet turns them into byte
 * ranges of the stored text. Lower scores are better throughout. Groups with `ignore_filter` skip
 * the scoring and join at the end, or at their declared place when the group order is preserved.
 */
#include "ui-library/components/menu/palette_search.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <compare>
#include <cstdint>
#include <limits>
#include <variant>

#include "base/text/case_mapping.h"
#include "base/text/white_space.h"

namespace vorl::components {
namespace {

// One scalar value of a text and where its bytes are. Ill-formed bytes count one each, as
// content, so stored texts of any kind can be cut without losing bytes.
struct PaletteScalar {
  char32_t value;
  std::size_t offset;
  std::size_t length;
};

// Decodes UTF-8 by hand. The entries cover the text's bytes in order without gaps, so an offset is
// always a valid cut. Example: C3 A9 starts as 0xC3 & 0x1F = 3, then (3 << 6) | 0x29 = 0xE9,
// stored with length 2.
std::vector<PaletteScalar> palette_split_scalars(std::string_view text) {
  std::vector<PaletteScalar> out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    char32_t value = lead;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      value = lead & 0x07;
    } else if (lead >= 0x80) {
      length = 0;  // a stray byte
    }
    // Fails for a stray byte, whose length was set to 0, and for a sequence cut off by the end of
    // the text, which keeps the loop below from reading past it.
    bool well_formed = length >= 1 && i + length <= text.size();
    for (std::size_t k = 1; well_formed && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) {
        well_formed = false;
      } else {
        value = (value << 6) | (next & 0x3F);
      }
    }
    if (well_formed && length > 1) {
      // Two-byte forms need no such check, since leads C0 and C1 are already turned away above as
      // stray bytes.
      const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
      const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
      if (overlong || surrogate || value > 0x10FFFF) well_formed = false;
    }
    if (!well_formed) {
      // Only one byte is consumed, so the following ones are looked at afresh. E2 82 41 gives two
      // replacement characters and then "A", not one error that swallows the letter.
      out.push_back({0xFFFD, i, 1});
      ++i;
      continue;
    }
    out.push_back({value, i, length});
    i += length;
  }
  return out;
}

// The lower-cased scalar values of `text` into `out`. ASCII, the common case, maps byte by byte,
// which is what the full mapping does to it.
void palette_lower_scalars_into(std::string_view text, std::u32string& out) {
  out.clear();
  // An empty text counts as ASCII here and gives an empty result.
  const bool ascii = std::all_of(text.begin(), text.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {
    out.resize(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      out[i] = static_cast<char32_t>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    }
    return;
  }
  // The text is lower-cased first and split afterwards, so the positions belong to the lowered
  // text. "İ" becomes two values there, which shifts what follows it by one against the stored
  // text.
  for (const PaletteScalar& scalar : palette_split_scalars(velpra::text::lowercase(text))) {
    out.push_back(scalar.value);
  }
}

std::u32string palette_lowered_scalars(std::string_view text) {
  std::u32string out;
  palette_lower_scalars_into(text, out);
  return out;
}

// A field's text without copying the stored ones (only a link target's text is made).
struct PaletteFieldText {
  // Set only for a link target. text() then returns a view into this object, and otherwise a view
  // into the item, so both must outlive the view.
  std::optional<std::string> made;
  std::optional<std::string_view> stored;
  std::optional<std::string_view> text() const {
    if (made) return std::string_view(*made);
    return stored;
  }
};

// Looks a field up by its key name; "value" and "id" mean the same field. An unknown key, an unset
// optional field or a history link gives an empty result, which the search skips.
PaletteFieldText palette_field_text(const CommandPaletteItem& item, std::string_view key) {
  PaletteFieldText out;
  const auto keep = [&](const std::optional<std::string>& field) {
    if (field) out.stored = *field;
  };
  if (key == "label") {
    out.stored = item.label;
  } else if (key == "value" || key == "id") {
    out.stored = item.value;
  } else if (key == "prefix") {
    keep(item.prefix);
  } else if (key == "suffix") {
    keep(item.suffix);
  } else if (key == "description") {
    keep(item.description);
  } else if (key == "to" && item.to && !std::holds_alternative<router::History>(*item.to)) {
    std::string text = router::fmt_link_target(*item.to);
    // A target that formats to nothing counts as a missing field rather than as an empty one.
    if (!text.empty()) out.made = std::move(text);
  }
  return out;
}

// Counts runs of characters that are not white space: "Series you keep" gives 3. The result is at
// least 1, even for blank text, because the search divides by its square root.
std::size_t palette_word_count(std::string_view text) {
  std::size_t words = 0;
  bool in_word = false;
  const bool ascii = std::all_of(text.begin(), text.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {
    for (const char c : text) {
      const bool space = velpra::text::is_white_space(static_cast<char32_t>(c));
      if (!space && !in_word) ++words;
      in_word = !space;
    }
    return std::max<std::size_t>(words, 1);
  }
  for (const PaletteScalar& scalar : palette_split_scalars(text)) {
    const bool space = velpra::text::is_white_space(scalar.value);
    if (!space && !in_word) ++words;
    in_word = !space;
  }
  return std::max<std::size_t>(words, 1);
}

// Passes no matches on, so these rows have no snippets and are drawn with their plain texts.
PaletteResultGroup palette_whole_group(std::span<const CommandPaletteGroup> groups,
                                       const PaletteSearchOptions& options, std::size_t term_length,
                                       std::size_t position) {
  PaletteResultGroup out{position, {}};
  for (const CommandPaletteItem& item : palette_group_items(groups[position])) {
    out.rows.push_back(build_palette_result(options, term_length, item, {}));
  }
  return out;
}

std::size_t palette_scalar_count(std::string_view text) {
  return palette_split_scalars(text).size();
}

}  // namespace

// Finds where the best approximate occurrence of the term ends. The bit version needs one bit per
// term value in a 64-bit word, so an empty or longer term takes the column version.
std::optional<ApproximateEnd> approximate_match_end(std::u32string_view term,
                                                    std::u32string_view text) {
  if (text.empty()) return std::nullopt;
  if (!term.empty() && term.size() <= 64) return approximate_match_end_bits(term, text);
  return approximate_match_end_columns(term, text);
}

// Edit distance of the term against any stretch of the text, one column per text value. column[j]
// is the fewest edits that turn the first j term values into a stretch ending at the current
// position. For "abc" in "xabd" the last cell runs 3, 2, 1, 1, so the result is distance 1 ending
// at index 2. An empty term gives distance 0 at index 0.
std::optional<ApproximateEnd> approximate_match_end_columns(std::u32string_view term,
                                                            std::u32string_view text) {
  if (text.empty()) return std::nullopt;
  const std::size_t m = term.size();
  std::vector<std::size_t> column(m + 1);
  std::vector<std::size_t> next(m + 1);
  for (std::size_t j = 0; j <= m; ++j) column[j] = j;
  std::optional<ApproximateEnd> best;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Zero rather than i + 1, so skipping text in front of the match costs nothing.
    next[0] = 0;
    for (std::size_t j = 1; j <= m; ++j) {
      const std::size_t substitute = column[j - 1] + (term[j - 1] == text[i] ? 0 : 1);
      next[j] = std::min({next[j - 1] + 1, column[j] + 1, substitute});
    }
    // Strictly smaller, so the earliest of several equally good ends is kept.
    if (!best || next[m] < best->distance) best = ApproximateEnd{next[m], i};
    std::swap(column, next);
  }
  return best;
}

namespace {

// Which positions of a term of 1 to 64 scalar values hold each value: a table for ASCII, a
// sorted list for the rest. Made once per search, used on every field.
struct PaletteTermBits {
  std::array<std::uint64_t, 128> ascii{};
  std::vector<std::pair<char32_t, std::uint64_t>> other;
  std::size_t length = 0;

  // Bit j stands for term position j: "see" gives 's' the bits 001 and 'e' the bits 110. A term
  // beyond 64 values would shift past the word, so callers check the length first.
  explicit PaletteTermBits(std::u32string_view term) : length(term.size()) {
    for (std::size_t j = 0; j < term.size(); ++j) {
      const std::uint64_t bit = std::uint64_t{1} << j;
      if (term[j] < 128) {
        ascii[term[j]] |= bit;
        continue;
      }
      // Inserting at the lower bound keeps the list sorted, which the binary search in at() relies
      // on.
      auto at = std::lower_bound(other.begin(), other.end(), term[j],
                                 [](const auto& entry, char32_t c) { return entry.first < c; });
      if (at == other.end() || at->first != term[j]) at = other.insert(at, {term[j], 0});
      at->second |= bit;
    }
  }
  std::uint64_t at(char32_t c) const {
    if (c < 128) return ascii[c];
    const auto found = std::lower_bound(other.begin(), other.end(), c,
                                        [](const auto& entry, char32_t v) { return entry.first < v; });
    // A value that does not occur in the term has no bits set and so matches at no position.
    return found != other.end() && found->first == c ? found->second : 0;
  }
};

// Computes the same as the column version, but holds a whole column as differences between
// neighbouring cells: a bit in `plus_vertical` means the cell is one more than the one above, in
// `minus_vertical` one less. Only the bottom cell is kept as a number, in `distance`.
std::optional<ApproximateEnd> palette_bits_end(const PaletteTermBits& bits,
                                               std::u32string_view text) {
  const std::size_t m = bits.length;
  if (text.empty() || m == 0 || m > 64) return std::nullopt;
  // The bit of the last term position; the check above guarantees that m is at least 1, so the
  // shift is defined.
  const std::uint64_t last = std::uint64_t{1} << (m - 1);
  // The column before any text is 0, 1, 2 up to m, so each cell is one more than the one above,
  // and the bottom cell is m.
  std::uint64_t plus_vertical = ~std::uint64_t{0};
  std::uint64_t minus_vertical = 0;
  std::size_t distance = m;
  std::optional<ApproximateEnd> best;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::uint64_t equal = bits.at(text[i]);
    const std::uint64_t xv = equal | minus_vertical;
    // The addition lets a match carry through a run of set bits in one step. Overflow out of the
    // top bit wraps, which is well defined for unsigned values.
    const std::uint64_t xh = (((equal & plus_vertical) + plus_vertical) ^ plus_vertical) | equal;
    std::uint64_t plus_horizontal = minus_vertical | ~(xh | plus_vertical);
    std::uint64_t minus_horizontal = plus_vertical & xh;
    // The horizontal differences tell how the bottom cell changes from the previous text position.
    // They must be read before the shift below moves them down one row.
    if (plus_horizontal & last) {
      ++distance;
    } else if (minus_horizontal & last) {
      --distance;
    }
    // A match may start anywhere in the text: the top row stays 0, so nothing is shifted in.
    plus_horizontal <<= 1;
    minus_horizontal <<= 1;
    plus_vertical = minus_horizontal | ~(xv | plus_horizontal);
    minus_vertical = plus_horizontal & xv;
    if (!best || distance < best->distance) best = ApproximateEnd{distance, i};
  }
  return best;
}

// `match_palette_field` with the term's bit table made already (none: terms beyond 64 values).
std::optional<PaletteFieldScore> match_palette_field_with(std::u32string_view term,
                                                          const PaletteTermBits* bits,
                                                          std::string_view field_text,
                                                          float threshold) {
  // Reused between calls: a search looks at thousands of fields.
  thread_local std::u32string field;
  // Overwrites the buffer of the previous call on this thread, so only positions may leave this
  // function, not views into it.
  palette_lower_scalars_into(field_text, field);
  const std::size_t m = term.size();
  const std::size_t n = field.size();
  if (n == 0) return std::nullopt;
  if (m <= n) {
    // An exact occurrence ends the work with score 0, at its first place. An empty term also ends
    // here, with the range [0, 0), so the division by m below is reached only with m of at least
    // 1.
    if (const std::size_t p = field.find(term); p != std::u32string::npos) {
      return PaletteFieldScore{p, p + m, 0.0f};
    }
  }
  const std::size_t max_errors = palette_max_errors(m, threshold);
  // No exact occurrence was found above, so with no errors allowed there is nothing left to look
  // for.
  if (max_errors == 0) return std::nullopt;
  // A text shorter than the term by more than the allowance needs more insertions than that.
  if (m > n && m - n > max_errors) return std::nullopt;
  const std::optional<ApproximateEnd> best =
      bits ? palette_bits_end(*bits, field) : approximate_match_end(term, field);
  if (!best || best->distance > max_errors) return std::nullopt;
  const std::size_t end = best->end + 1;
  // Only the end is known, so the start is counted back by the term's length and stops at 0.
  // "sries" in "series" with one error allowed ends at 6 and gives the range [1, 6) with score 1/5
  // = 0.2.
  return PaletteFieldScore{end > m ? end - m : 0, end,
                           static_cast<float>(best->distance) / static_cast<float>(m)};
}

}  // namespace

std::optional<ApproximateEnd> approximate_match_end_bits(std::u32string_view term,
                                                         std::u32string_view text) {
  if (term.empty() || term.size() > 64) return std::nullopt;
  return palette_bits_end(PaletteTermBits(term), text);
}

std::size_t palette_max_errors(std::size_t term_length, float threshold) {
  // The small addend keeps a product that rounding left just under a whole number from losing an
  // error. With a threshold of 0.3, 3 values allow none, 5 allow one and 10 allow three.
  const float allowed = std::floor(static_cast<float>(term_length) * threshold + 0.0001f);
  if (!(allowed > 0.0f)) return 0;  // negative and NaN allow nothing
  if (allowed >= static_cast<float>(std::numeric_limits<std::size_t>::max())) {
    // Converting a float beyond the target's range is undefined, so a huge threshold is capped
    // before the cast.
    return std::numeric_limits<std::size_t>::max();
  }
  return static_cast<std::size_t>(allowed);
}

std::optional<PaletteFieldScore> match_palette_field(std::u32string_view term,
                                                     std::string_view field_text, float threshold) {
  // Without a ready table, approximate_match_end chooses the method and builds what it needs on
  // each call.
  return match_palette_field_with(term, nullptr, field_text, threshold);
}

// Returns an owned string, unlike palette_field_text, so the result does not depend on the item
// staying alive.
std::optional<std::string> palette_item_field(const CommandPaletteItem& item,
                                              std::string_view key) {
  PaletteFieldText field = palette_field_text(item, key);
  if (field.made) return std::move(field.made);
  if (!field.stored) return std::nullopt;
  return std::string(*field.stored);
}

namespace {
// Score in the total order, then order: no two hits are equal, so any sort gives one result.
bool palette_hit_before(const PaletteSearchHit& a, const PaletteSearchHit& b) {
  // A total order places even NaN consistently; a plain < on doubles would not give std::sort the
  // strict ordering it needs with such values.
  const std::strong_ordering by_score = std::strong_order(a.score, b.score);
  if (by_score != 0) return by_score < 0;
  return a.order < b.order;
}
}  // namespace

void sort_palette_hits(std::vector<PaletteSearchHit>& hits) {
  std::sort(hits.begin(), hits.end(), palette_hit_before);
}

// Returns nothing when highlighting is off, the field is unset or the term did not match it; the
// row then draws the plain text. Otherwise the snippet holds the text to show, perhaps shortened
// in front, and the byte range to mark.
std::optional<MatchSnippet> palette_match_snippet(const PaletteSearchOptions& options,
                                                  std::size_t term_length,
                                                  std::span<const FieldMatch> matches,
                                                  std::string_view key,
                                                  const std::optional<std::string>& text) {
  if (!options.highlight || !text) return std::nullopt;
  const auto match = std::find_if(matches.begin(), matches.end(),
                                  [&](const FieldMatch& m) { return m.key == key; });
  if (match == matches.end()) return std::nullopt;
  const std::size_t s = match->start;
  const std::size_t e = match->end;
  const std::vector<PaletteScalar> scalars = palette_split_scalars(*text);
  // Lower-casing can lengthen a text ("İ"), so a range may lie beyond the stored one.
  if (!(e > s && e - s >= 2 && e - s >= term_length && e <= scalars.size())) {
    // The whole text is kept but nothing is marked when the range is shorter than two values or
    // than the term, or runs past the stored text. An approximate match near the start can be that
    // short, because its start stops at 0.
    return MatchSnippet{*text, {}};
  }
  constexpr std::size_t kContextBefore = 13;
  const std::string_view stored = *text;
  MatchSnippet out;
  // Only text in front of a match is dropped. For an ASCII match at [20, 22) the snippet is "..."
  // plus the 13 characters from 7 to 19, so the marked bytes are [16, 18).
  if (s > kContextBefore) out.text = "...";
  const std::size_t from = s > kContextBefore ? s - kContextBefore : 0;
  const auto byte_at = [&](std::size_t position) {
    // A match that reaches the end of the text asks for the position after the last value, which
    // maps to the byte length.
    return position < scalars.size() ? scalars[position].offset : stored.size();
  };
  out.text.append(stored.substr(byte_at(from), byte_at(s) - byte_at(from)));
  const std::size_t highlight_start = out.text.size();
  out.text.append(stored.substr(byte_at(s), byte_at(e) - byte_at(s)));
  // Recorded after appending, since the byte length of the marked part may exceed its number of
  // values.
  out.ranges.push_back({highlight_start, out.text.size()});
  out.text.append(stored.substr(byte_at(e)));
  return out;
}

PaletteResultRow build_palette_result(const PaletteSearchOptions& options, std::size_t term_length,
                                      const CommandPaletteItem& item,
                                      std::span<const FieldMatch> matches) {
  PaletteResultRow row{item, std::nullopt, std::nullopt, std::nullopt};
  // Only these three fields can carry marks. A hit in another field, such as the value, ranks the
  // row but leaves its texts plain.
  row.label = palette_match_snippet(options, term_length, matches, "label", item.label);
  row.suffix = palette_match_snippet(options, term_length, matches, "suffix", item.suffix);
  row.description =
      palette_match_snippet(options, term_length, matches, "description", item.description);
  return row;
}

PaletteResultRow clone_palette_result(const PaletteResultRow& row) { return row; }

std::optional<PaletteResultGroup> filter_palette_group(std::span<const CommandPaletteGroup> groups,
                                                       std::string_view term,
                                                       const PaletteSearchOptions& options,
                                                       std::size_t group_position,
                                                       std::vector<PaletteResultRow> rows) {
  const CommandPaletteGroup& group = groups[group_position];
  // The group's filter works on copies of the items, and may drop, reorder or add some. Its answer
  // replaces the order the search had found.
  if (group.post_filter) {
    std::vector<CommandPaletteItem> items;
    items.reserve(rows.size());
    for (const PaletteResultRow& row : rows) items.push_back(row.item);
    const std::vector<CommandPaletteItem> kept = group.post_filter(term, std::move(items));
    const std::size_t term_length = palette_scalar_count(term);
    std::vector<PaletteResultRow> filtered;
    filtered.reserve(kept.size());
    for (const CommandPaletteItem& item : kept) {
      // Finds the earlier row by the item's value, to keep its marked snippets. The row is copied
      // because the filter may return the same value twice.
      const auto same = std::find_if(rows.begin(), rows.end(), [&](const PaletteResultRow& row) {
        return row.item.value == item.value;
      });
      if (same != rows.end()) {
        filtered.push_back(clone_palette_result(*same));
      } else {
        // An item the filter brought in itself has no matches, so it gets a row with plain texts.
        filtered.push_back(build_palette_result(options, term_length, item, {}));
      }
    }
    rows = std::move(filtered);
  }
  // Cut after the group's filter has run, so the limit counts the rows that it kept.
  if (rows.size() > options.limit) rows.resize(options.limit);
  if (rows.empty()) return std::nullopt;
  return PaletteResultGroup{group_position, std::move(rows)};
}

// Returns the next group with rows to show, in declared order, and nothing once the groups run
// out. The caller keeps `cursor` between calls and starts it at 0. A bucket's rows are moved out,
// so the same buckets serve one pass only.
std::optional<PaletteResultGroup> next_palette_group(std::span<const CommandPaletteGroup> groups,
                                                     std::string_view term,
                                                     const PaletteSearchOptions& options,
                                                     std::span<PaletteBucket> buckets,
                                                     std::size_t& cursor) {
  const std::size_t term_length = palette_scalar_count(term);
  while (cursor < groups.size()) {
    // The cursor moves on before any of the checks, so a skipped group cannot be visited again.
    const std::size_t position = cursor++;
    const CommandPaletteGroup& group = groups[position];
    if (palette_group_items(group).empty()) continue;
    std::vector<PaletteResultRow> rows;
    if (group.ignore_filter) {
      rows = palette_whole_group(groups, options, term_length, position).rows;
    } else {
      const auto bucket = std::find_if(buckets.begin(), buckets.end(),
                                       [&](const PaletteBucket& b) { return b.group == position; });
      if (bucket == buckets.end()) continue;
      rows = std::move(bucket->rows);
    }
    if (auto finished = filter_palette_group(groups, term, options, position, std::move(rows))) {
      return finished;
    }
  }
  return std::nullopt;
}

// An empty term skips the scoring: it lists each searchable item in declared order, or none of
// them, as the options say. The term is used as typed for the groups' own filters and in lower
// case for matching.
std::vector<PaletteResultGroup> search_palette_items(std::span<const CommandPaletteGroup> groups,
                                                     std::string_view term,
                                                     const PaletteSearchOptions& options,
                                                     bool preserve_group_order) {
  const std::size_t term_length = palette_scalar_count(term);
  std::vector<PaletteSearchHit> hits;
  if (term_length == 0) {
    if (options.match_all_when_empty) {
      std::size_t order = 0;
      for (std::size_t g = 0; g < groups.size(); ++g) {
        if (groups[g].ignore_filter) continue;
        for (const CommandPaletteItem& item : palette_group_items(groups[g])) {
          // A hit points to its item instead of copying it, so the items must stay in place until
          // the rows are built further down.
          hits.push_back({&item, 0.0, order++, g, {}});
        }
      }
    }
  } else {
    const std::u32string lowered_term = palette_lowered_scalars(term);
    std::optional<PaletteTermBits> bits;
    if (lowered_term.size() <= 64) bits.emplace(lowered_term);
    // Each key gets an equal share, so three keys weigh 1/3 each. Without keys nothing is scored
    // and no item is hit.
    const double weight =
        options.keys.empty() ? 1.0 : 1.0 / static_cast<double>(options.keys.size());
    std::size_t order = 0;
    for (std::size_t g = 0; g < groups.size(); ++g) {
      if (groups[g].ignore_filter) continue;
      for (const CommandPaletteItem& item : palette_group_items(groups[g])) {
        // Scores start at 1 and are multiplied by a factor of at most 1 for each matching field,
        // so further matches can only improve an item.
        PaletteSearchHit hit{&item, 1.0, order++, g, {}};
        for (const std::string& key : options.keys) {
          const PaletteFieldText found = palette_field_text(item, key);
          const std::optional<std::string_view> text = found.text();
          if (!text) continue;
          const auto field = match_palette_field_with(lowered_term, bits ? &*bits : nullptr,
                                                      *text, options.threshold);
          if (!field) continue;
          // Short fields weigh more: a match in a one-word label beats one in a long text.
          const double words = static_cast<double>(palette_word_count(*text));
          // Rounded to three decimals: one word gives 1, three words give 0.577, four give 0.5.
          const double norm = std::round(1000.0 * (1.0 / std::sqrt(words))) / 1000.0;
          // A zero here would make the product zero and all exact hits equal. With DBL_EPSILON and
          // a single key, an exact match in a one-word field scores about 2.2e-16 and in a
          // three-word field about 9e-10, so the shorter field ranks first.
          const double base =
              field->score == 0.0f ? DBL_EPSILON : static_cast<double>(field->score);
          hit.score *= std::pow(base, norm * weight);
          hit.matches.push_back({key, field->start, field->end});
        }
        if (!hit.matches.empty()) hits.push_back(std::move(hit));
      }
    }
    if (hits.size() > options.limit) {
      // Only the first `limit` are kept: those sorted, the rest dropped.
      std::partial_sort(hits.begin(), hits.begin() + static_cast<std::ptrdiff_t>(options.limit),
                        hits.end(), palette_hit_before);
      // This limit counts the hits of all scored groups together, so a group whose hits all rank
      // below it gets no bucket.
      hits.resize(options.limit);
    } else if (hits.size() >= 2) {
      sort_palette_hits(hits);
    }
  }

  std::vector<PaletteBucket> buckets;
  for (const PaletteSearchHit& hit : hits) {
    auto bucket = std::find_if(buckets.begin(), buckets.end(),
                               [&](const PaletteBucket& b) { return b.group == hit.group; });
    if (bucket == buckets.end()) {
      // Buckets appear in the order of their first hit, which puts the group with the best hit
      // first. The iterator is fetched again because push_back may have moved the elements.
      buckets.push_back({hit.group, {}});
      bucket = std::prev(buckets.end());
    }
    // Rows past the limit would be cut anyway, unless a post filter is to see them all.
    if (bucket->rows.size() >= options.limit && !groups[hit.group].post_filter) continue;
    bucket->rows.push_back(build_palette_result(options, term_length, *hit.item, hit.matches));
  }

  std::vector<PaletteResultGroup> out;
  if (preserve_group_order) {
    // next_palette_group walks the declared groups, including those with `ignore_filter`, so this
    // path needs no separate insertion.
    std::size_t cursor = 0;
    while (auto group = next_palette_group(groups, term, options, buckets, cursor)) {
      out.push_back(std::move(*group));
    }
    return out;
  }
  for (PaletteBucket& bucket : buckets) {
    if (auto group =
            filter_palette_group(groups, term, options, bucket.group, std::move(bucket.rows))) {
      out.push_back(std::move(*group));
    }
  }
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (!groups[g].ignore_filter || palette_group_items(groups[g]).empty()) continue;
    auto group = filter_palette_group(groups, term, options, g,
                                      palette_whole_group(groups, options, term_length, g).rows);
    if (!group) continue;
    // After the last listed group declared before it, so declared neighbours stay together.
    auto at = out.end();
    while (at != out.begin() && std::prev(at)->group >= g) --at;
    // With listed groups 0 and 2, group 1 goes between them. With 2 listed before 0, the walk back
    // stops at once at 0 and group 1 lands last.
    out.insert(at, std::move(*group));
  }
  return out;
}

}  // namespace vorl::components
