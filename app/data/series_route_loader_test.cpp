// The series route's loader over the app's series query: a cached series answers at once, a
// saved copy seeds a new entry that is collected when nobody comes to observe it, and a preload
// refetches only data older than the stale time it is given.
#include <gtest/gtest.h>

#include <chrono>

#include "app/data/queries.h"
#include "app/pages/testing/page_fixture.h"
#include "src/storage/manifests.h"
#include "ui-library/query/entry.h"
#include "ui-library/router/query_loader.h"
#include "ui-library/testing/scratch.h"

namespace velpra::ui::data {
namespace {

using namespace std::chrono_literals;
using SeriesRouteLoader = vorl::router::QueryLoader<SeriesKey, records::Series, std::string>;
using SeriesEntry = vorl::query::QueryEntry<SeriesKey, records::Series, std::string>;

class SeriesRouteLoaderTest : public ::testing::Test {
 protected:
  SeriesRouteLoaderTest() {
    ui::testing::install_services_without_network(t, db, folder.path());
    // EXPECT and not ASSERT, which cannot be used in a constructor. The update time of 100 sets
    // the age of the saved copy, and the stale times in the preload test are chosen around it.
    EXPECT_TRUE(storage::save_series_manifest(
        *db, storage::testing::manifest("mangadex", "x", {{"c1", "1"}}), 100));
  }

  // Every call builds a new loader with its own query maker, so whatever two calls have in common
  // lies in the app's query client or in the two texts.
  std::shared_ptr<SeriesRouteLoader> loader(std::string source, std::string manga) {
    auto make = std::make_shared<const SeriesRouteLoader::MakeQuery>(
        [](const std::string& a, const std::string& b, const vorl::router::ContextMap&,
           fw::App& app) {
          return series_details_query(a, b, start::app_services(app), true, app);
        });
    return std::make_shared<SeriesRouteLoader>(std::move(source), std::move(manga), make);
  }
  // Looks the entry up without creating it; null means the client has none for this key.
  std::shared_ptr<SeriesEntry> entry(const SeriesKey& key) {
    return t.update([&](fw::App& app) {
      return vorl::query::find_entry<SeriesKey, records::Series, std::string>(
          *vorl::query::query_client(app), key);
    });
  }
  // Counts the entries of the whole client, so tests compare it before and after a step.
  std::uint64_t live_entries() {
    return t.update([](fw::App& app) { return vorl::query::query_client(app)->live_entries(); });
  }

  // Members are destroyed in reverse order, so the app goes before the folder whose path its
  // services were given.
  vorl::testing::ScratchFolder folder;
  fw::TestApp t;
  std::shared_ptr<storage::LibraryDatabase> db =
      std::make_shared<storage::LibraryDatabase>(storage::testing::memory_database());
};

TEST_F(SeriesRouteLoaderTest, ASavedCopySeedsANewEntryCollectedWhenNobodyObservesIt) {
  auto route = loader("mangadex", "x");
  const fw::Instant opened = t.now();
  auto loaded = t.update([&](fw::App& app) { return route->load(app); });
  ASSERT_TRUE(loaded.is_finished()) << "the saved copy answers at once";
  EXPECT_TRUE(loaded.get().has_value());
  auto seeded = entry(SeriesKey{"mangadex", "x"});
  ASSERT_TRUE(seeded);
  // Nobody has ever observed the entry, so its collection time runs from its creation: 300 s after
  // the load.
  EXPECT_EQ(seeded->entry_unobserved_since(), opened);
  EXPECT_EQ(seeded->entry_gc_deadline(), opened + 300s);

  // Loading it again finds it cached and creates nothing.
  const auto entries = live_entries();
  EXPECT_TRUE(t.update([&](fw::App& app) { return loader("mangadex", "x")->cached(app); }));
  auto again = t.update([&](fw::App& app) { return loader("mangadex", "x")->load(app); });
  EXPECT_TRUE(again.is_finished());
  EXPECT_EQ(live_entries(), entries);

  // A pointer kept here would hold the entry object alive past its collection, so the test lets go
  // of it before moving the clock.
  seeded.reset();
  t.run_until_parked();
  t.advance_clock(299s);
  // One second short of the 300 s. This lookup does not count as observing: the entry is still
  // gone at 301 s.
  EXPECT_TRUE(entry(SeriesKey{"mangadex", "x"}));
  t.advance_clock(2s);
  EXPECT_FALSE(entry(SeriesKey{"mangadex", "x"})) << "collected after its gc time";
}

TEST_F(SeriesRouteLoaderTest, APreloadRefetchesOnlyDataOlderThanItsStaleTime) {
  auto route = loader("mangadex", "x");
  t.update([&](fw::App& app) { return route->load(app); }).detach();
  auto seeded = entry(SeriesKey{"mangadex", "x"});
  ASSERT_TRUE(seeded);
  // The saved copy is dated 1,200 s ago.
  const auto fetching = [&] {
    // Any state but Idle counts, so the check does not depend on how far a fetch gets without a
    // network.
    return seeded->fetch_state().status != vorl::query::FetchStatus::Idle;
  };
  // The stale times that must not refetch come first, since a started fetch would spoil the later
  // Idle checks. The copy's age of 1,200 s is below 2,000 s but above the final 600 s.
  t.update([&](fw::App& app) { route->preload(2000s, app); });
  EXPECT_FALSE(fetching());
  t.update([&](fw::App& app) { route->preload(fw::Duration::max(), app); });
  EXPECT_FALSE(fetching()) << "a stale time past the clock's end is never reached";
  t.update([&](fw::App& app) { route->preload(600s, app); });
  EXPECT_TRUE(fetching());
}

TEST_F(SeriesRouteLoaderTest, ALoaderOfAnotherTypeWithTheSameTextsIsNotTheSameData) {
  using StateLoader = vorl::router::QueryLoader<SeriesStateKey, int, std::string>;
  // The query maker is left default-constructed, as the comparison has to be settled by key type
  // and texts without building a query.
  StateLoader other("mangadex", "x", std::make_shared<const StateLoader::MakeQuery>());
  EXPECT_FALSE(loader("mangadex", "x")->same_data(other));
  // Two separate loaders with separate query makers: equal types and texts are enough, and a
  // different manga id in the next check is not.
  EXPECT_TRUE(loader("mangadex", "x")->same_data(*loader("mangadex", "x")));
  EXPECT_FALSE(loader("mangadex", "x")->same_data(*loader("mangadex", "y")));
}

}  // namespace
}  // namespace velpra::ui::data
