#pragma once
// The command palette's search: a case-insensitive search over chosen item fields that allows a
// few edits for long terms, scores exact and short fields best, keeps a limited number of hits,
// runs the groups' post filters, lists never-searched groups whole and builds the display
// snippets that mark where the term matched. Pure functions over the records they are given;
// nothing is kept between calls. Positions count Unicode scalar values of the lower-cased field
// text; snippet ranges are UTF-8 byte ranges of the snippet text.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui-library/components/menu/palette_items.h"

namespace vorl::components {

struct PaletteSearchOptions {
  std::vector<std::string> keys{"label", "description", "suffix"};  // fields searched, by name
  std::size_t limit = 12;  // most hits for a non-empty term, and most rows per group
  float threshold = 0.1f;  // allowed edits as a fraction of the term's length
  bool match_all_when_empty = true;
  bool highlight = false;  // build snippets for label, suffix and description
};

// One matched field of one item: the key from the options and the matched scalar range.
struct FieldMatch {
  std::string key;
  std::size_t start = 0;
  std::size_t end = 0;
};

struct PaletteSearchHit {
  const CommandPaletteItem* item = nullptr;
  double score = 1.0;               // lower is better; 0 for the empty term
  std::size_t order = 0;            // running position among the items of the searched groups
  std::size_t group = 0;            // position of the item's group among all groups
  std::vector<FieldMatch> matches;  // in the order of the keys
};

struct SnippetRange {
  std::size_t start = 0;
  std::size_t end = 0;
  friend bool operator==(const SnippetRange&, const SnippetRange&) = default;
};

struct MatchSnippet {
  std::string text;
  std::vector<SnippetRange> ranges;  // empty or one
};

// What one result row shows: its own copy of the item (children too) and its snippets, so a row
// outlives the groups it was found in.
struct PaletteResultRow {
  CommandPaletteItem item;
  std::optional<MatchSnippet> label;
  std::optional<MatchSnippet> suffix;
  std::optional<MatchSnippet> description;
};

struct PaletteResultGroup {
  std::size_t group = 0;  // position among the groups passed in
  std::vector<PaletteResultRow> rows;
};

// The approximate end of `term` in `text` (both already lower-cased scalar values): the least
// edit distance of a match ending at a position, and the earliest position with it. None for an
// empty text.
struct ApproximateEnd {
  std::size_t distance = 0;
  std::size_t end = 0;  // position of the match's last scalar value
  friend bool operator==(const ApproximateEnd&, const ApproximateEnd&) = default;
};
std::optional<ApproximateEnd> approximate_match_end(std::u32string_view term,
                                                    std::u32string_view text);
// The two ways it is computed, the same for every input: two columns of edit counts (any
// length), and 64-bit vectors (terms of 1 to 64 scalar values; none otherwise).
std::optional<ApproximateEnd> approximate_match_end_columns(std::u32string_view term,
                                                            std::u32string_view text);
std::optional<ApproximateEnd> approximate_match_end_bits(std::u32string_view term,
                                                         std::u32string_view text);

// How many edits a term of `term_length` scalar values may carry under `threshold`.
std::size_t palette_max_errors(std::size_t term_length, float threshold);

// The matched range of one field and its score in [0, 1] (0 exact); none when it does not
// match. `term` is the lower-cased term's scalar values.
struct PaletteFieldScore {
  std::size_t start = 0;
  std::size_t end = 0;
  float score = 0;
};
std::optional<PaletteFieldScore> match_palette_field(std::u32string_view term,
                                                     std::string_view field_text, float threshold);

// The text searched under `key` ("label", "value" and "id", "prefix", "suffix", "description",
// "to"); none for another name or a field the item lacks.
std::optional<std::string> palette_item_field(const CommandPaletteItem& item, std::string_view key);

// The result groups shown for `term` over `groups`, in display order.
std::vector<PaletteResultGroup> search_palette_items(std::span<const CommandPaletteGroup> groups,
                                                     std::string_view term,
                                                     const PaletteSearchOptions& options,
                                                     bool preserve_group_order);

// The row of one item with its snippets; `term_length` counts scalar values of the term.
PaletteResultRow build_palette_result(const PaletteSearchOptions& options, std::size_t term_length,
                                      const CommandPaletteItem& item,
                                      std::span<const FieldMatch> matches);

// A copy of `row` with its item and snippets.
PaletteResultRow clone_palette_result(const PaletteResultRow& row);

// The snippet of field `key` with the text `text`: none without highlighting or text, or when
// the field did not match; otherwise the text, shortened before the match, with the match as
// its one range when the match is long enough to show.
std::optional<MatchSnippet> palette_match_snippet(const PaletteSearchOptions& options,
                                                  std::size_t term_length,
                                                  std::span<const FieldMatch> matches,
                                                  std::string_view key,
                                                  const std::optional<std::string>& text);

// The group at `group_position` finished: its post filter applied, cut to the limit; none when
// no row is left.
std::optional<PaletteResultGroup> filter_palette_group(std::span<const CommandPaletteGroup> groups,
                                                       std::string_view term,
                                                       const PaletteSearchOptions& options,
                                                       std::size_t group_position,
                                                       std::vector<PaletteResultRow> rows);

// Hits by score (ascending, IEEE total order), then by order.
void sort_palette_hits(std::vector<PaletteSearchHit>& hits);

// Rows of the searched hits, bucketed by group in the order of each group's first row.
struct PaletteBucket {
  std::size_t group = 0;
  std::vector<PaletteResultRow> rows;
};

// In declared order from `cursor` on, the next non-empty finished group (ignore-filter groups
// whole, others from their bucket), with `cursor` moved past it; none when exhausted.
std::optional<PaletteResultGroup> next_palette_group(std::span<const CommandPaletteGroup> groups,
                                                     std::string_view term,
                                                     const PaletteSearchOptions& options,
                                                     std::span<PaletteBucket> buckets,
                                                     std::size_t& cursor);

}  // namespace vorl::components
