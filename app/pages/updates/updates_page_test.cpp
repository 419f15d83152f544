// Opening the updates page: the unseen updates are marked seen while the page is built, the "db"
// queries invalidated when something was unseen, and the lists bound after that, a cached list
// shown while it is fetched again.
#include "app/pages/updates/updates_page.h"

#include <gtest/gtest.h>

#include "app/pages/testing/page_fixture.h"
#include "src/storage/library.h"
#include "src/testing/storage/test_database.h"
#include "ui-library/testing/scratch.h"

namespace velpra::ui::pages::updates {
namespace {

using storage::testing::exec;
using storage::testing::rows;
using Rows = std::vector<std::string>;

class UpdatesPageTest : public ::testing::Test {
 protected:
  UpdatesPageTest() {
    records::LibraryEntry entry;
    entry.manga = storage::testing::manga("md", "a", "A");
    EXPECT_TRUE(storage::add_to_library(*f.database, entry));
    exec(*f.database, "INSERT INTO read_chapters VALUES ('md', 'a', 'read', 1);");
  }

  fw::Entity<Updates> open() {
    return f.t.update([&](fw::App& app) {
      return app.new_entity<Updates>([](fw::Context<Updates>& cx) { return new_updates_page(cx); });
    });
  }

  // A cached "db" entry nobody observes: it shows whether the "db" queries were invalidated.
  auto unobserved_db_entry() {
    auto observer = f.t.update([](fw::App& app) {
      return vorl::query::QueryObserver<data::ShelvesKey, records::Shelves>::observe(
          data::shelves_query(app), app);
    });
    f.t.run_until_parked();
    auto entry = f.t.update([&](fw::App& app) { return observer->entry(app); });
    f.t.update([&](fw::App& app) { observer->set_query(std::nullopt, app); });
    return entry;
  }

  std::size_t warnings(const vorl::testing::LogCapture& log) {
    std::size_t n = 0;
    for (const auto& record : log.records()) {
      n += record.target == "velpra::ui::pages::updates" &&
           record.message.starts_with("could not mark updates seen error=");
    }
    return n;
  }

  ui::testing::PageFixture f;
};

TEST_F(UpdatesPageTest, OpeningMarksTheUnseenUpdatesSeen) {
  struct Case {
    std::string_view name;
    std::string_view seed;
    Rows seen_after;  // chapter_id|seen
    bool invalidated;
    std::size_t warnings;
  };
  const Case cases[] = {
      {"nothing unseen",
       "INSERT INTO chapter_updates VALUES ('md', 'a', 'new', '2', 5, 1);"
       // Nothing may be written: a write would fail here.
       "CREATE TRIGGER refuse BEFORE UPDATE ON chapter_updates "
       "BEGIN SELECT RAISE(ABORT, 'refused'); END;",
       {"new|1"},
       false,
       0},
      {"unseen, with rows outside the library and of read chapters",
       "INSERT INTO chapter_updates VALUES ('md', 'a', 'new', '2', 5, 0), "
       "('md', 'a', 'read', '1', 4, 0), ('md', 'other', 'x', '1', 3, 0);",
       {"new|1", "read|1", "x|1"},
       true,
       0},
      {"only rows outside the library or of read chapters",
       "INSERT INTO chapter_updates VALUES ('md', 'a', 'read', '1', 4, 0), "
       "('md', 'other', 'x', '1', 3, 0);",
       {"read|0", "x|0"},
       false,
       0},
      {"the marking fails",
       "INSERT INTO chapter_updates VALUES ('md', 'a', 'new', '2', 5, 0);"
       "CREATE TRIGGER refuse BEFORE UPDATE ON chapter_updates "
       "BEGIN SELECT RAISE(ABORT, 'refused'); END;",
       {"new|0"},
       true,
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exec(*f.database, "DROP TRIGGER IF EXISTS refuse; DELETE FROM chapter_updates;");
    exec(*f.database, c.seed);
    vorl::testing::LogCapture log;
    auto probe = unobserved_db_entry();
    auto page = open();
    // Done by the time the page exists, before any background work has run.
    EXPECT_EQ(rows(*f.database, "SELECT chapter_id, seen FROM chapter_updates ORDER BY 1"),
              c.seen_after);
    EXPECT_EQ(probe->is_invalidated(), c.invalidated);
    EXPECT_EQ(warnings(log), c.warnings);
    f.t.run_until_parked();
    const Updates& state = page.read(f.t.app());
    EXPECT_TRUE(state.updates->peek_data(f.t.app()));
    EXPECT_TRUE(state.rhythms->peek_data(f.t.app()));
  }
}

TEST_F(UpdatesPageTest, AFailingCountIsLoggedAndInvalidatesNothing) {
  exec(*f.database, "INSERT INTO chapter_updates VALUES ('md', 'a', 'new', '2', 5, 0);");
  vorl::testing::LogCapture log;
  auto probe = unobserved_db_entry();
  storage::testing::poison(*f.database);
  auto page = open();
  f.t.run_until_parked();
  EXPECT_FALSE(probe->is_invalidated());
  EXPECT_EQ(warnings(log), 1u);
  EXPECT_TRUE(page.read(f.t.app()).updates->entry(f.t.app())) << "the page still binds";
}

// The observers bind after the marking, so the list they fetch is the marked one; a list cached
// from an earlier visit is stale by then and shows until its fetch replaces it.
TEST_F(UpdatesPageTest, TheObserversBindAfterTheMarkingAndACachedListIsFetchedAgain) {
  exec(*f.database, "INSERT INTO chapter_updates VALUES ('md', 'a', 'old', '1', 5, 0);");
  const auto first = open();
  EXPECT_TRUE(first.read(f.t.app()).updates->entry(f.t.app())) << "bound at once";
  f.t.run_until_parked();
  {
    const auto list = first.read(f.t.app()).updates_list(f.t.app());
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1u);
    EXPECT_TRUE(list->front().seen);
  }
  exec(*f.database, "INSERT INTO chapter_updates VALUES ('md', 'a', 'new', '2', 6, 0);");
  const auto again = open();
  {
    const Updates& state = again.read(f.t.app());
    const auto entry = state.updates->entry(f.t.app());
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->is_invalidated()) << "the marking invalidated the cached list";
    const auto shown = state.updates_list(f.t.app());
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->size(), 1u) << "the cached list until the fetch ends";
    EXPECT_EQ(shown->front().chapter_id.text, "old");
  }
  f.t.run_until_parked();
  const auto list = again.read(f.t.app()).updates_list(f.t.app());
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_TRUE(list->front().seen && list->back().seen);
}

}  // namespace
}  // namespace velpra::ui::pages::updates
