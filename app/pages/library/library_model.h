#pragma once
// What the library page decides from its query snapshots without drawing anything: the list of
// tabs (the same list feeds the tab strip and the shown order, so a stored position means the
// same tab everywhere), which rows a tab and the title filter let through, the counts of the tabs,
// the selection key of a series, a row's progress and unread badge, and how many parts the body
// has. Pure functions; the page keeps their results per snapshot.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "app/pages/library/library_order.h"
#include "src/records/library_records.h"
#include "src/records/payloads.h"
#include "src/settings/prefs.h"

namespace velpra::ui::pages::library {

enum class LibraryTabKind : std::uint8_t { All, Favorites, Status, Shelf, Stalled, Duplicates };

struct LibraryTab {
  LibraryTabKind kind = LibraryTabKind::All;
  records::LibraryStatus status = records::LibraryStatus::Reading;  // Status only
  std::int64_t shelf_id = 0;                                        // Shelf only
  std::string label;
  friend bool operator==(const LibraryTab&, const LibraryTab&) = default;
};

// All, Favorites, the five statuses, one tab per shelf in shelf order, Stalled while a series is
// stalled, Duplicates while a group exists. Missing data counts as empty.
std::vector<LibraryTab> library_filter_items(const records::Shelves* shelves,
                                             const records::Rhythms* rhythms,
                                             const records::Duplicates* duplicates);

// The stored position as a tab: past the end it names the last tab. The stored value is never
// written back, so a tab that comes back is selected again.
std::size_t clamp_tab(std::size_t position, std::size_t tab_count);

// The stalled and grouped series of one pair of snapshots, for lookups.
struct LibraryTabSets {
  std::unordered_set<records::SeriesRef> stalled;
  std::unordered_set<records::SeriesRef> grouped;
};
LibraryTabSets library_tab_sets(const records::Rhythms* rhythms,
                                const records::Duplicates* duplicates);

// Whether the series is stalled, and whether it is in a duplicate group.
bool is_stalled(const LibraryTabSets& sets, const records::SeriesRef& series);
bool in_duplicate_group(const LibraryTabSets& sets, const records::LibraryEntry& row);

// Whether the row belongs under `tab` (the filter text aside).
bool row_in_tab(const records::LibraryEntry& row, const LibraryTab& tab,
                const records::Shelves* shelves, const LibraryTabSets& sets);

// The position of the first row in [from, end) under `tab` whose lower-cased title contains
// `lowered_filter` (not trimmed; empty lets every title through); none when no row is left.
// `title_keys` are `library_title_keys(rows)`.
std::optional<std::size_t> library_matches_tab(const LibraryRows& rows, std::size_t from,
                                               std::size_t end, const LibraryTab& tab,
                                               const records::Shelves* shelves,
                                               const LibraryTabSets& sets,
                                               std::string_view lowered_filter,
                                               const std::vector<std::string>& title_keys);

// Every position `library_matches_tab` lets through, ascending.
Positions library_filtered_positions(const LibraryRows& rows, const LibraryTab& tab,
                                     const records::Shelves* shelves, const LibraryTabSets& sets,
                                     std::string_view lowered_filter,
                                     const std::vector<std::string>& title_keys);

// How many rows each tab holds (the filter text does not count).
std::vector<std::size_t> library_tab_counts(const LibraryRows& rows,
                                            const std::vector<LibraryTab>& tabs,
                                            const records::Shelves* shelves,
                                            const LibraryTabSets& sets);

// The source id, U+001F and the series id.
std::string selection_key(const records::SeriesRef& series);
std::string selection_key(const records::Manga& manga);

// The reading progress of a row in 0..1: the chapters read plus the saved chapter's page fraction
// (while that chapter is not finished) over the chapters known; the page fraction alone without
// chapter counts; none without either.
std::optional<float> library_progress(const records::LibraryEntry& row);

// "{n} unread" while the row has unread chapters; none otherwise.
std::optional<std::string> unread_badge(const records::LibraryEntry& row);

// The reader page a saved position opens: its page index counts from 0, the reader's from 1.
std::uint32_t continue_page(const records::LibraryProgress& progress);

inline constexpr std::size_t kRowsPerPart = 8;
inline constexpr float kLibraryCardWidth = 150;

// How many parts the body has: one per duplicate group (at least 1) on the Duplicates tab, else 1
// while nothing is shown, else blocks of eight rows, or lines of cards once the width is known.
std::size_t library_part_count(bool duplicates_tab, std::size_t groups, std::size_t shown,
                               velpra::settings::LibraryView view, std::optional<float> width,
                               bool responsive);

// The gap between the body's parts in pixels: 4 between blocks of rows, as between the rows
// inside a block; 24 between lines of cards, whatever the window's width.
float library_section_spacing(velpra::settings::LibraryView view);

}  // namespace velpra::ui::pages::library
