#pragma once
// What the updates page draws, in order: the new chapters grouped by the day they were found and
// by series, then the series expected to release soon and the stalled ones. Entries hold
// positions into the shared updates and rhythms lists, never the records. UI thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "app/pages/age_label.h"
#include "app/pages/memo_cell.h"
#include "src/records/library_records.h"
#include "src/records/payloads.h"

namespace velpra::ui::pages::updates {

using UpdatesList = std::vector<records::ChapterUpdate>;
using UpdatesPtr = std::shared_ptr<const UpdatesList>;
using RhythmsPtr = std::shared_ptr<const records::Rhythms>;

// The rows of one series within one day group, in arrival order.
using SeriesGroup = std::vector<std::size_t>;

// Up to 12 series groups drawn together.
struct UpdateRows {
  std::vector<SeriesGroup> groups;
  friend bool operator==(const UpdateRows&, const UpdateRows&) = default;
};

// Up to 12 positions in the rhythms' `series`.
struct RhythmRows {
  std::vector<std::size_t> positions;
  friend bool operator==(const RhythmRows&, const RhythmRows&) = default;
};

// The stalled series left out until the user asks for the whole list.
struct MoreStalled {
  std::size_t count = 0;
  friend bool operator==(const MoreStalled&, const MoreStalled&) = default;
};

using UpdatesPart = std::variant<Heading, UpdateRows, RhythmRows, MoreStalled, Nothing>;
using UpdatesParts = std::vector<UpdatesPart>;

inline constexpr std::string_view kExpectedSoon = "Expected soon";
inline constexpr std::string_view kStalled = "Stalled";
// Stalled series shown before the list is expanded.
inline constexpr std::size_t kStalledShown = 5;

// The page's entries: per day group its header and its series groups in runs; an empty marker
// instead when there are no updates; then "Expected soon" (regular rhythms expected within 7
// days of `now`, the overdue included, soonest first) and "Stalled" (latest release first; cut
// to 5 and a more entry unless `stalled_expanded`), each only when it has series.
UpdatesParts build_updates_sections(const UpdatesList& updates, const records::Rhythms& rhythms,
                                    bool stalled_expanded, std::int64_t now_unix);

// The group's rows ordered by chapter number read as a float (a number that does not read counts
// as the largest finite value), equal numbers in arrival order.
SeriesGroup order_group_chapters(const UpdatesList& updates, const SeriesGroup& group);

// "Ch. 9–10 · 3 new" with the first and last number of that order, or "Ch. 12" for one row.
std::string group_chapter_label(const UpdatesList& updates, const SeriesGroup& group);

// The page's kept entries, computed anew when either list is another object, the UTC day moved
// on or `stalled_expanded` changed, and at every call while either query has no data yet.
class UpdatesSectionsMemo {
 public:
  std::shared_ptr<const UpdatesParts> get(const UpdatesPtr& updates, const RhythmsPtr& rhythms,
                                          bool stalled_expanded, std::int64_t now_unix);

 private:
  MemoCell<std::tuple<UpdatesPtr, RhythmsPtr, std::int64_t, bool>, UpdatesParts> cell_;
};

}  // namespace velpra::ui::pages::updates
