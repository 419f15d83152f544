// The query entry over the app's own keys and options: the library list (local set, database
// fetch) and a chapter's pages (network set, one retry, first attempt offline), with fetchers
// the test answers one call at a time.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "app/data/observed_queries.h"
#include "app/data/queries.h"
#include "app/pages/testing/page_fixture.h"
#include "framework/async/channel.h"
#include "ui-library/query/client.h"
#include "ui-library/query/entry.h"
#include "ui-library/query/mutation.h"
#include "ui-library/query/observer.h"
#include "ui-library/testing/scratch.h"

namespace velpra::ui::data {
namespace {

using namespace std::chrono_literals;
using vorl::query::FetchState;
using vorl::query::FetchStatus;
using Library = std::vector<records::LibraryEntry>;

// Fetch calls that wait for the test's answer.
template <class D>
class HeldAnswers {
 public:
  using Reply = std::expected<D, std::string>;
  // One fetch as the cache started it: the app's clock at that moment, the handle that tells
  // whether it was cancelled, and the sender its answer goes through.
  struct Call {
    fw::Instant at;
    std::shared_ptr<vorl::query::FetchContext> cancel;
    std::shared_ptr<fw::OneshotSender<Reply>> reply;
  };

  // The returned function keeps a pointer to this object and a reference to the app, so both must
  // outlive the options it is put into. The key is ignored: one holder serves one query, and its
  // calls are told apart only by their order.
  template <class K>
  vorl::query::BackgroundFetcher<K, D, std::string> fetcher(fw::TestApp& t) {
    return [this, &t](std::shared_ptr<const K>, vorl::query::FetcherContext context) {
      // A channel of its own for each call, so that an answer reaches exactly the fetch it is
      // meant for, even with two of them open.
      auto [sender, receiver] = fw::oneshot<Reply>();
      calls.push_back(Call{t.now(), context.cancel,
                           std::make_shared<fw::OneshotSender<Reply>>(std::move(sender))});
      ++started;
      return wait(std::move(receiver));
    };
  }
  // Answers the oldest open call. There must be one, as front() on an empty queue is undefined, so
  // the app has to have run far enough to start the fetch. The caller then runs the app again for
  // the answer to reach the entry.
  void answer(Reply reply) {
    auto call = std::move(calls.front());
    calls.pop_front();
    call.reply->send(std::move(reply));
  }

  // Holds the calls not yet answered. A cancelled call stays here too until answer() takes it, and
  // it still uses up one answer.
  std::deque<Call> calls;
  // Counts each call ever started and never goes down, so it also shows that no further fetch
  // began.
  int started = 0;

 private:
  // Static, with the receiver taken by value: the coroutine's frame then owns all it needs and
  // does not depend on the holder or on the lambda that started it.
  static fw::Task<Reply> wait(fw::OneshotReceiver<Reply> receiver) {
    auto reply = co_await receiver;
    // An empty reply means no value came through the channel. The fetch then ends with an error of
    // its own.
    if (!reply) co_return std::unexpected(std::string("no answer"));
    co_return std::move(*reply);
  }
};

class QueryConformanceTest : public ::testing::Test {
 protected:
  QueryConformanceTest() { ui::testing::install_services_without_network(t, db, folder.path()); }

  // The app's library query with the test's fetcher.
  Query<LibraryKey, Library> library() {
    auto query = t.update([](fw::App& app) { return services_query_for_entry(app); });
    // The app's options are copied and only the fetcher is replaced, so retries, stale time and
    // the rest stay the ones under test and the app's own object is not changed. Each call gives
    // new options for the same key, and thus for the same entry.
    auto options = std::make_shared<vorl::query::QueryOptions<LibraryKey, Library, std::string>>(
        *query.options);
    options->fetch_background = library_answers.fetcher<LibraryKey>(t);
    return {query.key, std::move(options)};
  }
  // The app's pages query of one chapter with the test's fetcher.
  Query<PagesKey, records::ChapterPages> pages() {
    records::Chapter chapter;
    chapter.id = records::ChapterId{"c1"};
    // The key's source, series, chapter and group are fixed, so calling this twice leads to one
    // entry, as with library().
    auto query = t.update([&](fw::App& app) { return pages_query("mangadex", "x", chapter, "", app); });
    auto options =
        std::make_shared<vorl::query::QueryOptions<PagesKey, records::ChapterPages, std::string>>(
            *query.options);
    options->fetch_background = pages_answers.fetcher<PagesKey>(t);
    return {query.key, std::move(options)};
  }
  template <class K, class D>
  std::shared_ptr<vorl::query::QueryObserver<K, D>> observe(Query<K, D> query) {
    auto observer = t.update([&](fw::App& app) {
      return vorl::query::QueryObserver<K, D>::observe(std::move(query), app);
    });
    // Runs the app until the first fetch has started, so a test can call answer() directly after
    // observing.
    t.run_until_parked();
    return observer;
  }
  void set_online(bool online) {
    t.update([&](fw::App& app) {
      vorl::query::set_client_online(*vorl::query::query_client(app), online, app);
    });
    // Lets whatever the change wakes, such as a paused retry, run before the caller looks at it.
    t.run_until_parked();
  }

  // The id shows which answer ended up in the cache when several were given.
  static Library one_entry(std::string_view id) {
    records::LibraryEntry entry;
    entry.manga = storage::testing::manga("md", id, id);
    return {entry};
  }

  vorl::testing::ScratchFolder folder;
  fw::TestApp t;
  std::shared_ptr<storage::LibraryDatabase> db =
      std::make_shared<storage::LibraryDatabase>(storage::testing::memory_database());
  // Each query has its own holder, so the answers and counts of the library and of the pages can't
  // mix.
  HeldAnswers<Library> library_answers;
  HeldAnswers<records::ChapterPages> pages_answers;
};

TEST_F(QueryConformanceTest, TheHandlesRetryCountWinsOverItsSet) {
  // The library (local set, no retry) fails at once; the pages (network set, whose default is
  // three retries) retry once, a second later.
  auto list = observe(library());
  // The clock moves only when the test advances it, so this is also the time at which the pages
  // are first fetched further down.
  const fw::Instant start = t.now();
  library_answers.answer(std::unexpected(std::string("locked")));
  t.run_until_parked();
  auto list_entry = list->entry(t.app());
  // One failure and idle at once: with no retry allowed, the first failure is the final one.
  EXPECT_EQ(list_entry->fetch_state(), (FetchState{1, FetchStatus::Idle, 0}));
  EXPECT_EQ(list_entry->state().get_untracked(t.app()).error_count, 1u);

  auto chapter = observe(pages());
  pages_answers.answer(std::unexpected(std::string("down")));
  t.run_until_parked();
  t.advance_clock(1s);
  // The first call left the queue when it was answered, so the one in it is the retry. It was made
  // exactly one second after the start.
  ASSERT_EQ(pages_answers.calls.size(), 1u);
  EXPECT_EQ(pages_answers.calls.front().at - start, 1s);
  pages_answers.answer(std::unexpected(std::string("down")));
  t.run_until_parked();
  // Leaves ample time for the third attempt that the network set's own count would allow; started
  // must still be 2.
  t.advance_clock(60s);
  EXPECT_EQ(pages_answers.started, 2);
  auto pages_entry = chapter->entry(t.app());
  EXPECT_EQ(pages_entry->fetch_state(), (FetchState{2, FetchStatus::Idle, 0}));
  // failure_count counts attempts and error_count fetches that ended in an error: two failed
  // attempts of one fetch give 2 and 1.
  EXPECT_EQ(pages_entry->state().get_untracked(t.app()).error_count, 1u);
}

TEST_F(QueryConformanceTest, ADatabaseInvalidationRestartsTheRunningFetchOfAnObservedList) {
  auto list = observe(library());
  library_answers.answer(one_entry("a"));
  t.run_until_parked();
  // The first fetch has ended, so this starts a second one, which is left unanswered to be the
  // running fetch that the next invalidation meets.
  t.update([](fw::App& app) { invalidate_db_queries(app); });
  t.run_until_parked();
  ASSERT_EQ(library_answers.calls.size(), 1u);
  // Taken now, while this is the only open call; after the next invalidation there are two in the
  // queue.
  auto superseded = library_answers.calls.front().cancel;
  t.update([](fw::App& app) { invalidate_db_queries(app); });
  t.run_until_parked();
  EXPECT_TRUE(superseded->is_cancelled());
  // The first read, the one that was cancelled and the one that replaced it.
  EXPECT_EQ(library_answers.started, 3);
  library_answers.answer(one_entry("old"));  // the superseded read is dropped
  // Answers go to the oldest call first, so "old" went to the cancelled fetch and this one reaches
  // its replacement. Given the other way round, the test would prove nothing.
  library_answers.answer(one_entry("new"));
  t.run_until_parked();
  EXPECT_EQ(list->peek_data(t.app())->front().manga.id.text, "new");
}

TEST_F(QueryConformanceTest, AStaleTimePastTheClocksEndNeverStalesAndAPreloadKeepsTheData) {
  auto list = observe(library());
  library_answers.answer(one_entry("a"));
  t.run_until_parked();
  auto query = library();
  auto options = std::make_shared<vorl::query::QueryOptions<LibraryKey, Library, std::string>>(
      *query.options);
  // The clock's present time plus the largest duration does not fit into an instant. Such a stale
  // time has to count as never reached, not wrap round to a moment in the past.
  options->stale_time = vorl::query::StaleTime::after_duration(fw::Duration::max());
  auto preloaded = t.update([&](fw::App& app) {
    return vorl::query::ensure_query_data<LibraryKey, Library, std::string>(
        *vorl::query::query_client(app), LibraryKey{}, options, app);
  });
  // Finished without the app being run in between: the data already in the entry was enough, and
  // started stays at 1.
  ASSERT_TRUE(preloaded.is_finished()) << "fresh by that stale time: no fetch";
  EXPECT_EQ(library_answers.started, 1);

  auto chapter = observe(pages());
  pages_answers.answer(records::ChapterPages{});
  t.run_until_parked();
  auto entry = chapter->entry(t.app());
  // The second half changes a live entry in place: its current options are copied, given the same
  // endless stale time and set again.
  auto never_stale = std::make_shared<
      vorl::query::QueryOptions<PagesKey, records::ChapterPages, std::string>>(*entry->options());
  never_stale->stale_time = vorl::query::StaleTime::after_duration(fw::Duration::max());
  t.update([&](fw::App& app) { entry->set_entry_options(never_stale, app); });
  t.advance_clock(24h * 365);
  EXPECT_FALSE(entry->is_stale(t.app()));
}

TEST_F(QueryConformanceTest, ARestartOrResumeThatFindsNoFetcherEndsTheFetch) {
  // A restart: the running fetch is cancelled and no new one can start.
  auto list = observe(library());
  library_answers.answer(one_entry("a"));
  t.run_until_parked();
  auto entry = list->entry(t.app());
  // Starts a second fetch that stays unanswered, and returns a receiver for its outcome. This is
  // the running fetch that the restart below cancels.
  auto waiting = t.update([&](fw::App& app) { return entry->fetch_and_wait(app); });
  t.run_until_parked();
  ASSERT_TRUE(waiting);
  auto no_fetcher = std::make_shared<vorl::query::QueryOptions<LibraryKey, Library, std::string>>(
      *entry->options());
  no_fetcher->fetch_background = nullptr;
  t.update([&](fw::App& app) {
    entry->set_entry_options(no_fetcher, app);
    // Passing true restarts a fetch that is already running. By now the options have no fetcher,
    // so the old one ends and none takes its place; the entry must not stay marked as fetching.
    entry->fetch_entry(true, app);
  });
  t.run_until_parked();
  EXPECT_EQ(entry->fetch_state().status, FetchStatus::Idle);
  auto outcome = waiting->try_recv();
  // Passes both when nothing was received and when what came is empty; only a real outcome would
  // fail it.
  EXPECT_FALSE(outcome && *outcome) << "the waiter is closed empty";

  // A resume: a retry paused offline whose options lost their fetcher.
  set_online(false);
  auto chapter = observe(pages());
  // Being offline does not stop the first attempt of the pages, so there is a call to answer here.
  pages_answers.answer(std::unexpected(std::string("down")));
  t.run_until_parked();
  // The wait before the retry passes, and the retry pauses because the client is offline.
  t.advance_clock(1s);
  auto pages_entry = chapter->entry(t.app());
  ASSERT_EQ(pages_entry->fetch_state(), (FetchState{1, FetchStatus::Paused, 0}));
  // Waits on the fetch that is already paused. The count of started calls at the end shows that
  // asking did not begin another one.
  auto paused_waiter = t.update([&](fw::App& app) { return pages_entry->fetch_and_wait(app); });
  auto pages_without = std::make_shared<
      vorl::query::QueryOptions<PagesKey, records::ChapterPages, std::string>>(
      *pages_entry->options());
  pages_without->fetch_background = nullptr;
  t.update([&](fw::App& app) { pages_entry->set_entry_options(pages_without, app); });
  // Coming back online would normally continue the paused retry. It finds no fetcher, so the fetch
  // ends as idle instead of staying paused for good.
  set_online(true);
  EXPECT_EQ(pages_entry->fetch_state(), (FetchState{1, FetchStatus::Idle, 0}))
      << "the failure count stays";
  ASSERT_TRUE(paused_waiter);
  auto closed = paused_waiter->try_recv();
  EXPECT_FALSE(closed && *closed);
  // Only the attempt made while offline ever reached the fetcher.
  EXPECT_EQ(pages_answers.started, 1);
}

TEST_F(QueryConformanceTest, TheAppsKeysOfOneSeriesAreThreeEntriesAndPrefixesStopAtSegments) {
  auto client = t.update([](fw::App& app) { return vorl::query::query_client(app); });
  // The check below counts from here, so it does not depend on entries that may exist already.
  const auto before = client->live_entries();
  t.update([&](fw::App& app) {
    using vorl::query::get_or_create_entry;
    using Options = vorl::query::QueryOptions<SeriesKey, int, std::string>;
    // The data type is a plain int and the options are empty, since only the keys matter here. The
    // first three share the fields "md" and "x" and differ in type alone.
    get_or_create_entry<SeriesKey, int, std::string>(*client, SeriesKey{"md", "x"},
                                                     std::make_shared<const Options>(), app);
    get_or_create_entry<SeriesStateKey, int, std::string>(
        *client, SeriesStateKey{"md", "x"},
        std::make_shared<const vorl::query::QueryOptions<SeriesStateKey, int, std::string>>(),
        app);
    get_or_create_entry<LinkedKey, int, std::string>(
        *client, LinkedKey{"md", "x"},
        std::make_shared<const vorl::query::QueryOptions<LinkedKey, int, std::string>>(), app);
    get_or_create_entry<UnseenUpdatesKey, int, std::string>(
        *client, UnseenUpdatesKey{},
        std::make_shared<const vorl::query::QueryOptions<UnseenUpdatesKey, int, std::string>>(),
        app);
  });
  // Three entries for the one series and one for the unseen count. If two of the keys fell
  // together, the sum would be lower.
  EXPECT_EQ(client->live_entries(), before + 4);
  const auto matching = t.update([&](fw::App& app) {
    return client->collect_matching_query_entries(
        vorl::query::key_prefix_filter(
            {vorl::query::KeySegment::fixed("db"), vorl::query::KeySegment::fixed("updates")}),
        app);
  });
  EXPECT_TRUE(matching.empty()) << "(\"db\", \"updates\") does not reach the unseen count";
}

TEST_F(QueryConformanceTest, OnlyTheNewestRefreshsStaleTimerActs) {
  auto chapter = observe(pages());
  pages_answers.answer(records::ChapterPages{});
  t.run_until_parked();
  auto entry = chapter->entry(t.app());
  // With T for the stale time, the first answer came at 0 and the refetch is made at T/2.
  t.advance_clock(kPagesStaleTime / 2);
  t.update([&](fw::App& app) { chapter->refetch(app); });
  t.run_until_parked();
  records::ChapterPages again;
  // One page more than the first answer, so the two results differ.
  again.pages.emplace_back();
  pages_answers.answer(again);
  t.run_until_parked();
  // Now at T + 1s, just past the first timer, while the newer data is only T/2 + 1s old and so
  // still fresh.
  t.advance_clock(kPagesStaleTime / 2 + 1s);
  EXPECT_FALSE(entry->is_stale()) << "the first refresh's timer finds newer data";
  // Now at 1.5T + 1s, one second past the end of the second answer's own time.
  t.advance_clock(kPagesStaleTime / 2);
  EXPECT_TRUE(entry->is_stale());
  // Going stale does not fetch by itself; the two calls are the first read and the explicit
  // refetch.
  EXPECT_EQ(pages_answers.started, 2);
}

TEST_F(QueryConformanceTest, SnapshotsNameTheAppsKeysByTheirFieldsAndShowTheirData) {
  using vorl::query::KeySegment;
  auto client = t.update([](fw::App& app) { return vorl::query::query_client(app); });
  // Makes an entry for the key and describes it. The data type is read from the optional, so an
  // empty std::optional<int> still names a type and stands for an entry without data.
  const auto snapshot = [&]<class K, class D>(K key, std::optional<D> data) {
    return t.update([&](fw::App& app) {
      auto options = std::make_shared<vorl::query::QueryOptions<K, D, std::string>>();
      // The data goes in as initial data, so the entry has it without a fetch. The lambda copies
      // it, as the options may live longer than this call.
      if (data) options->initial_data = [data](fw::App&) { return data; };
      auto made =
          vorl::query::get_or_create_entry<K, D, std::string>(*client, std::move(key), options, app);
      return made.first->entry_snapshot(true, app);
    });
  };
  const auto key_text = [&]<class K>(K key) {
    return snapshot(std::move(key), std::optional<int>()).key_text;
  };
  EXPECT_EQ(key_text(HistoryKey{}), "HistoryKey");
  EXPECT_EQ(key_text(SeriesStateKey{"a", "b"}), R"(SeriesStateKey { source: "a", manga: "b" })");
  // The readable text shows the flag as true, while the cache key further down holds it as the
  // number 1.
  EXPECT_EQ(key_text(SearchKey{"a", "b", true}),
            R"(SearchKey { provider: "a", query: "b", adult: true })");

  const auto history = snapshot(HistoryKey{}, std::optional<int>());
  EXPECT_EQ(history.cache_key,
            (vorl::query::KeySegments{KeySegment::fixed("db"), KeySegment::fixed("history")}));
  EXPECT_FALSE(history.data_text) << "no data";
  const auto search = snapshot(SearchKey{"p", "q", true}, std::optional<int>());
  // Asserted first because back() on an empty list is undefined.
  ASSERT_FALSE(search.cache_key.empty());
  EXPECT_EQ(search.cache_key.back(), KeySegment::unsigned_integer(1));

  const auto unseen = snapshot(UnseenUpdatesKey{}, std::optional<std::uint32_t>(7));
  EXPECT_EQ(unseen.type_name, "velpra::ui::data::UnseenUpdatesKey");
  EXPECT_EQ(unseen.data_text, "7");
  // The app's own values, in the multi-line form: each element on a line of its own.
  const auto linked = snapshot(
      LinkedKey{"a", "b"},
      std::optional<std::vector<records::LinkedSeries>>(std::vector<records::LinkedSeries>(1)));
  ASSERT_TRUE(linked.data_text);
  EXPECT_TRUE(linked.data_text->starts_with("[\n    LinkedSeries {\n        ")) << *linked.data_text;
  // The last field and the last element each end with a comma too, so the closing brackets stand
  // on lines of their own.
  EXPECT_TRUE(linked.data_text->ends_with(",\n    },\n]")) << *linked.data_text;
}

}  // namespace
}  // namespace velpra::ui::data
