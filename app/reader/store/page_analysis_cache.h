#pragma once
// What the reader learns from a page's pixels: the margins "Trim margins" cuts away and the edge
// brightness "Double, paired automatically" pairs pages by. One cache for the whole process,
// keyed by file path, so reopening a chapter or reloading after a settings change decodes nothing.
// `analyse_page` blocks (any thread); the rest is pure. Free of framework types.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "src/images/page_analysis.h"

namespace velpra::ui::reader {

// Bytes 0 to 47: the left edge, band by band from the top; bytes 48 to 95: the right edge.
using PageEdges = std::array<std::uint8_t, 2 * images::kEdgeBands>;

struct PageAnalysis {
  std::optional<images::MarginRect> trim;  // none when no plain margin was found
  std::optional<PageEdges> edges;          // none for pictures under 32 × 48 or unreadable ones
  bool operator==(const PageAnalysis&) const = default;
};

// The most entries the cache holds before an insertion empties it.
inline constexpr std::size_t kAnalysisCacheLimit = 4096;

// The analysis of the file, from the cache or computed (outside the lock) and then cached. A file
// that cannot be read or decoded gives an empty analysis, cached like any other.
PageAnalysis analyse_page(const std::filesystem::path& file);

// The analysis of a decoded picture (no cache).
PageAnalysis analyse_picture(const images::GreyImage& grey);

// For tests and the benchmark: the number of cached entries, how many files were decoded for an
// analysis since the start, and emptying the cache.
std::size_t analysis_cache_size();
std::uint64_t analysis_decode_count();
void clear_analysis_cache();

enum class PairVerdict {
  Undecided,
  Joined,    // the two pages continue each other: one picture
  Separate,
};

// Whether the page and the next one form one picture, from their facing edges.
PairVerdict pair_verdict(const PageEdges& page, const PageEdges& next, bool right_to_left);

// For tests and the benchmark: how many seams `pair_verdict` compared since the start.
std::uint64_t pair_verdict_count();

// Half-open ranges of page indices [start, end), ascending.
using PageGroup = std::pair<std::size_t, std::size_t>;

// The groups with [a, b) as a group of its own, in the place of the group holding a; the groups
// that start inside it keep what lies after b. A range starting in a gap, or an empty one, changes
// nothing.
std::vector<PageGroup> carve_page_group(const std::vector<PageGroup>& groups, std::size_t a,
                                        std::size_t b);

}  // namespace velpra::ui::reader
