/*
 * Reads the library database into the values the pages show. Single lists pass through capped,
 * which converts the error with text_error and logs a note when the list is full. Reads built from
 * several statements test each result before using it and return at the first failure, so a caller
 * gets a complete value or an error text, never a half-filled one. Bookmarks, statistics and
 * duplicates also join their rows with further data in memory, and there rows without a match may
 * drop out.
 */
#include "app/data/fetchers.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "app/data/chapter_label.h"
#include "framework/log/log.h"
#include "src/net/title_match.h"
#include "src/storage/bookmarks.h"
#include "src/storage/chapter_updates.h"
#include "src/storage/downloads.h"
#include "src/storage/duplicates/duplicates.h"
#include "src/storage/library.h"
#include "src/storage/links/linked_history.h"
#include "src/storage/links/series_links.h"
#include "src/storage/manifests.h"
#include "src/storage/shelves.h"
#include "src/storage/stats/reading_stats.h"

namespace velpra::ui::data {
namespace {

// The log target of the cap note; the tests compare it literally.
constexpr std::string_view kTarget = "velpra::ui::data";

// The value, or the storage error's display text.
template <class T>
DataResult<T> text_error(std::expected<T, storage::StorageError> result) {
  if (!result) return std::unexpected(storage::display(result.error()));
  // Moves the value out, so a long list isn't copied on its way to the caller.
  return *std::move(result);
}

// A list that filled its cap may have lost rows; say so, as it cannot show them.
template <class T>
DataResult<std::vector<T>> capped(std::expected<std::vector<T>, storage::StorageError> rows,
                                  std::size_t cap, std::string_view list) {
  auto out = text_error(std::move(rows));
  // A list of exactly `cap` rows is noted too, since it can't be told from one that was cut: with
  // a cap of 500, 499 rows stay silent and 500 are logged. A failed read skips the note and passes
  // its error on.
  if (out && out->size() >= cap) {
    fw::log::info(kTarget, "the {} list is cut at {} entries", list, cap);
  }
  return out;
}

}  // namespace

DataResult<std::vector<records::HistoryEntry>> fetch_history(storage::LibraryDatabase& db) {
  // The partition must be the stable one, as it keeps the order the storage gave within both
  // parts: rows A, B (pinned), C, D (pinned) become B, D, A, C.
  auto out = capped(storage::list_history(db, kHistoryCap), kHistoryCap, "history");
  // Home's first twelve and the history page both start with the pinned entries.
  if (out) std::ranges::stable_partition(*out, [](const auto& entry) { return entry.pinned; });
  return out;
}

DataResult<std::vector<records::LibraryEntry>> fetch_library(storage::LibraryDatabase& db) {
  return capped(storage::list_library_page(db, kLibraryCap, 0), kLibraryCap, "library");
}

DataResult<records::Shelves> fetch_shelves(storage::LibraryDatabase& db) {
  // Shelves and memberships come from two statements; if the second fails, the shelves already
  // read are discarded.
  auto shelves = storage::list_shelves_with_counts(db);
  if (!shelves) return std::unexpected(storage::display(shelves.error()));
  auto members = storage::list_shelf_members(db);
  if (!members) return std::unexpected(storage::display(members.error()));
  return records::Shelves{*std::move(shelves), *std::move(members)};
}

DataResult<std::vector<records::ChapterUpdate>> fetch_updates(storage::LibraryDatabase& db) {
  return capped(storage::list_chapter_updates(db, kUpdatesCap), kUpdatesCap, "updates");
}

DataResult<std::vector<records::BookmarkItem>> fetch_bookmarks(storage::LibraryDatabase& db) {
  auto rows = capped(storage::list_recent_bookmarks(db, kBookmarksCap), kBookmarksCap, "bookmarks");
  // The error is display text already, so it is passed on without another conversion.
  if (!rows) return std::unexpected(std::move(rows.error()));
  // Caches the answer for each series, including "no manifest stored", so a series without one is
  // also asked for just once. A thousand bookmarks in three series cost three manifest reads.
  std::map<records::SeriesRef, std::optional<records::ParsedManifest>> manifests;
  std::vector<records::BookmarkItem> items;
  for (const auto& row : *rows) {
    auto found = manifests.find(row.series);
    if (found == manifests.end()) {
      auto manifest = storage::get_series_manifest(db, row.series);
      if (!manifest) return std::unexpected(storage::display(manifest.error()));
      found = manifests.emplace(row.series, *std::move(manifest)).first;
    }
    const auto& manifest = found->second;
    // Skipping the row can make the result shorter than the list that capped measured, so the cap
    // note counts rows read, not items returned.
    if (!manifest) continue;
    // Stands unless the loop below finds the chapter. A chapter found with a blank number ends up
    // with the same label, through format_chapter_number.
    std::string label = std::string(kChapterFallbackLabel);
    for (const auto& chapter : manifest->chapters) {
      if (chapter.id == row.chapter_id) {
        label = format_chapter_number(chapter.number);
        break;
      }
    }
    items.push_back({manifest->manga, row.chapter_id, std::move(label), row.page, row.created_at});
  }
  return items;
}

DataResult<std::vector<records::DownloadRecord>> fetch_downloads(storage::LibraryDatabase& db) {
  return capped(storage::select_download_rows(db, static_cast<std::int64_t>(kDownloadsCap)),
                kDownloadsCap, "downloads");
}

DataResult<records::Duplicates> fetch_duplicates(storage::LibraryDatabase& db) {
  // Asks for the largest possible page instead of kLibraryCap: a copy beyond a cut would go
  // unmatched. It also bypasses capped, so no note is logged.
  auto entries = storage::list_library_page(db, static_cast<std::size_t>(-1), 0);
  if (!entries) return std::unexpected(storage::display(entries.error()));
  auto facts = storage::load_duplicate_facts(db);
  if (!facts) return std::unexpected(storage::display(facts.error()));

  records::Duplicates out;
  // Both lists run parallel to `entries`: index i means the same series in all three, and the
  // groups from match_series are lists of such indices. Skipping an entry in the loop below would
  // shift them and group the wrong series.
  std::vector<records::duplicates::Series> profiles;
  std::vector<records::SeriesRef> refs;
  profiles.reserve(entries->size());
  refs.reserve(entries->size());
  for (const auto& entry : *entries) {
    auto ref = records::series_ref(entry.manga);
    // The lookup needs `ref` intact, so it comes before the move into `refs`. A series without a
    // known id gets a profile with none.
    const auto mal = facts->mal_ids.find(ref);
    profiles.push_back(net::series_match_profile(
        entry.manga,
        mal == facts->mal_ids.end() ? std::nullopt : std::optional<std::uint64_t>(mal->second)));
    refs.push_back(std::move(ref));
  }
  const auto groups = net::match_series(profiles, refs, *facts);
  // Collects the series found in some group; the set drops repeats and leaves `out.grouped` in
  // SeriesRef order, whatever order the groups came in.
  std::set<records::SeriesRef> grouped;
  for (const auto& group : groups) {
    std::vector<records::LibraryEntry> copies;
    copies.reserve(group.size());
    for (const std::size_t at : group) {
      // Copied rather than moved, because the loop after the groups still hands every entry to
      // `out.entries`.
      copies.push_back((*entries)[at]);
      grouped.insert(refs[at]);
    }
    out.groups.push_back(std::move(copies));
  }
  out.entries.reserve(entries->size());
  // Entries, profiles and facts are moved out only here, once matching and grouping have finished
  // with them.
  for (std::size_t i = 0; i < entries->size(); ++i) {
    out.entries.emplace_back(std::move((*entries)[i]), std::move(profiles[i]));
  }
  out.facts = *std::move(facts);
  out.grouped.assign(grouped.begin(), grouped.end());
  return out;
}

DataResult<records::SeriesState> fetch_series_state(storage::LibraryDatabase& db,
                                                    const records::SeriesRef& series,
                                                    std::int64_t now) {
  // Filled step by step and returned only when all reads succeed; an early return drops it. A
  // series that isn't in the library is no failure: `entry` and `progress` are then empty
  // optionals.
  records::SeriesState state;
  auto entry = storage::get_library_entry(db, series);
  if (!entry) return std::unexpected(storage::display(entry.error()));
  state.entry = *std::move(entry);
  auto progress = storage::get_reading_progress(db, series);
  if (!progress) return std::unexpected(storage::display(progress.error()));
  state.progress = *std::move(progress);
  // Unlike the other reads here, this one takes the series' links into account.
  auto read = storage::get_read_chapters_with_links(db, series);
  if (!read) return std::unexpected(storage::display(read.error()));
  state.read = *std::move(read);
  auto downloads = storage::list_series_downloads(db, series);
  if (!downloads) return std::unexpected(storage::display(downloads.error()));
  state.downloads = *std::move(downloads);
  auto bookmarks = storage::list_series_bookmarks(db, series);
  if (!bookmarks) return std::unexpected(storage::display(bookmarks.error()));
  state.bookmarks = *std::move(bookmarks);
  auto stats = storage::series_stats(db, series, now);
  if (!stats) return std::unexpected(storage::display(stats.error()));
  state.stats = *std::move(stats);
  auto found = storage::get_series_chapter_updates(db, series);
  if (!found) return std::unexpected(storage::display(found.error()));
  state.found = *std::move(found);
  return state;
}

DataResult<std::uint32_t> fetch_unseen_updates(storage::LibraryDatabase& db) {
  return text_error(storage::count_unseen_updates(db));
}

DataResult<records::Stats> fetch_stats(storage::LibraryDatabase& db, std::int64_t now) {
  auto overview = storage::reading_time_stats(db, now, kStatsDays, kStatsWeeks, kStatsTop);
  if (!overview) return std::unexpected(storage::display(overview.error()));
  records::Stats stats;
  // Resolves the ranked series in rank order, with one lookup for each. Those not found are left
  // out and nothing takes their place: if two of eight are unknown, `stats.top` has six.
  for (const auto& [series, seconds] : overview->top) {
    auto manga = storage::find_stored_manga(db, series);
    if (!manga) return std::unexpected(storage::display(manga.error()));
    if (*manga) stats.top.emplace_back(**std::move(manga), seconds);
  }
  // Must follow the loop, which still reads `overview->top`. The overview keeps its full ranking,
  // so it can list more series than `stats.top`.
  stats.overview = *std::move(overview);
  return stats;
}

DataResult<std::vector<records::LinkedSeries>> fetch_linked(storage::LibraryDatabase& db,
                                                            const records::SeriesRef& series) {
  return text_error(storage::list_linked_series(db, series));
}

}  // namespace velpra::ui::data
