#include "app/pages/history/history.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/pages/library/library.h"
#include "app/pages/testing/routed_page_fixture.h"
#include "src/storage/history.h"
#include "src/storage/library.h"
#include "src/testing/storage/test_database.h"

namespace velpra::ui::pages::history {
namespace {

using PageFixture = ui::testing::RoutedPageFixture;
using storage::testing::key;
using storage::testing::manga;

class HistoryTest : public ::testing::Test {
 protected:
  HistoryTest() {
    // "b" read last.
    EXPECT_TRUE(storage::record_history_visit(*f.db, manga("md", "a", "a"),
                                              records::ChapterId{"c1"}, "Ch. 1", 100));
    EXPECT_TRUE(storage::record_history_visit(*f.db, manga("md", "b", "b"),
                                              records::ChapterId{"c1"}, "Ch. 1", 200));
  }
  template <class V>
  bool run(const WriteHandle<V>& write, V payload) {
    auto outcome = f.t.update(
        [&](fw::App& app) { return vorl::query::mutate(write, std::move(payload), app); });
    f.settle();
    return outcome.get().has_value();
  }
  std::vector<std::string> shown(const fw::Entity<History>& page) {
    std::vector<std::string> out;
    auto list = page.read(f.t.app()).history->peek_data(f.t.app());
    if (!list) return out;
    for (const auto& entry : *list) {
      out.push_back(entry.manga.id.text + (entry.pinned ? " pinned" : ""));
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  PageFixture f;
};

TEST_F(HistoryTest, PinningMarksEveryDbQueryStaleAndTellsTheSyncServices) {
  auto history = f.t.update([&](fw::App& app) { return new_history_page(f.route(), app); });
  auto library =
      f.t.update([&](fw::App& app) { return library::new_library_page(f.route(), app); });
  f.settle();
  ASSERT_EQ(shown(history), (std::vector<std::string>{"a", "b"}));
  ASSERT_TRUE(library.read(f.t.app()).library->peek_data(f.t.app())->empty());
  // Written behind the cache's back: only the pin's invalidation brings it to the library.
  records::LibraryEntry entry;
  entry.manga = manga("md", "a", "a");
  ASSERT_TRUE(storage::add_to_library(*f.db, entry));
  std::vector<std::string> told;
  f.record_sync(told);

  ASSERT_TRUE(run(history.read(f.t.app()).pin, data::HistoryPin{key("md", "a"), true}));
  EXPECT_EQ(shown(history), (std::vector<std::string>{"a pinned", "b"}));
  EXPECT_EQ(library.read(f.t.app()).library->peek_data(f.t.app())->size(), 1u);
  EXPECT_EQ(told, (std::vector<std::string>{"list-server", "cubari"}));
}

TEST_F(HistoryTest, RemoveTakesOneSeriesAndPruneEveryUnpinnedOne) {
  auto history = f.t.update([&](fw::App& app) { return new_history_page(f.route(), app); });
  const History& page = history.read(f.t.app());
  EXPECT_FALSE(page.pending);
  EXPECT_FALSE(page.flag);
  ASSERT_TRUE(run(page.pin, data::HistoryPin{key("md", "b"), true}));
  ASSERT_TRUE(run(page.remove, key("md", "a")));
  EXPECT_EQ(shown(history), (std::vector<std::string>{"b pinned"}));
  ASSERT_TRUE(storage::record_history_visit(*f.db, manga("md", "c", "c"), records::ChapterId{"c1"},
                                            "Ch. 1", 200));
  ASSERT_TRUE(run(page.prune, std::monostate{}));
  EXPECT_EQ(shown(history), (std::vector<std::string>{"b pinned"}));
}

}  // namespace
}  // namespace velpra::ui::pages::history
