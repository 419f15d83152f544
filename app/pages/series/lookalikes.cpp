/*
 * Scores the library's entries on other sources against one series by title and returns those that
 * reach a threshold, best first. `find_library_lookalikes` builds one matcher for the series,
 * drops entries by source and by settled pair before scoring them, then sorts light
 * position-and-score records and copies out the entries that remain. `similar_library_entries`
 * runs it at the 0.85 threshold without a limit and drops the scores.
 */
#include "app/pages/series/lookalikes.h"

#include <algorithm>
#include <compare>
#include <optional>

#include "src/net/title_match.h"
#include "src/records/duplicate_records.h"

namespace velpra::ui::pages::series {

bool is_settled_pair(const records::duplicates::DuplicateFacts& facts, const records::SeriesRef& a,
                     const records::SeriesRef& b) {
  return records::duplicates::known_not_duplicates(facts, a, b);
}

namespace {

// A library row that passed the threshold: its position in the duplicates data and its score.
struct Scored {
  std::size_t at;
  float score;
};

// Best first under the total order of floats; equal scores keep their library order.
void sort_similar_series(std::vector<Scored>& scored) {
  if (scored.size() < 2) return;
  std::ranges::stable_sort(scored, [](const Scored& a, const Scored& b) {
    return std::strong_order(a.score, b.score) > 0;
  });
}

}  // namespace

std::vector<LibraryLookalike> find_library_lookalikes(const records::Manga& series,
                                                      const records::Duplicates& duplicates,
                                                      float threshold, std::size_t limit) {
  const records::SeriesRef key = records::series_ref(series);
  std::optional<std::uint64_t> mal_id;
  // Without a `mal_id` in the facts for this key, the matcher is built with an empty one and the
  // search goes on.
  if (auto found = duplicates.facts.mal_ids.find(key); found != duplicates.facts.mal_ids.end()) {
    mal_id = found->second;
  }
  const auto matcher = net::build_title_matcher(series, mal_id);
  // Positions and scores first: only the entries handed out are copied.
  std::vector<Scored> scored;
  for (std::size_t at = 0; at < duplicates.entries.size(); ++at) {
    const auto& [entry, match_key] = duplicates.entries[at];
    if (entry.manga.attribution.source == key.first) continue;
    if (is_settled_pair(duplicates.facts, key, records::series_ref(entry.manga))) continue;
    const float score = net::score_title_match(matcher, match_key);
    // The bound is inclusive: a score equal to the threshold is kept.
    if (score >= threshold) scored.push_back({at, score});
  }
  sort_similar_series(scored);
  // With a limit of 5 and 3 scored rows, 3 are copied; a limit of 0 gives an empty result.
  const std::size_t count = std::min(limit, scored.size());
  std::vector<LibraryLookalike> kept;
  kept.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    kept.push_back({duplicates.entries[scored[i].at].first, scored[i].score});
  }
  return kept;
}

std::vector<records::LibraryEntry> similar_library_entries(const records::Duplicates& duplicates,
                                                           const records::Manga& series) {
  std::vector<records::LibraryEntry> entries;
  for (auto& found : find_library_lookalikes(series, duplicates, kAlsoInLibraryThreshold)) {
    entries.push_back(std::move(found.entry));
  }
  return entries;
}

}  // namespace velpra::ui::pages::series
