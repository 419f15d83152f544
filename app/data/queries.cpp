/*
 * Builds the query definitions pages observe: each function returns a key paired with freshly made
 * options, and nothing is read until the query cache runs the fetcher inside them. Database reads
 * go through `db_query`, which wraps a plain read function in a background task over the shared
 * storage. Chapter pages, series details and searches set up their own options because they retry,
 * or show earlier data while loading. Whatever a fetcher needs besides its key is captured while
 * building, so the fetchers never touch the `App`.
 */
#include "app/data/queries.h"

#include <functional>
#include <memory>
#include <utility>

#include "app/data/observed_queries.h"
#include "app/data/rhythms.h"
#include "src/records/time.h"
#include "ui-library/query/client.h"

namespace velpra::ui::data {
namespace {

using vorl::query::FetcherContext;
using vorl::query::QueryOptions;
using vorl::query::StaleTime;
using Database = std::shared_ptr<storage::LibraryDatabase>;

// A read gets the open database and returns its result or error. `D` can't be deduced from a
// lambda or function through `std::function`, so callers of `db_query` name both template
// arguments.
template <class D>
using Read = std::function<DataResult<D>(storage::LibraryDatabase&)>;

// The read runs where the task runs: off the UI thread.
template <class D>
fw::Task<DataResult<D>> read_database(Database db, Read<D> read) {
  // Both parameters are taken by value so that they live in the coroutine's frame; references into
  // the fetcher's captures could dangle once the task runs later. `db` must not be null. There is
  // no suspension point here, so a started read runs to its end.
  co_return read(*db);
}

template <class K, class D>
Query<K, D> db_query(K key, fw::App& app, Read<D> read) {
  auto options = std::make_shared<QueryOptions<K, D, std::string>>();
  options->stale_time = StaleTime::after_duration(kDbStaleTime);
  // The fetcher ignores the key it is handed. A read that depends on the key's contents must
  // therefore capture the same values itself, as `series_query` and `linked_query` do.
  options->fetch_background = [db = start::app_services(app).storage, read = std::move(read)](
                                  std::shared_ptr<const K>, FetcherContext) {
    // `db` and `read` are copied, not moved, because the same fetcher runs again on each refetch.
    return read_database<D>(db, read);
  };
  return {std::move(key), std::move(options)};
}

}  // namespace

// The key is value-initialised, so every caller names the same cache entry; the other definitions
// built with `{}` work the same way.
Query<HistoryKey, std::vector<records::HistoryEntry>> services_query(fw::App& app) {
  return db_query<HistoryKey, std::vector<records::HistoryEntry>>({}, app, fetch_history);
}

Query<LibraryKey, std::vector<records::LibraryEntry>> services_query_for_entry(fw::App& app) {
  return db_query<LibraryKey, std::vector<records::LibraryEntry>>({}, app, fetch_library);
}

namespace {

// Owns the receiver for as long as the wait lasts and drops the outcome, so a read that fails ends
// the wait just as one that succeeds.
template <class Outcome>
fw::Task<void> await_read(fw::OneshotReceiver<Outcome> read) {
  static_cast<void>(co_await read);
}

}  // namespace

fw::Task<void> invalidate_db_queries_awaiting_library(fw::App& app) {
  // Must come before the lookup below: invalidating is what starts the new read that `has_fetch`
  // then finds.
  invalidate_db_queries(app);
  // The key, data and error types have to match those `services_query_for_entry` uses through
  // `db_query`, and `LibraryKey{}` equals its `{}` key.
  auto entry = vorl::query::find_entry<LibraryKey, std::vector<records::LibraryEntry>, std::string>(
      *vorl::query::query_client(app), LibraryKey{});
  // Only an observed query was read again; joining its read starts none.
  if (!entry || !entry->has_fetch()) return fw::Task<void>::ready();
  auto read = entry->fetch_and_wait(app);
  if (!read) return fw::Task<void>::ready();
  return app.foreground().spawn(await_read(std::move(*read)));
}

Query<RhythmsKey, records::Rhythms> rhythms_query(fw::App& app) {
  auto cache = rhythm_cache<ReleaseTimes>(app);
  return db_query<RhythmsKey, records::Rhythms>(
      {}, app, [cache, clock = app.wall_clock()](storage::LibraryDatabase& db) {
        // The clock is captured but called inside the read, so a refetch of a long-held definition
        // works with the time of that fetch, not the time the definition was built. `stats_query`
        // and `series_query` do likewise.
        return fetch_rhythms(db, *cache, records::unix_seconds(clock()));
      });
}

Query<ShelvesKey, records::Shelves> shelves_query(fw::App& app) {
  return db_query<ShelvesKey, records::Shelves>({}, app, fetch_shelves);
}

Query<UpdatesKey, std::vector<records::ChapterUpdate>> updates_query(fw::App& app) {
  return db_query<UpdatesKey, std::vector<records::ChapterUpdate>>({}, app, fetch_updates);
}

Query<BookmarksKey, std::vector<records::BookmarkItem>> bookmarks_query(fw::App& app) {
  return db_query<BookmarksKey, std::vector<records::BookmarkItem>>({}, app, fetch_bookmarks);
}

Query<DownloadsKey, std::vector<records::DownloadRecord>> downloads_query(fw::App& app) {
  return db_query<DownloadsKey, std::vector<records::DownloadRecord>>({}, app, fetch_downloads);
}

Query<DuplicatesKey, records::Duplicates> duplicates_query(fw::App& app) {
  return db_query<DuplicatesKey, records::Duplicates>({}, app, fetch_duplicates);
}

Query<UnseenUpdatesKey, std::uint32_t> unseen_updates_query(fw::App& app) {
  return db_query<UnseenUpdatesKey, std::uint32_t>({}, app, fetch_unseen_updates);
}

Query<StatsKey, records::Stats> stats_query(fw::App& app) {
  return db_query<StatsKey, records::Stats>(
      {}, app, [clock = app.wall_clock()](storage::LibraryDatabase& db) {
        return fetch_stats(db, records::unix_seconds(clock()));
      });
}

Query<SeriesStateKey, records::SeriesState> series_query(const std::string& source,
                                                         const std::string& manga, fw::App& app) {
  records::SeriesRef series{records::SourceId{source}, records::MangaId{manga}};
  // The two texts go in twice: copied into the key, which identifies the entry, and as `series`
  // into the read, which can't see the key.
  return db_query<SeriesStateKey, records::SeriesState>(
      {source, manga}, app,
      [series = std::move(series), clock = app.wall_clock()](storage::LibraryDatabase& db) {
        return fetch_series_state(db, series, records::unix_seconds(clock()));
      });
}

Query<LinkedKey, std::vector<records::LinkedSeries>> linked_query(const std::string& source,
                                                                  const std::string& manga,
                                                                  fw::App& app) {
  records::SeriesRef series{records::SourceId{source}, records::MangaId{manga}};
  return db_query<LinkedKey, std::vector<records::LinkedSeries>>(
      {source, manga}, app, [series = std::move(series)](storage::LibraryDatabase& db) {
        return fetch_linked(db, series);
      });
}

Query<PagesKey, records::ChapterPages> pages_query(const std::string& source,
                                                   const std::string& manga,
                                                   const records::Chapter& chapter,
                                                   const std::string& group, fw::App& app) {
  // Stays default-constructed when the chapter has no such group. That isn't reported here;
  // `load_chapter_pages` gets the empty value and decides the outcome when the fetch runs.
  GroupSource pages;
  if (auto found = chapter.groups.find(group); found != chapter.groups.end()) pages = found->second;
  auto options = std::make_shared<QueryOptions<PagesKey, records::ChapterPages, std::string>>();
  options->stale_time = StaleTime::after_duration(kPagesStaleTime);
  options->retry = kPagesRetry;
  // Downloaded chapters and local files open offline: the first attempt always runs, and only
  // the retries wait for the network.
  options->network_mode = vorl::query::NetworkMode::OfflineFirst;
  // Local files can be replaced, damaged or removed at any time: each opening of a local chapter
  // reads them again, so its answer goes with the last view of it.
  if (source == kLocalSource) options->gc_time = fw::Duration::zero();
  options->fetch_background = [services = start::app_services(app), pages = std::move(pages)](
                                  std::shared_ptr<const PagesKey> key, FetcherContext) {
    return load_chapter_pages(services, key->source, key->manga, key->chapter, pages);
  };
  // The key holds only identifying texts, which is why the group's `pages` travel in the fetcher's
  // capture.
  return {PagesKey{source, manga, chapter.id.text, group}, std::move(options)};
}

Query<SeriesKey, records::Series> series_details_query(const std::string& source,
                                                       const std::string& manga,
                                                       start::Services services, bool adult,
                                                       fw::App& app) {
  auto options = std::make_shared<QueryOptions<SeriesKey, records::Series, std::string>>();
  options->stale_time = StaleTime::after_duration(kSeriesStaleTime);
  options->retry = kSeriesRetry;
  // Local series and saved copies show offline; only the retries wait for the network.
  options->network_mode = vorl::query::NetworkMode::OfflineFirst;
  if (source != kLocalSource) {
    // `services` is copied here because the fetcher below moves it away; this block has to stay
    // ahead of that move.
    options->initial_data = [services, source, manga](fw::App&) {
      return saved_series(services, source, manga);
    };
    // The age exceeds the stale time, so the saved copy is stale from the start. At 5,000 s it is
    // dated 3,800 s and, with 600 s of freshness, expired at 4,400 s.
    options->initial_data_updated_at = app.now() - kSeriesInitialDataAge;
  }
  options->fetch_background = [services = std::move(services), adult](
                                  std::shared_ptr<const SeriesKey> key, FetcherContext) {
    return load_series(services, adult, key->source, key->manga);
  };
  return {SeriesKey{source, manga}, std::move(options)};
}

std::optional<SearchObserver::Handle> search_observer_handle(const std::optional<SearchKey>& key,
                                                             const start::Services& services) {
  if (!key) return std::nullopt;
  // Only the key and the options go into the handle; the paging functions are dropped with
  // `query`. This works because `search_query` has already installed the paged fetcher.
  SearchQuery query = search_query(*key, services);
  return SearchObserver::Handle{std::move(query.key), std::move(query.query)};
}

namespace {

// The data service's search for the key's texts and flag, from the cursor on; the query cache's
// fetch context is not needed.
auto search_fetch(start::Services services) {
  // Runs once per page. `cursor` is empty for the first page and otherwise the value
  // `next_page_param` took from the page before.
  return [services = std::move(services)](std::shared_ptr<const SearchKey> key,
                                          std::optional<std::string> cursor, FetcherContext) {
    return run_search(services, key->provider, key->query, key->adult, std::move(cursor));
  };
}

}  // namespace

SearchQuery search_query(SearchKey key, start::Services services) {
  SearchQuery query;
  query.key = std::move(key);
  auto options = std::make_shared<QueryOptions<SearchKey, SearchData, std::string>>();
  options->stale_time = StaleTime::after_duration(kSearchStaleTime);
  options->retry_if = search_retry_rule;
  // The results of the text before stay on show until the new text has its own.
  options->placeholder = vorl::query::Placeholder<SearchData>::keep_previous();
  query.query = std::move(options);
  query.initial_page_param = [](const SearchKey&) { return std::optional<std::string>(); };
  query.next_page_param = [](const records::SearchPage& last, const std::optional<std::string>&,
                             const SearchData&) -> std::optional<std::optional<std::string>> {
    // The outer optional says whether there is another page, the inner one holds its cursor. A
    // `next_cursor` of "c2" gives a present parameter holding "c2". Without this check a missing
    // cursor would be wrapped as a present but empty parameter, the same one `initial_page_param`
    // gives, and the first page would be asked for again.
    if (!last.next_cursor) return std::nullopt;
    return std::optional<std::string>(last.next_cursor);
  };
  query.fetch_page = search_fetch(std::move(services));
  // Comes last, once the options, both page-parameter functions and `fetch_page` are set, since
  // the fetcher it installs relies on them.
  vorl::query::install_paged_fetcher(query);
  return query;
}

}  // namespace velpra::ui::data
