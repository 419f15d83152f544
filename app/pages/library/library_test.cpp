/*
 * Drives one library page entity through its own write handles and checks what its queries,
 * signals and database rows hold afterwards. The fixture builds a fresh page for each test, and
 * run starts a write and settles the app before it looks at the outcome, so the assertions that
 * follow see refetched data. The last test calls the sorting and counting functions directly and
 * compares pointers as well as contents, to tell a reused result from an equal one that was built
 * again.
 */
#include "app/pages/library/library.h"

#include <gtest/gtest.h>

#include "app/pages/testing/routed_page_fixture.h"
#include "src/testing/storage/test_database.h"

namespace velpra::ui::pages::library {
namespace {

using PageFixture = ui::testing::RoutedPageFixture;
using storage::testing::key;

class LibraryTest : public ::testing::Test {
 protected:
  // V is deduced from both arguments, so a payload must have exactly the handle's type; that is
  // why the calls spell out types such as data::LibraryEntryChange. A failed write is reported but
  // doesn't end the test.
  template <class V>
  void run(const WriteHandle<V>& write, V payload) {
    auto outcome = f.t.update(
        [&](fw::App& app) { return vorl::query::mutate(write, std::move(payload), app); });
    f.settle();
    EXPECT_TRUE(outcome.get().has_value());
  }
  // Ids come in the query's order, not the page's sort order. A query without an answer and an
  // empty library both give an empty vector.
  std::vector<std::string> shown() {
    std::vector<std::string> out;
    auto list = page().library->peek_data(f.t.app());
    if (list) {
      for (const auto& entry : *list) out.push_back(entry.manga.id.text);
    }
    return out;
  }
  const Library& page() { return library.read(f.t.app()); }
  static records::LibraryEntry entry(std::string_view id) {
    records::LibraryEntry out;
    out.manga = storage::testing::manga("md", id, id);
    return out;
  }

  // Must stay above library, whose initializer uses it; the page entity is then also destroyed
  // before the fixture.
  PageFixture f;
  fw::Entity<Library> library =
      f.t.update([&](fw::App& app) { return new_library_page(f.route(), app); });
};

TEST_F(LibraryTest, OpensOnTheFirstTabWithNothingSelected) {
  f.settle();
  const Library& state = page();
  const auto& input = state.filter_input.read(f.t.app());
  EXPECT_EQ(*input.placeholder, "Filter by title…");
  EXPECT_TRUE(input.text->empty());
  auto& app = f.t.app();
  EXPECT_EQ(state.tab.get_untracked(app), 0u);
  EXPECT_TRUE(state.filter.get_untracked(app).empty());
  EXPECT_FALSE(state.select_mode.get_untracked(app));
  EXPECT_TRUE(state.selection.get_untracked(app).empty());
  EXPECT_EQ(state.router.lock(), f.router);
  // Every list the page reads has answered.
  EXPECT_TRUE(state.library->peek_data(app));
  EXPECT_TRUE(state.shelves->peek_data(app));
  EXPECT_TRUE(state.rhythms->peek_data(app));
  EXPECT_TRUE(state.duplicates->peek_data(app));
}

TEST_F(LibraryTest, EachWriteReachesItsRowsAndThePageSeesIt) {
  run(page().entry_writes.save, data::LibraryEntryChange{entry("a")});
  run(page().entry_writes.save, data::LibraryEntryChange{entry("b")});
  EXPECT_EQ(shown().size(), 2u);

  run(page().shelf_writes, data::ShelfChange{data::ShelfChange::Create{"Later", {key("md", "a")}}});
  const auto shelves = page().shelves->peek_data(f.t.app());
  // ASSERT, because the next lines index the first shelf.
  ASSERT_EQ(shelves->shelves.size(), 1u);
  EXPECT_EQ(shelves->shelves[0].name, "Later");
  EXPECT_EQ(shelves->shelves[0].count, 1u);

  run(page().dismiss_duplicate, data::SeriesList{key("md", "a"), key("md", "b")});
  // Two dismissed series form one pair, hence a single row.
  EXPECT_EQ(storage::testing::rows(*f.db, "SELECT COUNT(*) FROM not_duplicates"),
            (std::vector<std::string>{"1"}));

  run(page().entry_writes.remove, key("md", "a"));
  EXPECT_EQ(shown(), (std::vector<std::string>{"b"}));
  run(page().bulk, data::Bulk{data::Bulk::Remove{{key("md", "b")}}});
  EXPECT_TRUE(shown().empty());
}

}  // namespace
}  // namespace velpra::ui::pages::library

namespace velpra::ui::pages::library {
namespace {

TEST_F(LibraryTest, TheShownOrderIsKeptPerSnapshotAndTheCountsFollowTheRows) {
  run(page().entry_writes.save, data::LibraryEntryChange{entry("a")});
  run(page().entry_writes.save, data::LibraryEntryChange{entry("b")});
  const auto read_page = [&](fw::Entity<Library>& page) {
    return f.t.update([&](fw::App& app) {
      // The returned pair holds on to the shown order, so an older order stays alive and its
      // address can't be reused by a newer one. The pointer comparisons below depend on that.
      return page.update(app, [&](Library& l, fw::Context<Library>&) {
        auto view = sort_library_rows(l, app);
        return std::pair(view.shown, library_counts(l, view, app));
      });
    });
  };
  const auto read = [&] { return read_page(library); };
  const auto first = read();
  ASSERT_EQ(first.first->size(), 2u);
  const auto again = read();
  EXPECT_EQ(again.first.get(), first.first.get());
  EXPECT_EQ(again.second, first.second);
  EXPECT_EQ(first.second[0], 2u);  // All
  // A new snapshot is ordered and counted anew.
  run(page().entry_writes.save, data::LibraryEntryChange{entry("c")});
  const auto refetched = read();
  EXPECT_NE(refetched.first.get(), first.first.get());
  EXPECT_EQ(refetched.first->size(), 3u);
  EXPECT_EQ(refetched.second[0], 3u);
  // The memo is the page's own: a later visit orders the same snapshot anew, alike.
  auto revisit = f.t.update([&](fw::App& app) { return new_library_page(f.route(), app); });
  f.settle();
  const auto revisited = read_page(revisit);
  EXPECT_NE(revisited.first.get(), refetched.first.get());
  EXPECT_EQ(*revisited.first, *refetched.first);
  // Typing changes the order but not the counts.
  f.t.update([&](fw::App& app) { page().filter.set("A", app); });
  // Of the entries a, b and c, the filter "A" leaves one, so matching ignores case, while the
  // count for All stays 3.
  const auto filtered = read();
  EXPECT_EQ(filtered.first->size(), 1u);
  EXPECT_EQ(filtered.second, refetched.second);
}

}  // namespace
}  // namespace velpra::ui::pages::library
