// The application's keys and definitions on the real query cache, over an in-memory database and
// a hub whose network side could not start.
#include "app/data/queries.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "app/data/observed_queries.h"
#include "framework/app/test_app.h"
#include "src/archives/local_series.h"
#include "src/records/rhythm.h"
#include "src/storage/library.h"
#include "src/storage/local_sources.h"
#include "src/storage/manifests.h"
#include "src/testing/archives/local_files.h"
#include "src/testing/storage/test_database.h"
#include "ui-library/query/client.h"
#include "ui-library/query/entry.h"
#include "ui-library/query/observer.h"
#include "ui-library/testing/scratch.h"

namespace velpra::ui::data {
namespace {

using vorl::query::QueryObserver;

// The tests compare a series' offline_reason with this whole text, so it has to come through the
// service layer unchanged, with no prefix or added context.
constexpr std::string_view kNoNetwork = "Could not start networking: no network in this test";

// Checks that the ui cache and the records layer agree on how a key is written, and pins the type
// name and the default set. The last argument defaults to Local, so a call that leaves it out
// still asserts something: a key moved to the network set fails here until its call says so.
template <class K>
void expect_key(const K& key, std::string_view type_name,
                vorl::query::DefaultSet defaults = vorl::query::DefaultSet::Local) {
  // The two sides are compared by their debug texts, not as segment lists, so a difference shows
  // up readable in the failure output.
  EXPECT_EQ(vorl::query::key_debug_text(vorl::query::KeyTraits<K>::segments(key)),
            records::debug_text(records::cache_key(key)));
  EXPECT_EQ(vorl::query::key_type_name<K>(), type_name);
  EXPECT_EQ(vorl::query::KeyTraits<K>::kDefaults, defaults) << type_name;
}

TEST(QueryKeys, CacheKeysAndTypeNamesOfEveryKey) {
  expect_key(HistoryKey{}, "velpra::ui::data::HistoryKey");
  expect_key(LibraryKey{}, "velpra::ui::data::LibraryKey");
  expect_key(RhythmsKey{}, "velpra::ui::data::RhythmsKey");
  expect_key(ShelvesKey{}, "velpra::ui::data::ShelvesKey");
  expect_key(UpdatesKey{}, "velpra::ui::data::UpdatesKey");
  expect_key(UnseenUpdatesKey{}, "velpra::ui::data::UnseenUpdatesKey");
  expect_key(BookmarksKey{}, "velpra::ui::data::BookmarksKey");
  expect_key(DownloadsKey{}, "velpra::ui::data::DownloadsKey");
  expect_key(DuplicatesKey{}, "velpra::ui::data::DuplicatesKey");
  expect_key(StatsKey{}, "velpra::ui::data::StatsKey");
  expect_key(SeriesStateKey{"md", "x"}, "velpra::ui::data::SeriesStateKey");
  expect_key(LinkedKey{"md", "x"}, "velpra::ui::data::LinkedKey");
  // Only the three keys of outside sources read the network defaults.
  constexpr auto kNetwork = vorl::query::DefaultSet::Network;
  expect_key(SeriesKey{"md", "x"}, "velpra::ui::data::SeriesKey", kNetwork);
  expect_key(PagesKey{"md", "x", "c", "g"}, "velpra::ui::data::PagesKey", kNetwork);
  // The blanks and the capital in the query are deliberate: if one side trimmed or lowered the
  // text and the other did not, the two debug texts would differ.
  expect_key(SearchKey{"md", " Ab ", true}, "velpra::ui::data::SearchKey", kNetwork);
  // Texts are compared byte for byte and the adult flag is part of the key.
  const auto hash = [](const SearchKey& key) { return vorl::query::typed_key_hash(key); };
  // Each pair differs in one thing only: first the adult flag, then one trailing blank in the
  // query. Either alone has to lead to another entry, or one search would show the results of the
  // other.
  EXPECT_NE(hash({"md", "q", true}), hash({"md", "q", false}));
  EXPECT_NE(hash({"md", "q", false}), hash({"md", "q ", false}));
  // Both keys carry the same two fields, so only the kind of key can tell them apart. Equal hashes
  // would let a series' local state and its fetched details be taken for each other.
  EXPECT_NE(vorl::query::typed_key_hash(SeriesStateKey{"md", "x"}),
            vorl::query::typed_key_hash(SeriesKey{"md", "x"}));
}

// Words of the key are static texts, fields shared copies, the adult flag an unsigned number; an
// empty field still takes its place, and segments compare whole.
TEST(QueryKeys, CacheKeySegmentsHaveTheirKinds) {
  using vorl::query::KeySegments;
  using vorl::query::KeyTraits;
  using Kind = vorl::query::SegmentKind;
  // Reduces a key to the kinds of its segments, so that the expectations below check order, count
  // and kind in one comparison and leave the texts to the test above.
  const auto kinds = [](const KeySegments& segments) {
    std::vector<Kind> out;
    for (const auto& s : segments) out.push_back(s.kind());
    return out;
  };
  using Kinds = std::vector<Kind>;
  EXPECT_EQ(kinds(KeyTraits<StatsKey>::segments({})), (Kinds{Kind::Static, Kind::Static}));
  EXPECT_EQ(kinds(KeyTraits<SeriesStateKey>::segments({"md", "x"})),
            (Kinds{Kind::Static, Kind::Static, Kind::Shared, Kind::Shared}));
  EXPECT_EQ(kinds(KeyTraits<SeriesKey>::segments({"md", "x"})),
            (Kinds{Kind::Static, Kind::Shared, Kind::Shared}));
  // The last field is left empty on purpose. The key must still have five segments, one word and
  // four fields; dropping the empty one would give four, the same shape as a shorter key.
  const KeySegments pages = KeyTraits<PagesKey>::segments({"md", "x", "c", ""});
  EXPECT_EQ(kinds(pages), (Kinds{Kind::Static, Kind::Shared, Kind::Shared, Kind::Shared,
                                 Kind::Shared}));
  EXPECT_EQ(pages[4].text(), "");
  const KeySegments search = KeyTraits<SearchKey>::segments({"md", "q", true});
  EXPECT_EQ(kinds(search), (Kinds{Kind::Static, Kind::Shared, Kind::Shared, Kind::UInt}));
  // The flag comes last, after the word, provider and query, hence index 3. True is stored as 1
  // and false as 0.
  EXPECT_EQ(search[3].bits(), 1U);
  EXPECT_EQ(KeyTraits<SearchKey>::segments({"md", "q", false})[3].bits(), 0U);
  // The unseen count has a word of its own in its key rather than being a longer form of the
  // updates key, so a prefix match on the updates alone does not take it in.
  EXPECT_FALSE(vorl::query::key_starts_with(KeyTraits<UnseenUpdatesKey>::segments({}),
                                            KeyTraits<UpdatesKey>::segments({})));
}

class QueriesTest : public ::testing::Test {
 protected:
  // The network factory always returns an error, so every service that needs the network has to
  // answer from the database or report kNoNetwork. The body runs after both members are built, so
  // db and t are ready for use here.
  QueriesTest() {
    t.update([&](fw::App& app) {
      start::install_services(
          app, db, "/nonexistent",
          [](const std::filesystem::path&, std::shared_ptr<storage::LibraryDatabase>)
              -> std::expected<start::SharedNetworkStack, std::string> {
            return std::unexpected(std::string(kNoNetwork));
          });
    });
  }
  // Several tests call this from inside another t.update, as an argument of series_details_query,
  // so it depends on updates being allowed to nest.
  start::Services services() {
    return t.update([](fw::App& app) { return start::app_services(app); });
  }
  // Starts observing but runs no pending work, unlike the helper of the same name in the
  // conformance tests. A caller can therefore look at the state before the first fetch ends; one
  // that wants the answer calls run_until_parked itself.
  template <class K, class D>
  std::shared_ptr<QueryObserver<K, D>> observe(Query<K, D> query) {
    return t.update(
        [&](fw::App& app) { return QueryObserver<K, D>::observe(std::move(query), app); });
  }

  // Declared before the app, so it is built first and destroyed last; the app's services are given
  // this same database.
  std::shared_ptr<storage::LibraryDatabase> db =
      std::make_shared<storage::LibraryDatabase>(storage::testing::memory_database());
  fw::TestApp t;
};

TEST_F(QueriesTest, TwoHistoryDefinitionsShareOneEntry) {
  auto first = observe(t.update([](fw::App& app) { return services_query(app); }));
  auto second = observe(t.update([](fw::App& app) { return services_query(app); }));
  t.run_until_parked();
  // The entries are compared by address: the two definitions are built separately and only their
  // equal keys bring them together.
  EXPECT_EQ(first->entry(t.app()), second->entry(t.app()));
  // An empty database still gives a value, an empty list; that is different from having no data at
  // all, which the assertion before it rules out.
  ASSERT_TRUE(first->data(t.app()));
  EXPECT_TRUE(first->data(t.app())->empty());
}

TEST_F(QueriesTest, InvalidatingStalesTheSeriesStateButNotTheSeries) {
  ASSERT_TRUE(storage::save_series_manifest(
      *db, storage::testing::manifest("md", "x", {{"c1", "1"}}), 100));
  auto state = observe(t.update([](fw::App& app) { return series_query("md", "x", app); }));
  auto series = observe(t.update(
      [&](fw::App& app) { return series_details_query("md", "x", services(), true, app); }));
  // Both fetches have to end first, since the checks below need entries that are fresh before the
  // invalidation.
  t.run_until_parked();
  ASSERT_NE(state->entry(t.app()), nullptr);
  EXPECT_FALSE(state->entry(t.app())->is_stale(t.app()));
  ASSERT_TRUE(series->peek_data(t.app()));
  EXPECT_FALSE(series->entry(t.app())->is_stale(t.app()));
  // No work is run between this and the checks. The state is still being observed, so running the
  // app could fetch it again and clear the stale mark before it is read.
  t.update([](fw::App& app) { invalidate_db_queries(app); });
  EXPECT_TRUE(state->entry(t.app())->is_stale(t.app()));
  EXPECT_FALSE(series->entry(t.app())->is_stale(t.app()));
}

TEST_F(QueriesTest, ASavedSeriesShowsAtOnceAndIsAskedForAtOnce) {
  ASSERT_TRUE(storage::save_series_manifest(
      *db, storage::testing::manifest("mangadex", "x", {{"c1", "1"}}), 100));
  auto series = observe(t.update(
      [&](fw::App& app) { return series_details_query("mangadex", "x", services(), true, app); }));
  // Read before run_until_parked, so no fetch can have answered yet: what is shown here comes from
  // the saved manifest by way of the query's initial data.
  auto shown = series->peek_data(t.app());
  ASSERT_TRUE(shown) << "the saved copy is there before any fetch ends";
  EXPECT_FALSE(shown->offline_reason);
  // Having a saved copy does not hold the fetch back. The entry shows data and is fetching at the
  // same time.
  EXPECT_EQ(series->entry(t.app())->fetch_state().status, vorl::query::FetchStatus::Fetching);
  t.run_until_parked();
  shown = series->peek_data(t.app());
  ASSERT_TRUE(shown);
  // The failed fetch ends as data, not as an error: the saved manifest again, now with the reason
  // it could not be refreshed. Before the fetch the same copy had no reason.
  EXPECT_EQ(shown->offline_reason, std::string(kNoNetwork));
  EXPECT_EQ(shown->manifest.chapters.size(), 1u);
}

TEST_F(QueriesTest, OfflineASeriesAndChapterPagesFetchAtOnceWhileASearchWaits) {
  ASSERT_TRUE(storage::save_series_manifest(
      *db, storage::testing::manifest("mangadex", "x", {{"c1", "1"}}), 100));
  // The client goes offline before anything is observed, so that already the first attempt of each
  // of the three queries meets that state.
  t.update([](fw::App& app) {
    vorl::query::set_client_online(*vorl::query::query_client(app), false, app);
  });
  auto series = observe(t.update(
      [&](fw::App& app) { return series_details_query("mangadex", "x", services(), true, app); }));
  records::Chapter chapter;
  chapter.id = records::ChapterId{"c1"};
  auto pages = observe(
      t.update([&](fw::App& app) { return pages_query("mangadex", "x", chapter, "", app); }));
  // search_query returns more than a key and options, as it also knows how to page, so the observe
  // helper can't take it. The handle is put together here from its key and inner query.
  auto search = t.update([&](fw::App& app) {
    auto query = search_query({"mangadex", "q", false}, services());
    return vorl::query::QueryObserver<SearchKey, SearchData>::observe(
        vorl::query::QueryHandle<SearchKey, SearchData>{query.key, query.query}, app);
  });
  t.run_until_parked();
  const auto shown = series->peek_data(t.app());
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->offline_reason, std::string(kNoNetwork)) << "the saved copy, with why";
  EXPECT_EQ(pages->entry(t.app())->fetch_state().failure_count, 1u)
      << "the first attempt ran; its retry waits for the network";
  // Longer than the wait before the retry. Once that wait is over the retry is due, finds the
  // client offline and pauses.
  t.advance_clock(std::chrono::seconds(5));
  // The first value is the failure count: it stays at 1 because a paused retry has not run and so
  // can't have failed.
  EXPECT_EQ(pages->entry(t.app())->fetch_state(),
            (vorl::query::FetchState{1, vorl::query::FetchStatus::Paused, 0}));
  // The search never got a first attempt. It pauses at once, where the pages ran one attempt
  // before pausing.
  EXPECT_EQ(search->entry(t.app())->fetch_state().status, vorl::query::FetchStatus::Paused);
}

TEST_F(QueriesTest, OnlyALocalSeriesHasNoInitialData) {
  for (const auto* source : {"local", "cubari-proxy:nhentai"}) {
    // A manifest is saved for both sources, so a missing copy can't be the reason for the
    // difference below.
    ASSERT_TRUE(storage::save_series_manifest(
        *db, storage::testing::manifest(source, "x", {{"c1", "1"}}), 100));
    auto query = t.update(
        [&](fw::App& app) { return series_details_query(source, "x", services(), false, app); });
    // This asks only whether the option is set, without calling it. For "local" the right side is
    // false, for the other source true; the std::string makes the comparison one of texts, not of
    // pointers.
    EXPECT_EQ(static_cast<bool>(query.options->initial_data), source != std::string("local"))
        << source;
  }
}

// The rhythms are read against the app's clock: a library whose weekly chapters came out in 2020
// is on time on a virtual 2020 day, and stalled two months later, whatever the machine's date.
TEST_F(QueriesTest, RhythmsAreReadAgainstTheAppsClock) {
  constexpr std::int64_t kDay = records::kSecondsPerDay;
  constexpr std::int64_t kAt = 1'600'000'000;  // 13 September 2020
  auto manifest =
      storage::testing::manifest("mangadex", "x", {{"c1", "1"}, {"c2", "2"}, {"c3", "3"}});
  for (std::size_t i = 0; i < manifest.chapters.size(); ++i) {
    // The three chapters land 20, 13 and 6 days before kAt: a gap of 7 days each time, with the
    // newest less than one gap old.
    manifest.chapters[i].published_at_unix = kAt - (20 - 7 * static_cast<std::int64_t>(i)) * kDay;
  }
  // The library entry and the manifest name the same source and id, so both describe one series
  // and the rhythms below have exactly one row.
  records::LibraryEntry entry;
  entry.manga = storage::testing::manga("mangadex", "x", "X");
  entry.status = records::LibraryStatus::Reading;
  entry.added_at_unix = 1;
  ASSERT_TRUE(storage::add_to_library(*db, entry));
  ASSERT_TRUE(storage::save_series_manifest(*db, manifest, kAt));
  const auto at = [](std::int64_t unix) { return fw::WallTime(std::chrono::seconds(unix)); };

  // Set before the query is observed, since the first read already compares the chapters with this
  // clock.
  t.set_wall_clock(at(kAt));
  auto rhythms = observe(t.update([](fw::App& app) { return rhythms_query(app); }));
  t.run_until_parked();
  auto read = rhythms->data(t.app());
  ASSERT_TRUE(read);
  ASSERT_EQ(read->series.size(), 1u);
  EXPECT_FALSE(read->series[0].rhythm.stalled);
  EXPECT_TRUE(read->stalled.empty());

  // The newest chapter is now 6 + 61 = 67 days old, against a usual gap of 7.
  t.set_wall_clock(at(kAt + 61 * kDay));
  // The cached answer was worked out under the old time. The invalidation makes the observed query
  // read again, and the run after it lets that read finish.
  t.update([](fw::App& app) { invalidate_db_queries(app); });
  t.run_until_parked();
  read = rhythms->data(t.app());
  ASSERT_TRUE(read);
  ASSERT_EQ(read->series.size(), 1u);
  EXPECT_TRUE(read->series[0].rhythm.stalled);
  // A stalled series is listed in both places: it keeps its row in series and also appears in
  // stalled.
  EXPECT_EQ(read->stalled.size(), 1u);
}

// The reader's pages query over a local series folder of one archive chapter, with a data
// folder of its own for the extraction cache.
class LocalPagesQueryTest : public ::testing::Test {
 protected:
  // Writes two archives, "Ch 1.cbz" with two pages and "Ch 2.cbz" with one. Only the first is
  // opened; the second keeps the folder from being empty when a test removes the first, so the
  // error is about the chapter and not about the series.
  LocalPagesQueryTest() {
    t.update([&](fw::App& app) {
      start::install_services(
          app, db, data.path(),
          [](const std::filesystem::path&, std::shared_ptr<storage::LibraryDatabase>)
              -> std::expected<start::SharedNetworkStack, std::string> {
            return std::unexpected(std::string(kNoNetwork));
          });
    });
    archives::testing::write_cbz(archive(), 2);
    archives::testing::write_cbz(series() / "Ch 2.cbz", 1);
    // An EXPECT, because the ASSERT macros return from the function and can't be used in a
    // constructor.
    EXPECT_TRUE(storage::save_local_series(*db, id, series(), 10));
    // The id of a local chapter is its file name within the series folder, so it must match
    // archive() below.
    chapter.id = records::ChapterId{"Ch 1.cbz"};
  }
  std::filesystem::path series() const { return data / "Comics" / "Series"; }
  std::filesystem::path archive() const { return series() / "Ch 1.cbz"; }

  // Opens the chapter as the reader does, waits for the answer (retry included) and closes it.
  vorl::query::QueryState<records::ChapterPages, std::string> open_and_close() {
    auto pages = t.update([&](fw::App& app) {
      return QueryObserver<PagesKey, records::ChapterPages>::observe(
          pages_query("local", id, chapter, "Files", app), app);
    });
    // The first run ends the first attempt. If that failed, the clock then passes the wait and the
    // second run ends the retry, so the state read next is final for both outcomes.
    t.run_until_parked();
    t.advance_clock(std::chrono::seconds(5));
    t.run_until_parked();
    // Copied out while the observer still holds the entry, because the observer is given up in the
    // next step.
    auto state = pages->entry(t.app())->state().get_untracked(t.app());
    // Without this the next call would join a chapter that is still open, and the test is about
    // one that was closed and opened again.
    t.update([&](fw::App&) { pages.reset(); });
    t.run_until_parked();
    return state;
  }

  // Declared first because series() reads it, and the initializer of id below calls series().
  vorl::testing::ScratchFolder data;
  std::shared_ptr<storage::LibraryDatabase> db =
      std::make_shared<storage::LibraryDatabase>(storage::testing::memory_database());
  // Derived from the folder's path, so the id and the folder passed to save_local_series belong
  // together.
  const std::string id = archives::local_series_id({storage::LocalSource::Series{series()}});
  records::Chapter chapter;
  fw::TestApp t;
};

TEST_F(LocalPagesQueryTest, AChapterOpenedAgainReadsItsArchiveAgain) {
  const auto first = open_and_close();
  ASSERT_TRUE(first.data) << (first.error ? *first.error : "");
  ASSERT_EQ(first.data->pages.size(), 2u);

  // One change to the archive and what opening the chapter should then give. An empty error_start
  // marks a case that succeeds, and only then is pages compared.
  struct Case {
    std::string what;
    std::function<void()> change;
    std::size_t pages;        // with no error
    std::string error_start;  // else
  };
  // The cases run in this order on the same file and build on each other: two pages become three,
  // then the file is unreadable, then gone. Each would fail if the answer of the step before were
  // shown again.
  const Case cases[] = {
      {"another archive", [&] { archives::testing::write_cbz(archive(), 3); }, 3, ""},
      {"garbage", [&] { archives::testing::write_file(archive(), "not an archive any more"); }, 0,
       "the archive can't be read: "},
      {"removed", [&] { std::filesystem::remove(archive()); }, 0, "no such chapter in this series"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    const auto again = open_and_close();
    if (c.error_start.empty()) {
      ASSERT_TRUE(again.data) << (again.error ? *again.error : "");
      ASSERT_EQ(again.data->pages.size(), c.pages);
      for (const records::ReaderPage& page : again.data->pages) {
        // std::get throws if the image is not a local file, so this also checks that each page of
        // a local chapter points to the disk.
        const auto& file = std::get<records::PageImage::Local>(page.image.value).path;
        EXPECT_TRUE(std::filesystem::exists(file)) << file;
      }
    } else {
      EXPECT_EQ(again.status, vorl::query::QueryStatus::Error);
      EXPECT_FALSE(again.data) << "no pages of an earlier version";
      ASSERT_TRUE(again.error);
      // Only the start is compared, since the rest of the message can carry details of the
      // failure.
      EXPECT_TRUE(again.error->starts_with(c.error_start)) << *again.error;
    }
  }
}

// A series read that fails is tried once more after the cache's back-off; a second failure is
// final. (Failures first: a read that succeeds leaves a saved copy to fall back on.)
TEST_F(LocalPagesQueryTest, ASeriesFetchIsTriedOnceMoreAndThenHoldsItsError) {
  const auto other = data / "Comics" / "Other";
  archives::testing::write_cbz(other / "Ch 1.cbz", 1);
  const std::string other_id = archives::local_series_id({storage::LocalSource::Series{other}});
  ASSERT_TRUE(storage::save_local_series(*db, other_id, other, 10));
  // back_for_the_retry decides whether the folder is in place again when the second attempt runs,
  // and so which of the two endings is checked.
  struct Case {
    std::string id;
    std::filesystem::path folder;
    bool back_for_the_retry;
  };
  for (const Case& c : {Case{id, series(), false}, Case{other_id, other, true}}) {
    SCOPED_TRACE(c.folder.string());
    // Inside the same data folder, so the rename stays on one file system; a rename across two
    // would fail. Both cases use this one name.
    const auto moved = data / "Moved";
    std::filesystem::rename(c.folder, moved);
    auto observer = t.update([&](fw::App& app) {
      return QueryObserver<SeriesKey, records::Series>::observe(
          series_details_query("local", c.id, start::app_services(app), false, app), app);
    });
    t.run_until_parked();
    const auto entry = observer->entry(t.app());
    EXPECT_EQ(entry->fetch_state().failure_count, 1u);
    // A local series gets no initial data and nothing has been read yet, so there is nothing to
    // show beside the failure.
    EXPECT_FALSE(observer->peek_data(t.app()));
    // Moved back after the first failure and before the clock moves, so only the retry can find
    // the folder.
    if (c.back_for_the_retry) std::filesystem::rename(moved, c.folder);
    t.advance_clock(std::chrono::seconds(1));
    t.run_until_parked();
    const auto state = entry->state().get_untracked(t.app());
    if (c.back_for_the_retry) {
      ASSERT_TRUE(state.data) << (state.error ? *state.error : "");
      EXPECT_FALSE(state.error);
      EXPECT_FALSE(state.data->offline_reason);
      EXPECT_EQ(state.data->manifest.chapters.size(), 1u);
    } else {
      EXPECT_EQ(state.status, vorl::query::QueryStatus::Error);
      ASSERT_TRUE(state.error);
      // The error starts with the path of the missing folder, followed by a colon and the cause.
      EXPECT_TRUE(state.error->starts_with(c.folder.string() + ": ")) << *state.error;
      // Far beyond the one second that brought the retry. The count of 2 is the first attempt plus
      // that retry.
      t.advance_clock(std::chrono::seconds(30));
      t.run_until_parked();
      EXPECT_EQ(entry->fetch_state().failure_count, 2u) << "no third attempt";
      // Gives the name back: the next case renames its own folder to the same place and needs it
      // free.
      std::filesystem::rename(moved, c.folder);
    }
    t.update([&](fw::App&) { observer.reset(); });
    t.run_until_parked();
  }
}

TEST(SearchQuery, PagesFollowTheNextCursor) {
  const auto query = search_query({"mangadex", "q", false}, {});
  // The first page is asked for without a cursor.
  EXPECT_EQ(query.initial_page_param(query.key), std::nullopt);
  const SearchData data;
  const records::SearchPage more{{}, "page-2"};
  const records::SearchPage last{{}, std::nullopt};
  // The result is an optional inside an optional. The outer one says whether there is a next page,
  // the inner one is its cursor: here the outer is set and holds "page-2".
  EXPECT_EQ(query.next_page_param(more, std::nullopt, data),
            std::optional<std::optional<std::string>>(std::string("page-2")));
  // Now the outer optional is empty, so paging ends, even though the page before was itself
  // reached with a cursor.
  EXPECT_EQ(query.next_page_param(last, std::string("page-2"), data), std::nullopt);
  ASSERT_TRUE(query.query->retry_if);
  // The first argument is how many failures were already retried. A rate limit is not retried even
  // at 0; another error is retried at 0 and refused at 1, which makes two attempts in all.
  EXPECT_FALSE(query.query->retry_if(0, std::string(kRateLimitText)));
  EXPECT_TRUE(query.query->retry_if(0, "timed out"));
  EXPECT_FALSE(query.query->retry_if(1, "timed out"));
}

}  // namespace
}  // namespace velpra::ui::data
