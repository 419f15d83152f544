/*
 * Tests `QueryLoader` in two ways: through navigations of a router, and by calling a loader
 * directly. The fixture puts a loader on the deepest match of paths under "/q/", so `nav` starts a
 * fetch, `source.succeed` or `source.fail` ends it, and `t.run_until_parked` lets the router
 * react. The outcome is read from the router's location, outlet slots, override view and `loading`
 * signal, from the cache entry, and from the number of fetches started.
 */
#include "ui-library/router/query_loader.h"

#include <gtest/gtest.h>

#include "ui-library/query/testing/fake_source.h"
#include "ui-library/router/testing/router_fixture.h"

namespace vorl::router {
namespace {

using namespace std::chrono_literals;
using query::testing::FakeSource;
using query::testing::NetKey;
using testing::RouterTest;
using Loader = QueryLoader<NetKey, int>;

class QueryLoaderTest : public RouterTest {
 protected:
  void SetUp() override {
    // Counts its calls in `made` and turns retries off, so one failed fetch ends the load. A
    // std::string found in the context is appended to the key, which shows a test which context
    // the key was built with.
    make_query = std::make_shared<const Loader::MakeQuery>(
        [this](const std::string& a, const std::string& b, const ContextMap& context, fw::App&) {
          ++made;
          auto options = query::testing::options_from<NetKey>(source);
          options->retry = 0;
          auto suffix = context_get<std::string>(context);
          return Loader::Handle{NetKey{a + "/" + b + (suffix ? *suffix : "")}, options};
        });
    routes->customize = [this](const std::string& path, std::vector<RouteMatch>& chain) {
      if (path.starts_with("/q/")) {
        // "/q/one" gives the parts "q" and "one", hence the key "q/one"; a chain of one match
        // leaves the second part empty.
        chain.back().loader =
            std::make_shared<Loader>("q", chain.size() > 1 ? path.substr(3) : "", make_query);
      }
    };
  }
  // Empty both when no override view is shown and when the one shown is a pending view, which
  // carries no error.
  std::string shown_error(RouterState& r) {
    if (!r.shown_override() || !r.shown_override()->error) return "";
    return *route_error_message(*r.shown_override()->error);
  }

  FakeSource source;
  int made = 0;
  std::shared_ptr<const Loader::MakeQuery> make_query;
};

TEST_F(QueryLoaderTest, LoadsThroughTheCacheAndSkipsCachedData) {
  auto r = make();
  nav(*r, "/q/one");
  EXPECT_EQ(source.started(), 1);
  // The location moves when the navigation commits, so the old path stands while the fetch runs.
  EXPECT_EQ(at(*r), "/");
  source.succeed(7);
  t.run_until_parked();
  EXPECT_EQ(at(*r), "/q/one");
  // Depth 1 is the level of the deepest match, the one the fixture gave a loader.
  auto slot = r->outlet_slots()->slots[1].get_untracked(t.app());
  ASSERT_TRUE(slot && slot->data);
  auto* handle = dynamic_cast<QueryDataHandle<NetKey, int, std::string>*>(slot->data.get());
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(*handle->observer->peek_data(t.app()), 7);

  nav(*r, "/q/two");
  source.succeed(8);
  t.run_until_parked();
  // Cached: shown at once; the page's observer may refresh it behind the page.
  nav(*r, "/q/one");
  EXPECT_EQ(at(*r), "/q/one");
  EXPECT_FALSE(r->loading.get_untracked(t.app()));
}

TEST_F(QueryLoaderTest, AnObserverThePageLetGoIsNotKeptAliveByItsFollowingWatch) {
  auto r = make();
  nav(*r, "/q/one");
  source.succeed(7);
  t.run_until_parked();
  auto slot = r->outlet_slots()->slots[1].get_untracked(t.app());
  ASSERT_TRUE(slot && slot->data);
  auto* handle = dynamic_cast<QueryDataHandle<NetKey, int, std::string>*>(slot->data.get());
  ASSERT_NE(handle, nullptr);
  std::weak_ptr<query::QueryObserver<NetKey, int, std::string>> observer = handle->observer;
  handle->observer.reset();
  // Expires only if nothing else, such as the handle's own watch of its key, holds the observer
  // strongly.
  EXPECT_TRUE(observer.expired());
  const int started = source.started();
  // Points the handle at another key, "q/two", after its observer is gone; a watch that still
  // fetched would raise the started count.
  t.update(
      [&](fw::App& app) { handle->handle.set_always((*make_query)("q", "two", {}, app), app); });
  t.run_until_parked();
  EXPECT_EQ(source.started(), started) << "a handle nobody observes fetches nothing";
}

TEST_F(QueryLoaderTest, AnEntryALoadSeedsIsCollectedWhenNobodyObservesIt) {
  auto seeded = std::make_shared<const Loader::MakeQuery>(
      [this](const std::string& a, const std::string& b, const ContextMap&, fw::App&) {
        auto options = query::testing::options_from<NetKey>(source);
        options->initial_data = [](fw::App&) { return std::optional<int>(5); };
        return Loader::Handle{NetKey{a + "/" + b}, options};
      });
  Loader loader("q", "seeded", seeded);
  auto load = t.update([&](fw::App& app) { return loader.load(app); });
  EXPECT_TRUE(load.is_finished()) << "seeded data needs no fetch";
  auto client = t.update([](fw::App& app) { return query::query_client(app); });
  const auto entry = [&] {
    return query::find_entry<NetKey, int, std::string>(*client, NetKey{"q/seeded"});
  };
  EXPECT_TRUE(entry());
  // One second past the 300 s after which an unobserved entry is due, the span the next test reads
  // from the entry's deadline.
  t.advance_clock(301s);
  t.run_until_parked();
  EXPECT_FALSE(entry());
  EXPECT_EQ(source.started(), 0);
}

TEST_F(QueryLoaderTest, AnEntryALoadFetchesStartsItsGcClockWhenTheFetchEnds) {
  Loader loader("q", "plain", make_query);
  auto load = t.update([&](fw::App& app) { return loader.load(app); });
  auto client = t.update([](fw::App& app) { return query::query_client(app); });
  const auto entry = query::find_entry<NetKey, int, std::string>(*client, NetKey{"q/plain"});
  ASSERT_TRUE(entry);
  EXPECT_EQ(source.started(), 1);
  EXPECT_FALSE(entry->entry_unobserved_since()) << "no clock runs while the load's fetch does";
  // Time passes during the fetch so that a clock started with the load would give a different
  // deadline from one started at its end.
  t.advance_clock(10s);
  source.succeed(7);
  t.run_until_parked();
  EXPECT_EQ(entry->entry_unobserved_since(), t.now());
  EXPECT_EQ(entry->entry_gc_deadline(), t.now() + 300s);
}

TEST_F(QueryLoaderTest, FailedAndCancelledFetchesShowTheirTexts) {
  auto r = make();
  nav(*r, "/q/bad");
  source.fail("offline");
  t.run_until_parked();
  EXPECT_EQ(shown_error(*r), "offline");

  nav(*r, "/q/slow");
  t.update([&](fw::App& app) {
    // Cancels the cache entry, not the navigation, so the navigation is still current and shows
    // the failure of its load.
    query::find_entry<NetKey, int>(*query::query_client(app), NetKey{"q/slow"})->cancel_entry(app);
  });
  t.run_until_parked();
  EXPECT_EQ(shown_error(*r), "The load was cancelled");
}

TEST_F(QueryLoaderTest, SameKeysAreTheSameDataAndOptionsAreMadeOnce) {
  Loader a("x", "y", make_query);
  Loader b("x", "y", make_query);
  Loader c("x", "z", make_query);
  // A loader of another class, so the comparison has to be false whatever its arguments are.
  testing::TimedLoader other("x", 0ms);
  EXPECT_TRUE(a.same_data(b));
  EXPECT_FALSE(a.same_data(c));
  EXPECT_FALSE(a.same_data(other));
  a.set_context(std::make_shared<const ContextMap>(
      ContextMap{{typeid(std::string), std::make_shared<const std::string>("!")}}));
  // The first call builds the options with the context set above, giving "x/y" plus "!". Taking
  // the context away afterwards does not rebuild them, and since `made` ends at 1, the `same_data`
  // calls built none either.
  EXPECT_EQ(t.update([&](fw::App& app) { return a.query_options(app).key.name; }), "x/y!");
  a.set_context(nullptr);
  EXPECT_EQ(t.update([&](fw::App& app) { return a.query_options(app).key.name; }), "x/y!");
  EXPECT_EQ(made, 1);
}

TEST_F(QueryLoaderTest, PreloadFetchesOnceWhileFresh) {
  auto r = make();
  t.update([&](fw::App& app) { r->preload_location(parse_path_location("/q/pre"), app); });
  t.run_until_parked();
  EXPECT_EQ(source.started(), 1);
  source.succeed(1);
  t.run_until_parked();
  // Still within the time the first preload keeps its data fresh, so the second one starts no
  // fetch.
  advance(10s);
  t.update([&](fw::App& app) { r->preload_location(parse_path_location("/q/pre"), app); });
  t.run_until_parked();
  EXPECT_EQ(source.started(), 1);
  // Cached now: the navigation waits for nothing.
  nav(*r, "/q/pre");
  EXPECT_EQ(at(*r), "/q/pre");
  EXPECT_FALSE(r->loading.get_untracked(t.app()));
}

}  // namespace
}  // namespace vorl::router
