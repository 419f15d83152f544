// The application's observed queries on stand-in keys: each key's data read is faked, the rhythm
// cache is the real one.
#include "app/data/observed_queries.h"

#include <gtest/gtest.h>

#include <mutex>

#include "framework/app/test_app.h"
#include "app/data/library_writes.h"
#include "app/data/rhythm_cache.h"
#include "src/sources/source_error.h"
#include "ui-library/query/client.h"
#include "ui-library/query/focus.h"
#include "ui-library/query/mutation.h"
#include "ui-library/query/observer.h"
#include "ui-library/query/polling.h"
#include "ui-library/use/effect.h"

namespace velpra::ui::data::testing {

using Chapters = std::vector<std::string>;

struct RhythmsKey {
  std::shared_ptr<RhythmCache<Chapters>> cache;  // no part of the key
  // All keys of this type are equal whichever cache they carry, so two pages land on one entry
  // while the fetcher still reaches the cache through the key.
  friend bool operator==(const RhythmsKey&, const RhythmsKey&) { return true; }
};
struct DbListKey {
  std::string name;
  friend bool operator==(const DbListKey&, const DbListKey&) = default;
};
struct SeriesKey {
  std::string source;
  std::string manga;
  friend bool operator==(const SeriesKey&, const SeriesKey&) = default;
};
// `adult` is part of the key: the same text searched with and without it makes two entries.
struct SearchKey {
  std::string provider;
  std::string query;
  bool adult = false;
  friend bool operator==(const SearchKey&, const SearchKey&) = default;
};

}  // namespace velpra::ui::data::testing

namespace vorl::query {
using namespace velpra::ui::data::testing;
template <>
struct KeyTraits<RhythmsKey> {
  // The leading "db" is what the prefix filter of `invalidate_db_queries` matches; without it a
  // write would leave the rhythms as they were.
  static KeySegments segments(const RhythmsKey&) {
    return {KeySegment::fixed("db"), KeySegment::fixed("rhythms")};
  }
  static std::string debug(const RhythmsKey&) { return "RhythmsKey"; }
  static constexpr DefaultSet kDefaults = DefaultSet::Local;
  static constexpr bool kConstant = true;
};
template <>
struct KeyTraits<DbListKey> {
  static KeySegments segments(const DbListKey& k) {
    return {KeySegment::fixed("db"), KeySegment::shared(k.name)};
  }
  static std::string debug(const DbListKey& k) { return "DbListKey " + k.name; }
  static constexpr DefaultSet kDefaults = DefaultSet::Local;
};
template <>
struct KeyTraits<SeriesKey> {
  // Source and manga are separate segments, so the same manga id under two sources stays two
  // entries, and the leading "series" keeps both out of a database invalidation.
  static KeySegments segments(const SeriesKey& k) {
    return {KeySegment::fixed("series"), KeySegment::shared(k.source), KeySegment::shared(k.manga)};
  }
  static std::string debug(const SeriesKey& k) { return "SeriesKey " + k.manga; }
  static constexpr DefaultSet kDefaults = DefaultSet::Network;
};
template <>
struct KeyTraits<SearchKey> {
  // The flag becomes a number segment: provider "mangadex", text "one" and no adult content give
  // search, mangadex, one, 0.
  static KeySegments segments(const SearchKey& k) {
    return {KeySegment::fixed("search"), KeySegment::shared(k.provider),
            KeySegment::shared(k.query), KeySegment::unsigned_integer(k.adult ? 1 : 0)};
  }
  static std::string debug(const SearchKey& k) { return "SearchKey " + k.query; }
  static constexpr DefaultSet kDefaults = DefaultSet::Network;
};
}  // namespace vorl::query

namespace velpra::ui::data {
namespace {

using namespace std::chrono_literals;
using namespace testing;
using vorl::query::QueryHandle;
using vorl::query::QueryObserver;
using vorl::query::QueryOptions;
using Rhythms = RhythmCache<Chapters>::SeriesChapters;

// The library database as the fetchers see it, with a count of what they read.
struct FakeDatabase {
  // Each fetcher holds it for its whole read, manifests included, so a read sees one state of the
  // library and the counters stay exact.
  std::mutex mutex;
  std::vector<ManifestTime> library;
  std::map<SeriesRef, Chapters> manifests;
  // Counts single manifests, while `reads` counts whole fetches: one rhythms fetch adds 1 to
  // `reads` and as many as it looks up to this one.
  int manifest_reads = 0;
  int reads = 0;
  std::optional<std::string> failure;  // every read fails with this text
};

// One data read per call; it settles on a later turn like a real background read.
template <class T>
fw::Task<std::expected<T, std::string>> settle(std::expected<T, std::string> result) {
  // `result` is a by-value parameter, so the coroutine frame owns it and a caller may pass a
  // temporary.
  co_return result;
}

class ObservedQueriesTest : public ::testing::Test {
 protected:
  fw::App& app() { return t.app(); }
  std::shared_ptr<vorl::query::QueryClient> client() {
    return t.update([](fw::App& a) { return vorl::query::query_client(a); });
  }

  // The rhythms member: stale after 60 s, read through the app's rhythm cache.
  QueryHandle<RhythmsKey, Rhythms> rhythms_query() {
    auto options = std::make_shared<QueryOptions<RhythmsKey, Rhythms, std::string>>();
    options->stale_time = vorl::query::StaleTime::after_duration(kDbStaleTime);
    // The fetcher captures the shared pointer and not the fixture, so the database lives as long
    // as the options that read it.
    auto db = database;
    options->fetch_background = [db](std::shared_ptr<const RhythmsKey> key,
                                     vorl::query::FetcherContext) {
      std::lock_guard lock(db->mutex);
      // Counted before the failure check, so a failed read shows in the count too; the tests that
      // look for retries rely on this.
      ++db->reads;
      if (db->failure) return settle<Rhythms>(std::unexpected(*db->failure));
      // The cache calls the lambda for the manifests it needs, still under the lock taken above. A
      // series without a manifest yields an empty optional, which is a success and not an error,
      // so it does not fail the whole refresh.
      auto result = key->cache->refresh(db->library, [&](const SeriesRef& series) {
        ++db->manifest_reads;
        auto it = db->manifests.find(series);
        return std::expected<std::optional<Chapters>, std::string>(
            it == db->manifests.end() ? std::nullopt : std::optional<Chapters>(it->second));
      });
      return settle<Rhythms>(std::move(result));
    };
    // Taken from the app and not built here, so every handle carries the same cache and a test can
    // inspect it through `rhythm_cache`.
    auto cache = t.update([](fw::App& a) { return rhythm_cache<Chapters>(a); });
    return {RhythmsKey{cache}, options};
  }
  // A list member of the database: the number of reads so far.
  QueryHandle<DbListKey, int> db_list_query(std::string name) {
    auto options = std::make_shared<QueryOptions<DbListKey, int, std::string>>();
    options->stale_time = vorl::query::StaleTime::after_duration(kDbStaleTime);
    auto db = database;
    options->fetch_background = [db](std::shared_ptr<const DbListKey>,
                                     vorl::query::FetcherContext) {
      std::lock_guard lock(db->mutex);
      ++db->reads;
      if (db->failure) return settle<int>(std::unexpected(*db->failure));
      // The value is the read's own number, so the data shows which read produced it: 1 after the
      // first fetch, 2 after the next.
      return settle<int>(db->reads);
    };
    return {DbListKey{std::move(name)}, options};
  }
  // A source member: each call's answer comes from `next_source_answer`.
  template <class K>
  std::shared_ptr<QueryOptions<K, int, std::string>> source_options() {
    auto options = std::make_shared<QueryOptions<K, int, std::string>>();
    // Captures the fixture, so the answer is looked up when the fetch runs. A test can change
    // `next_source_answer` between fetches without building new options, and retries are counted
    // as calls of their own.
    options->fetch_background = [this](std::shared_ptr<const K>, vorl::query::FetcherContext) {
      ++source_calls;
      return settle<int>(next_source_answer);
    };
    return options;
  }
  QueryHandle<SeriesKey, int> series_details_query(SeriesKey key, std::optional<int> stored) {
    auto options = source_options<SeriesKey>();
    options->stale_time = vorl::query::StaleTime::after_duration(kSeriesStaleTime);
    options->retry = kSeriesRetry;
    // A local series gets no initial data even when a manifest is passed, so it has nothing to
    // show until its fetch settles.
    if (stored && key.source != kLocalSource) {
      options->initial_data = [stored](fw::App&) { return stored; };
      // The seed is dated 1200 s back against a stale time of 600 s, so it is stale from the
      // start. Dated now, it would count as fresh and the source would not be asked at once.
      options->initial_data_updated_at = t.now() - kSeriesInitialDataAge;
    }
    return {std::move(key), options};
  }
  QueryHandle<SearchKey, int> search_query(std::string query) {
    auto options = source_options<SearchKey>();
    options->stale_time = vorl::query::StaleTime::after_duration(kSearchStaleTime);
    // The search decides by the error text, where the series above simply allows one retry for any
    // error.
    options->retry_if = search_retry_rule;
    options->placeholder = vorl::query::Placeholder<int>::keep_previous();
    return {SearchKey{"mangadex", std::move(query), false}, options};
  }
  // Runs the app until it is parked, so the first fetch has settled when this returns. Tests that
  // check the state before the answer call `QueryObserver::observe` themselves. The caller must
  // keep the returned observer, since dropping it ends the observation.
  template <class K, class D>
  std::shared_ptr<QueryObserver<K, D>> observe(QueryHandle<K, D> handle) {
    auto observer =
        t.update([&](fw::App& a) { return QueryObserver<K, D>::observe(std::move(handle), a); });
    t.run_until_parked();
    return observer;
  }

  fw::TestApp t;
  std::shared_ptr<FakeDatabase> database = std::make_shared<FakeDatabase>();
  int source_calls = 0;
  std::expected<int, std::string> next_source_answer = 1;
};

TEST_F(ObservedQueriesTest, TwoPagesObservingTheRhythmsShareOneEntryAndOneFetch) {
  // Three series cover the three cases: "a" has a manifest, "b" is local and is left out despite
  // having one, and "c" is listed without one and stays with an empty chapter list.
  database->library = {{{"mangadex", "a"}, 10}, {{"local", "b"}, 10}, {{"mangadex", "c"}, 10}};
  database->manifests = {{{"mangadex", "a"}, {"1", "2"}}, {{"local", "b"}, {"1"}}};
  auto library_page = observe(rhythms_query());
  auto updates_page = observe(rhythms_query());
  EXPECT_EQ(library_page->entry(app()), updates_page->entry(app()));
  EXPECT_EQ(database->reads, 1);
  const auto rhythms = updates_page->data(app());
  ASSERT_EQ(rhythms->size(), 2U) << "no local series";
  EXPECT_EQ((*rhythms)[0].first.manga, "a");
  EXPECT_EQ((*rhythms)[1].first.manga, "c");
  EXPECT_TRUE((*rhythms)[1].second->empty()) << "a manifest no longer stored gives no chapters";
  library_page.reset();
  t.run_until_parked();
  // `data` hands out a pointer, so this compares identity: the entry outlived the first page and
  // still holds the same result.
  EXPECT_EQ(updates_page->data(app()), rhythms);
}

TEST_F(ObservedQueriesTest, TheRhythmCacheRereadsOnlyChangedManifestsAndForgetsLeftSeries) {
  database->library = {{{"mangadex", "a"}, 10}, {{"mangadex", "b"}, 10}};
  database->manifests = {{{"mangadex", "a"}, {"1"}}, {{"mangadex", "b"}, {"1"}}};
  auto page = observe(rhythms_query());
  EXPECT_EQ(database->manifest_reads, 2);
  {
    std::lock_guard lock(database->mutex);
    // "a" moves from time 10 to 11 along with its manifest, because the time is all the cache is
    // given to notice a change by. "b" leaves the library, which must shrink the cache to one
    // series.
    database->library = {{{"mangadex", "a"}, 11}};
    database->manifests[{"mangadex", "a"}] = {"1", "2"};
  }
  t.update([](fw::App& a) { invalidate_db_queries(a); });
  t.run_until_parked();
  EXPECT_EQ(database->manifest_reads, 3) << "only the changed manifest was read again";
  EXPECT_EQ((*page->data(app()))[0].second->size(), 2U);
  EXPECT_EQ(rhythm_cache<Chapters>(app())->size(), 1U);
  // Nothing has changed this time: the fetch runs again, yet the manifest count must stay at 3.
  t.update([](fw::App& a) { invalidate_db_queries(a); });
  t.run_until_parked();
  EXPECT_EQ(database->manifest_reads, 3);
}

TEST(RhythmCacheTest, AFailedManifestReadKeepsWhatWasRecordedAndDropsNothing) {
  RhythmCache<Chapters> cache;
  int reads = 0;
  // Gives each series a single chapter named after it, so a later {"a", "new"} can only have come
  // from the failing reader.
  const RhythmCache<Chapters>::ReadManifest read = [&](const SeriesRef& series) {
    ++reads;
    return std::expected<std::optional<Chapters>, std::string>(Chapters{series.manga});
  };
  // Only "b" fails to read.
  const RhythmCache<Chapters>::ReadManifest failing = [&](const SeriesRef& series) {
    ++reads;
    if (series.manga != "b")
      return std::expected<std::optional<Chapters>, std::string>(Chapters{series.manga, "new"});
    return std::expected<std::optional<Chapters>, std::string>(
        std::unexpected(std::string("database lock was poisoned")));
  };
  ASSERT_TRUE(cache.refresh(
      {{{"mangadex", "a"}, 1}, {{"mangadex", "b"}, 1}, {{"mangadex", "c"}, 1}}, read));
  // "c" has left the library, "a" and then "b" changed, but b's manifest does not read.
  const auto failed = cache.refresh({{{"mangadex", "a"}, 2}, {{"mangadex", "b"}, 2}}, failing);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "database lock was poisoned");
  EXPECT_EQ(cache.size(), 3U) << "nothing was dropped by the failed read";
  // Reset so that the count covers the last refresh alone. Had the failure discarded a's new
  // record or c's old one, that refresh would have to read again.
  reads = 0;
  const auto after = cache.refresh({{{"mangadex", "a"}, 2}, {{"mangadex", "c"}, 1}}, read);
  ASSERT_TRUE(after);
  EXPECT_EQ(reads, 0) << "a's new record and c's old one both spare their reads";
  ASSERT_EQ(after->size(), 2U);
  EXPECT_EQ(*(*after)[0].second, (Chapters{"a", "new"}));
  EXPECT_EQ(cache.size(), 2U) << "b, no longer given, left";
}

TEST_F(ObservedQueriesTest, ADatabaseWriteRefetchesOnlyTheObservedDbMembers) {
  auto history = observe(db_list_query("history"));
  auto unobserved = observe(db_list_query("library"));
  auto series = observe(series_details_query(SeriesKey{"mangadex", "x"}, std::nullopt));
  auto search = observe(search_query("one"));
  // Dropped and settled before the counts are taken, so "library" is cached but unobserved when
  // the invalidation comes. Two lists were read by then, so `db_reads` is 2 and must become 3.
  unobserved.reset();
  t.run_until_parked();
  const int db_reads = database->reads;
  const int source_reads = source_calls;
  t.update([](fw::App& a) { invalidate_db_queries(a); });
  t.run_until_parked();
  EXPECT_EQ(database->reads, db_reads + 1) << "only the observed db member";
  EXPECT_EQ(source_calls, source_reads);
  // Looks the entry up in the client without observing it. It must still be cached after its
  // observer has gone for the staleness check to have an object.
  auto library = vorl::query::find_entry<DbListKey, int>(*client(), DbListKey{"library"});
  EXPECT_TRUE(library->is_stale()) << "marked, fetched when next observed";
}

TEST_F(ObservedQueriesTest, AFailingDatabaseReadShowsAtOnceAndKeepsTheEarlierData) {
  auto page = observe(db_list_query("history"));
  // Set after a good first read, so the entry holds data 1 when the refetch fails and the error
  // has to sit beside it.
  database->failure = "database lock was poisoned";
  t.update([](fw::App& a) { invalidate_db_queries(a); });
  t.run_until_parked();
  const auto state = page->entry(app())->state().get_untracked(app());
  EXPECT_EQ(state.status, vorl::query::QueryStatus::Error);
  EXPECT_EQ(*state.error, "database lock was poisoned");
  EXPECT_EQ(*state.data, 1);
  // One good read and one failed one. The handle sets no retry of its own, so this also pins what
  // the local defaults do.
  EXPECT_EQ(database->reads, 2) << "no retry";
}

TEST_F(ObservedQueriesTest, FocusAndReconnectionRefetchStaleSourceMembersNeverDbOnes) {
  auto history = observe(db_list_query("history"));
  auto series = observe(series_details_query(SeriesKey{"mangadex", "x"}, std::nullopt));
  // 601 s is past both the 60 s of the list and the 600 s of the series. The list is therefore
  // stale as well, and its unchanged count shows that the local defaults, not freshness, hold it
  // back.
  t.advance_clock(kSeriesStaleTime + 1s);
  const int db_reads = database->reads;
  t.update([](fw::App& a) {
    // Focus is lost first so that setting it again is a real change.
    vorl::query::set_app_focused(false, a);
    vorl::query::set_app_focused(true, a);
  });
  t.run_until_parked();
  EXPECT_EQ(source_calls, 2);
  // The refetch on focus made the series fresh again, so the clock has to pass its stale time once
  // more or the reconnection would find nothing to fetch. The calls go 1, 2, 3.
  t.advance_clock(kSeriesStaleTime + 1s);
  t.update([&](fw::App& a) {
    vorl::query::set_client_online(*client(), false, a);
    vorl::query::set_client_online(*client(), true, a);
  });
  t.run_until_parked();
  EXPECT_EQ(source_calls, 3);
  EXPECT_EQ(database->reads, db_reads);
}

TEST_F(ObservedQueriesTest, SeriesDetailsShowTheStoredManifestAndAskTheSourceAtOnce) {
  next_source_answer = 2;
  // Observes directly instead of through `observe`, which would let the source answer before the
  // stored value 1 could be seen.
  auto stored = t.update([&](fw::App& a) {
    return QueryObserver<SeriesKey, int>::observe(series_details_query({"mangadex", "x"}, 1), a);
  });
  EXPECT_EQ(*stored->data(app()), 1) << "shown before the source answers";
  auto local = t.update([&](fw::App& a) {
    return QueryObserver<SeriesKey, int>::observe(series_details_query({"local", "y"}, 1), a);
  });
  // The stored value 1 was passed here too, but a local series is not seeded.
  EXPECT_EQ(local->data(app()), nullptr);
  t.run_until_parked();
  EXPECT_EQ(source_calls, 2);
  EXPECT_EQ(*stored->data(app()), 2);
  EXPECT_EQ(*local->data(app()), 2);
}

TEST_F(ObservedQueriesTest, ASearchRetriesOnceUnlessTheSourceAskedToSlowDown) {
  next_source_answer = std::unexpected(std::string(kRateLimitText));
  auto limited = observe(search_query("limited"));
  // Gives a delayed retry time to fire, so a count that stays at 1 means none was scheduled within
  // these 10 s.
  t.advance_clock(10s);
  EXPECT_EQ(source_calls, 1);
  next_source_answer = std::unexpected(std::string("the host returned no addresses"));
  auto failing = observe(search_query("failing"));
  t.advance_clock(10s);
  EXPECT_EQ(source_calls, 3) << "one retry, whose failure is final";
  // A source without that listing is asked once more too.
  next_source_answer = std::unexpected(sources::display(sources::NotFound{}));
  auto missing = observe(search_query("missing"));
  t.advance_clock(10s);
  // One call for "limited", two for "failing" and two for "missing" make 5.
  EXPECT_EQ(source_calls, 5);
  EXPECT_EQ(failing->entry(app())->state().get_untracked(app()).status,
            vorl::query::QueryStatus::Error);
}

TEST_F(ObservedQueriesTest, ANewSearchTextKeepsThePreviousResultsUntilItsOwnArrive) {
  next_source_answer = 7;
  auto explore = observe(search_query("first"));
  EXPECT_EQ(*explore->data(app()), 7);
  next_source_answer = 8;
  t.update([&](fw::App& a) { explore->set_query(search_query("second"), a); });
  // Checked before the app runs on, so the second search has not settled and the 7 is the
  // placeholder carried over from the first.
  EXPECT_EQ(*explore->data(app()), 7);
  t.run_until_parked();
  EXPECT_EQ(*explore->data(app()), 8);
  // An empty handle unbinds the observer from its query.
  t.update([&](fw::App& a) { explore->set_query(std::nullopt, a); });
  EXPECT_EQ(*explore->data(app()), 8) << "unbound, it still hands out the last results";
}

// The body has no `co_await`, so the lock is taken and released in one run and is never held
// across a suspension. A row other than "bad" succeeds without touching the database, so later
// reads come from the invalidation and not from the write.
fw::Task<WriteResult> write_row(std::shared_ptr<FakeDatabase> db, std::string row) {
  std::lock_guard lock(db->mutex);
  if (row == "bad") co_return std::unexpected(std::string("could not save the reading progress"));
  co_return std::monostate{};
}

TEST_F(ObservedQueriesTest, LibraryWritesRunOfflineOnceAndInvalidateTheDbQueriesAfterEitherOutcome) {
  auto history = observe(db_list_query("history"));
  auto series = observe(series_details_query(SeriesKey{"mangadex", "x"}, std::nullopt));
  int synced = 0;
  auto db = database;
  auto options = new_library_write_mutation<std::string>(
      [db](std::string row, vorl::query::FetcherContext) { return write_row(db, std::move(row)); },
      [&](fw::App&) { ++synced; });
  auto write = t.update([&](fw::App& a) { return vorl::query::create_mutation(options, a); });
  // Taken offline before the write, so both the write and the refetch of the list have to get by
  // without the network.
  t.update([&](fw::App& a) { vorl::query::set_client_online(*client(), false, a); });
  const int db_reads = database->reads;
  auto ok =
      t.update([&](fw::App& a) { return vorl::query::mutate(write, std::string("good"), a); });
  t.run_until_parked();
  ASSERT_TRUE(ok.is_finished()) << "a local write does not wait for the network";
  EXPECT_EQ(synced, 1);
  EXPECT_EQ(database->reads, db_reads + 1);
  auto failed =
      t.update([&](fw::App& a) { return vorl::query::mutate(write, std::string("bad"), a); });
  t.run_until_parked();
  EXPECT_EQ(*failed.get().error(), "could not save the reading progress");
  // The second callback ran for the good row and not for the bad one, while the invalidation
  // followed both.
  EXPECT_EQ(synced, 1);
  EXPECT_EQ(database->reads, db_reads + 2) << "the lists are read again after a failure too";
  EXPECT_EQ(source_calls, 1);
}

// The download queue's state as the downloads page sees it.
struct QueueState {
  std::optional<std::string> current;
  std::vector<std::string> queued;
  friend bool operator==(const QueueState&, const QueueState&) = default;
};

// Counts the effect nodes in the app's reactive runtime. Other effects may exist, so compare a
// count from before with one from after instead of expecting a fixed number.
std::size_t live_effects(fw::App& app) {
  auto rt = vorl::use::reactive_runtime_for_app(app);
  std::size_t n = 0;
  for (const auto& node : rt->nodes)
    n += std::holds_alternative<vorl::use::node_kind::Effect>(node.kind) ? 1 : 0;
  return n;
}

TEST_F(ObservedQueriesTest, TheDownloadsPagePollsWhileTheQueueIsBusy) {
  vorl::use::Signal<QueueState> queue(QueueState{"c1", {}}, app());
  // Reduces the queue to one flag: {"c1", {}} and {"c1", {"c2"}} both give true and an empty queue
  // gives false. Polling is bound to this flag, so a change in the queue that leaves it true does
  // not rebind the query.
  auto busy = vorl::use::Signal<bool>::computed(
      [queue](fw::App& a) {
        auto s = queue.get(a);
        return s.current.has_value() || !s.queued.empty();
      },
      app());
  // Kept in a variable because each `db_list_query` call builds new options, and the pointer is
  // compared later to show that the plain ones are back.
  auto plain = db_list_query("downloads");
  const std::size_t effects_before = live_effects(app());
  auto page = t.update([&](fw::App& a) {
    // Created without a query; the polling binding supplies one and swaps its options whenever the
    // flag flips.
    auto observer = QueryObserver<DbListKey, int>::create(a);
    vorl::query::bind_polling_observer(observer, plain, busy, kDownloadsPollInterval, a);
    return observer;
  });
  t.run_until_parked();
  auto entry = page->entry(app());
  EXPECT_EQ(database->reads, 1);
  // One read on binding and one for each elapsed interval make 3.
  t.advance_clock(kDownloadsPollInterval);
  t.advance_clock(kDownloadsPollInterval);
  EXPECT_EQ(database->reads, 3) << "polled every 750 ms";

  // One more chapter waits while one downloads: the flag stays, nothing is rebound.
  const auto polling_options = entry->options();
  t.update([&](fw::App& a) { queue.set(QueueState{"c1", {"c2"}}, a); });
  EXPECT_EQ(entry->options(), polling_options);

  // An empty queue turns the flag false. The same entry must then carry the plain options, without
  // a second entry appearing in the client.
  t.update([&](fw::App& a) { queue.set(QueueState{}, a); });
  EXPECT_EQ(page->entry(app()), entry) << "rebound in place";
  EXPECT_EQ(entry->options(), plain.options);
  EXPECT_EQ(client()->live_entries(), 1U);
  t.advance_clock(kDownloadsPollInterval);
  t.advance_clock(kDownloadsPollInterval);
  EXPECT_EQ(database->reads, 3) << "the next tick found no interval";

  // The queue turns busy again while the page is open: the rebind arms the interval.
  t.update([&](fw::App& a) { queue.set(QueueState{"c3", {}}, a); });
  t.advance_clock(kDownloadsPollInterval);
  EXPECT_EQ(database->reads, 4);

  // Dropping the observer must also remove the effect that watches the flag, or each visit to the
  // page would leave one behind.
  page.reset();
  t.run_until_parked();
  EXPECT_EQ(live_effects(app()), effects_before) << "the polling effect went with the page";
}

}  // namespace
}  // namespace velpra::ui::data
