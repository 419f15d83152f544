#pragma once
// The library's series on other sources that look like one series: the head's also-in-library
// rows (threshold 0.85) and the move dialog's look-alikes (0.6) use the one finder. Pure.

#include <cstddef>
#include <limits>
#include <vector>

#include "src/records/library_records.h"
#include "src/records/manga.h"
#include "src/records/payloads.h"

namespace velpra::ui::pages::series {

inline constexpr float kAlsoInLibraryThreshold = 0.85f;
inline constexpr float kMoveLookalikeThreshold = 0.6f;

struct LibraryLookalike {
  records::LibraryEntry entry;
  float score = 0;
};

// The two series are linked into one title, or the user dismissed them as a pair (`dismissed`
// holds each pair smaller key first); the order of `a` and `b` does not matter.
bool is_settled_pair(const records::duplicates::DuplicateFacts& facts, const records::SeriesRef& a,
                     const records::SeriesRef& b);

// The library entries on another source than `series`, neither linked to it as one title nor
// dismissed as a pair with it (either order), scoring at least `threshold`; best first, equal
// scores in library order; the first `limit` of them.
std::vector<LibraryLookalike> find_library_lookalikes(
    const records::Manga& series, const records::Duplicates& duplicates, float threshold,
    std::size_t limit = std::numeric_limits<std::size_t>::max());

// The entries alone, for the head's rows.
std::vector<records::LibraryEntry> similar_library_entries(const records::Duplicates& duplicates,
                                                           const records::Manga& series);

}  // namespace velpra::ui::pages::series
