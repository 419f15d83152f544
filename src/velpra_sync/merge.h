#pragma once
// The three-way merges of the own sync: what both sides should hold after a pass, from the
// remote document, the local state and the base (what this installation and the server last
// agreed on). A member the base held and one side no longer holds was removed there, and goes
// on the other side too; one that either side added since the base stays.

#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/sync/series_document.h"

namespace velpra::velpra_sync {

// Every member of a and b that is in both, or that the base does not hold; sorted, each once.
std::set<std::string> merge_string_sets(const std::set<std::string>& a,
                                        const std::set<std::string>& b,
                                        const std::set<std::string>& base);

// The shelf names by the set rule above, each once, in the order of the side that changed since
// the base (the local one when both did).
std::vector<std::string> merge_shelf_lists(std::span<const std::string> remote,
                                           std::span<const std::string> local,
                                           std::span<const std::string> base);

// The state of an identity with nothing in it.
sync::SeriesRecord empty_series_record(std::string_view source, std::string_view manga);

// Whether the state holds nothing worth a document; the series metadata does not count.
bool is_empty_state(const sync::SeriesRecord& record);

// The merged state of one series. A missing side is passed as its empty state. Library presence,
// flags and status go three-way (local's change wins); the last-read entry and the reading
// progress go to the newer side (equal times to local), and progress is never removed; read
// chapters, bookmarks and shelves go by the set rule, each time the earlier of the two.
sync::SeriesRecord merge_series_records(const sync::SeriesRecord& remote,
                                        const sync::SeriesRecord& local,
                                        const sync::SeriesRecord& base);

}  // namespace velpra::velpra_sync
