#include "app/pages/series/lookalikes.h"

#include <algorithm>
#include <optional>

#include "src/net/title_match.h"

namespace velpra::ui::pages::series {

namespace {

bool known_apart(const records::duplicates::DuplicateFacts& facts, const records::SeriesRef& a,
                 const records::SeriesRef& b) {
  const auto title_a = facts.titles.find(a);
  const auto title_b = facts.titles.find(b);
  if (title_a != facts.titles.end() && title_b != facts.titles.end() &&
      title_a->second == title_b->second) {
    return true;
  }
  return facts.dismissed.contains({a, b}) || facts.dismissed.contains({b, a});
}

}  // namespace

std::vector<LibraryLookalike> find_library_lookalikes(const records::Manga& series,
                                                      const records::Duplicates& duplicates,
                                                      float threshold) {
  const records::SeriesRef key = records::series_ref(series);
  std::optional<std::uint64_t> mal_id;
  if (auto found = duplicates.facts.mal_ids.find(key); found != duplicates.facts.mal_ids.end()) {
    mal_id = found->second;
  }
  const auto matcher = net::build_title_matcher(series, mal_id);
  std::vector<LibraryLookalike> kept;
  for (const auto& [entry, match_key] : duplicates.entries) {
    const records::SeriesRef row = records::series_ref(entry.manga);
    if (row.first == key.first) continue;
    if (known_apart(duplicates.facts, key, row)) continue;
    const float score = net::score_title_match(matcher, match_key);
    if (score >= threshold) kept.push_back({entry, score});
  }
  std::ranges::stable_sort(kept, [](const LibraryLookalike& a, const LibraryLookalike& b) {
    return std::strong_order(a.score, b.score) > 0;
  });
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
