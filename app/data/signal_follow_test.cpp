// A page's observer re-pointed at the handle its signal's value builds, and an entity's step run
// with each new value, until the observer or the entity is gone.
#include "app/data/signal_follow.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/data/observed_queries.h"
#include "app/data/queries.h"
#include "app/data/query_keys.h"
#include "app/pages/testing/page_fixture.h"
#include "src/storage/manifests.h"
#include "framework/app/test_app.h"
#include "ui-library/testing/scratch.h"

namespace velpra::ui::data {
namespace {

using SearchResults = vorl::query::QueryObserver<SearchKey, int>;

// A coroutine, so the value is copied into its frame and can be awaited after the caller's
// expression has ended.
fw::Task<std::expected<int, std::string>> answer_later(int value) { co_return value; }

// A search handle whose fetch answers the query's length.
vorl::query::QueryHandle<SearchKey, int> search_handle(std::string query, int& fetches) {
  // The fetcher keeps a reference to `fetches`, so the counter has to outlive the fetches made
  // through this handle. Counting inside the fetcher lets a test tell a real fetch from a mere
  // change of binding.
  auto options = std::make_shared<vorl::query::QueryOptions<SearchKey, int, std::string>>();
  options->fetch_background = [&fetches](std::shared_ptr<const SearchKey> key,
                                         vorl::query::FetcherContext) {
    ++fetches;
    return answer_later(static_cast<int>(key->query.size()));
  };
  return {SearchKey{"mangadex", std::move(query), false}, options};
}

// Walks one observer through a query, none, another query and its own release. The signal holds an
// optional text, and the build step turns an absent text into an absent handle.
TEST(FollowSignalWithQuery, RepointsTheObserverAndOutlivesIt) {
  fw::TestApp t;
  int fetches = 0;
  vorl::use::Signal<std::optional<std::string>> request(std::string("one"), t.app());
  auto observer = t.update([](fw::App& app) { return SearchResults::create(app); });
  auto watch = t.update([&](fw::App& app) {
    // The first binding happens inside this call, before the watch is made, so "one" is bound
    // without any change of the signal. The disposer is kept in `watch` because the watch ends
    // with it.
    return follow_signal_with_query(
        observer, request,
        [&fetches](const std::optional<std::string>& text, fw::App&)
            -> std::optional<vorl::query::QueryHandle<SearchKey, int>> {
          if (!text) return std::nullopt;
          return search_handle(*text, fetches);
        },
        app);
  });
  t.run_until_parked();
  // Asks the observer for its entry each time rather than keeping one, so it reports the present
  // binding: the entry's query, or none when no entry is bound.
  const auto bound_query = [&]() -> std::optional<std::string> {
    auto entry = t.update([&](fw::App& app) { return observer->entry(app); });
    if (!entry) return std::nullopt;
    return entry->key().query;
  };
  EXPECT_EQ(bound_query(), "one");
  // The fetch answers the query's length: "one" has 3 letters, and "three" gives 5 further down.
  EXPECT_EQ(*observer->peek_data(t.app()), 3);

  t.update([&](fw::App& app) { request.set(std::nullopt, app); });
  t.run_until_parked();
  EXPECT_EQ(bound_query(), std::nullopt) << "no request, no query";

  t.update([&](fw::App& app) { request.set(std::string("three"), app); });
  t.run_until_parked();
  EXPECT_EQ(bound_query(), "three");
  EXPECT_EQ(*observer->peek_data(t.app()), 5);
  // One fetch for "one" and one for "three"; the step to no query in between added none.
  EXPECT_EQ(fetches, 2);

  // The observer goes; the watch stays and does nothing.
  observer.reset();
  // With the observer gone the weak pointer no longer locks, so `build` isn't called and no handle
  // for "four" is made: the count stays at 2. The callback still returns true, which is what keeps
  // the watch live.
  t.update([&](fw::App& app) { request.set(std::string("four"), app); });
  t.run_until_parked();
  EXPECT_TRUE(watch.is_live());
  EXPECT_EQ(fetches, 2);
}

struct Follower {
  std::vector<int> seen;
};

TEST(ForwardSignalToEntity, RunsTheStepUntilTheEntityIsReleased) {
  fw::TestApp t;
  vorl::testing::LogCapture log;
  vorl::use::Signal<int> value(0, t.app());
  // Held in an optional so that the test can give up its handle with `reset()` halfway through.
  std::optional<fw::Entity<Follower>> follower =
      t.update([](fw::App& app) { return app.new_entity<Follower>(Follower{}); });
  int steps = 0;
  auto watch = t.update([&](fw::App& app) {
    return forward_signal_to_entity(
        follower->downgrade(), value,
        [&steps](Follower& f, const int& v, fw::Context<Follower>&) {
          ++steps;
          f.seen.push_back(v);
        },
        app);
  });
  t.update([&](fw::App& app) { value.set(1, app); });
  t.update([&](fw::App& app) { value.set(2, app); });
  t.run_until_parked();
  // The starting value 0 is absent: unlike the observer's watch, this one doesn't run its step for
  // the value the signal already has.
  EXPECT_EQ(follower->read(t.app()).seen, (std::vector<int>{1, 2}));

  follower.reset();
  t.run_until_parked();
  // The update of a released entity yields no value, so the callback returns false and the watch
  // ends without running the step for 3.
  t.update([&](fw::App& app) { value.set(3, app); });
  t.run_until_parked();
  EXPECT_FALSE(watch.is_live()) << "the first change after the release ends the watch";
  t.update([&](fw::App& app) { value.set(4, app); });
  t.run_until_parked();
  // The steps for 1 and 2 are the whole count; neither 3 nor 4 reached the entity.
  EXPECT_EQ(steps, 2);
  EXPECT_TRUE(log.records().empty()) << "quietly";
}

TEST(FollowSignalWithQuery, ASeriesObserverMovesBetweenSeriesEntries) {
  vorl::testing::ScratchFolder folder;
  fw::TestApp t;
  auto db = std::make_shared<storage::LibraryDatabase>(storage::testing::memory_database());
  ui::testing::install_services_without_network(t, db, folder.path());
  // Both series get a saved manifest with one chapter, since these services have no network to
  // read them from.
  for (const auto* id : {"a", "b"}) {
    ASSERT_TRUE(storage::save_series_manifest(
        *db, storage::testing::manifest("mangadex", id, {{"c1", "1"}}), 100));
  }
  vorl::use::Signal<std::optional<std::string>> shown(std::string("a"), t.app());
  auto observer = t.update([](fw::App& app) { return new_series_observer(app); });
  auto watch = t.update([&](fw::App& app) {
    return follow_signal_with_query(
        observer, shown,
        [](const std::optional<std::string>& id,
           fw::App& a) -> std::optional<Query<SeriesKey, records::Series>> {
          if (!id) return std::nullopt;
          return series_details_query("mangadex", *id, start::app_services(a), true, a);
        },
        app);
  });
  t.run_until_parked();
  auto first = t.update([&](fw::App& app) { return observer->entry(app); });
  ASSERT_TRUE(first);
  EXPECT_EQ(first->observers(), 1u);

  // The same series again: the same entry, no second observer, no fetch.
  const auto fetching = [](const auto& entry) {
    // Anything but Idle counts as fetching, so a fetch that has merely been started is noticed
    // too.
    return entry->fetch_state().status != vorl::query::FetchStatus::Idle;
  };
  // The value is equal to the one already there, so `set_always` is used to have the watch run
  // again. The checks follow without running the queue, so a fetch started by the rebinding would
  // still show.
  t.update([&](fw::App& app) { shown.set_always(std::string("a"), app); });
  EXPECT_EQ(t.update([&](fw::App& app) { return observer->entry(app); }), first);
  EXPECT_EQ(first->observers(), 1u);
  EXPECT_FALSE(fetching(first));

  // Another series: the new entry is bound and the old one left to its collection.
  t.update([&](fw::App& app) { shown.set(std::string("b"), app); });
  auto second = t.update([&](fw::App& app) { return observer->entry(app); });
  ASSERT_TRUE(second);
  EXPECT_EQ(second->key().manga, "b");
  // The single observer has moved on, so the old entry is left with none and has a deadline for
  // its collection.
  EXPECT_EQ(first->observers(), 0u);
  EXPECT_TRUE(first->entry_gc_deadline());

  // A "db" invalidation leaves the series entries alone.
  t.run_until_parked();
  t.update([](fw::App& app) { invalidate_db_queries(app); });
  EXPECT_FALSE(second->is_invalidated());
  EXPECT_FALSE(fetching(second));

  // With no series shown the observer lets go of its entry, and the count of "b" drops from one to
  // zero.
  t.update([&](fw::App& app) { shown.set(std::nullopt, app); });
  EXPECT_FALSE(t.update([&](fw::App& app) { return observer->entry(app); }));
  EXPECT_EQ(second->observers(), 0u);
}

}  // namespace
}  // namespace velpra::ui::data
