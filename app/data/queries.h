#pragma once
// The definitions pages observe: a key with its options. "db" keys are fresh for 60 s and keep
// the client's local defaults; the series and pages keys are fresh for 600 s and retry once; a
// search is fresh for 300 s, retries once unless the source asked to slow down, and pages on with
// each page's cursor. What a fetch needs is captured when the definition is built. UI thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/data/query_keys.h"
#include "app/data/source_tasks.h"
#include "framework/app/app.h"
#include "src/records/library_records.h"
#include "src/records/payloads.h"
#include "ui-library/query/infinite.h"
#include "ui-library/query/observer.h"

namespace velpra::ui::data {

template <class K, class D>
using Query = vorl::query::QueryHandle<K, D, std::string>;

using SearchData = vorl::query::InfiniteData<records::SearchPage, std::optional<std::string>>;
using SearchQuery =
    vorl::query::InfiniteQueryOptions<SearchKey, records::SearchPage, std::optional<std::string>>;

Query<HistoryKey, std::vector<records::HistoryEntry>> services_query(fw::App& app);
Query<LibraryKey, std::vector<records::LibraryEntry>> services_query_for_entry(fw::App& app);
// Invalidates the database queries (`invalidate_db_queries`) and ends when the library query's new
// read has landed, at once when nothing observes it: a job that wrote the library reports after
// it, so that what the job tells and the series the library shows come in one frame.
fw::Task<void> invalidate_db_queries_awaiting_library(fw::App& app);
Query<RhythmsKey, records::Rhythms> rhythms_query(fw::App& app);
Query<ShelvesKey, records::Shelves> shelves_query(fw::App& app);
Query<UpdatesKey, std::vector<records::ChapterUpdate>> updates_query(fw::App& app);
Query<BookmarksKey, std::vector<records::BookmarkItem>> bookmarks_query(fw::App& app);
Query<DownloadsKey, std::vector<records::DownloadRecord>> downloads_query(fw::App& app);
Query<DuplicatesKey, records::Duplicates> duplicates_query(fw::App& app);
Query<UnseenUpdatesKey, std::uint32_t> unseen_updates_query(fw::App& app);
Query<StatsKey, records::Stats> stats_query(fw::App& app);
Query<SeriesStateKey, records::SeriesState> series_query(const std::string& source,
                                                         const std::string& manga, fw::App& app);
Query<LinkedKey, std::vector<records::LinkedSeries>> linked_query(const std::string& source,
                                                                  const std::string& manga,
                                                                  fw::App& app);

// The pages of `chapter` in the group named `group` (compared exactly); a chapter without that
// group fails with "This chapter has no such group." unless its pages are on this machine. A
// local chapter's answer is not kept once nothing observes it: opened again, it is read again.
Query<PagesKey, records::ChapterPages> pages_query(const std::string& source,
                                                   const std::string& manga,
                                                   const records::Chapter& chapter,
                                                   const std::string& group, fw::App& app);

// The series from its source. Unless the source is "local", its saved copy shows at once, dated
// 1,200 s before now so that the source is asked at once.
Query<SeriesKey, records::Series> series_details_query(const std::string& source,
                                                       const std::string& manga,
                                                       start::Services services, bool adult,
                                                       fw::App& app);

// What a page keeps while it shows a member: the observer of its handle, read while rendering.
template <class K, class D>
using QueryResults = vorl::query::QueryObserver<K, D, std::string>;

template <class K, class D>
std::shared_ptr<QueryResults<K, D>> observe_query(Query<K, D> handle, fw::App& app) {
  return QueryResults<K, D>::observe(std::move(handle), app);
}

inline auto observe_history_query(Query<HistoryKey, std::vector<records::HistoryEntry>> handle,
                                  fw::App& app) {
  return observe_query(std::move(handle), app);
}
inline auto observe_library_query(Query<LibraryKey, std::vector<records::LibraryEntry>> handle,
                                  fw::App& app) {
  return observe_query(std::move(handle), app);
}
inline auto observe_rhythms_query(Query<RhythmsKey, records::Rhythms> handle, fw::App& app) {
  return observe_query(std::move(handle), app);
}
inline auto observe_shelves_query(Query<ShelvesKey, records::Shelves> handle, fw::App& app) {
  return observe_query(std::move(handle), app);
}
inline auto observe_duplicates_query(Query<DuplicatesKey, records::Duplicates> handle,
                                     fw::App& app) {
  return observe_query(std::move(handle), app);
}
inline auto observe_series_state_query(Query<SeriesStateKey, records::SeriesState> handle,
                                       fw::App& app) {
  return observe_query(std::move(handle), app);
}
inline auto observe_stats_query(Query<StatsKey, records::Stats> handle, fw::App& app) {
  return observe_query(std::move(handle), app);
}
inline auto observe_bookmarks_query(Query<BookmarksKey, std::vector<records::BookmarkItem>> handle,
                                    fw::App& app) {
  return observe_query(std::move(handle), app);
}
inline auto observe_pages_query(Query<PagesKey, records::ChapterPages> handle, fw::App& app) {
  return observe_query(std::move(handle), app);
}

using SeriesObserver = vorl::query::QueryObserver<SeriesKey, records::Series>;

// A series observer that follows no series yet.
inline std::shared_ptr<SeriesObserver> new_series_observer(fw::App& app) {
  return SeriesObserver::create(app);
}

// Points a series observer at the series query `handle` names, or at none.
inline void observe_series_query(SeriesObserver& observer,
                                 std::optional<Query<SeriesKey, records::Series>> handle,
                                 fw::App& app) {
  observer.set_query(std::move(handle), app);
}

// A provider's search, one page per cursor until a page names no next cursor; the last results
// stay on show while the next search runs.
SearchQuery search_query(SearchKey key, start::Services services);

// What a search observer is pointed at for `key` (none: no search).
using SearchObserver = vorl::query::QueryObserver<SearchKey, SearchData>;
std::optional<SearchObserver::Handle> search_observer_handle(const std::optional<SearchKey>& key,
                                                             const start::Services& services);

// A search observer that follows no search yet.
inline std::shared_ptr<SearchObserver> new_search_observer(fw::App& app) {
  return SearchObserver::create(app);
}

// Points `observer` at the search `handle` names, or at none; what it showed stays on show until
// the new search has results of its own.
inline void observe_search_query(SearchObserver& observer,
                                 std::optional<SearchObserver::Handle> handle, fw::App& app) {
  observer.set_query(std::move(handle), app);
}

}  // namespace velpra::ui::data
