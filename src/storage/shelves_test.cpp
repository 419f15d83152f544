/*
 * Exercises the shelf operations on in-memory databases and compares the raw table rows as well as
 * the returned values. The tests go from naming and ordering through memberships and counts to
 * injected failures and whole-list replacement. Expected rows are written as column values joined
 * by a bar, and the ids in them follow from the order of creation within each test.
 */
#include "src/storage/shelves.h"

#include <gtest/gtest.h>

#include "src/testing/storage/test_database.h"

namespace velpra::storage {
namespace {

using testing::exec;
using testing::key;
using testing::rows;
using Rows = std::vector<std::string>;

// Sorted by id, not by shelf order, so that a changed position shows up as a value and does not
// move the row.
constexpr std::string_view kShelfRows = "SELECT id, name, position FROM shelves ORDER BY id";
// The source id is not part of the sort, which is enough while the memberships here share one
// source.
constexpr std::string_view kMemberRows =
    "SELECT shelf_id, source_id, manga_id FROM shelf_series ORDER BY shelf_id, manga_id";

// Reports a failed creation with its error text and returns -1, so the test goes on without
// reading a missing value.
std::int64_t create(LibraryDatabase& db, std::string_view name) {
  const auto id = create_shelf(db, name);
  EXPECT_TRUE(id) << display(id.error());
  return id.value_or(-1);
}

TEST(Shelves, CreatingTrimsReusesNamesAndGoesLast) {
  auto db = testing::memory_database();
  // The trailing character is the ideographic space U+3000, so trimming has to reach beyond ASCII.
  // The next call finds the same shelf, while the lower-case name makes a second one.
  EXPECT_EQ(create(db, " \t Manga\u3000"), 1);
  EXPECT_EQ(create(db, "Manga"), 1);
  EXPECT_EQ(create(db, "manga"), 2);
  EXPECT_EQ(create(db, "Later"), 3);
  EXPECT_EQ(rows(db, kShelfRows), (Rows{"1|Manga|1", "2|manga|2", "3|Later|3"}));
  // The highest position is free again once its shelf goes.
  ASSERT_TRUE(delete_shelf(db, 3));
  EXPECT_EQ(create(db, "Again"), 3);
  EXPECT_EQ(rows(db, "SELECT name, position FROM shelves WHERE name = 'Again'"), Rows{"Again|3"});
}

TEST(Shelves, RenamingToAnotherShelfsNameFailsAndChangesNothing) {
  auto db = testing::memory_database();
  create(db, "A");
  create(db, "B");
  // Only after trimming does " A " equal the first shelf's name and break the unique constraint.
  const auto failed = rename_shelf(db, 2, " A ");
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().is<StorageError::Sql>());
  EXPECT_EQ(display(failed.error()),
            "database operation failed: UNIQUE constraint failed: shelves.name");
  EXPECT_EQ(rows(db, kShelfRows), (Rows{"1|A|1", "2|B|2"}));
  ASSERT_TRUE(rename_shelf(db, 2, "  C "));
  // No shelf has id 99: the call succeeds and the rows below stay as they were.
  ASSERT_TRUE(rename_shelf(db, 99, "D"));
  EXPECT_EQ(rows(db, kShelfRows), (Rows{"1|A|1", "2|C|2"}));
}

TEST(Shelves, MembershipsCountsAndDeletion) {
  auto db = testing::memory_database();
  const std::int64_t read = create(db, "Read");
  const std::int64_t gone = create(db, "Gone");
  create(db, "Empty");
  exec(db,
       "INSERT INTO library (source_id, manga_id, title, manga_json, status, added_at) VALUES"
       " ('s', 'b', 'B', '{}', 'reading', 1), ('s', 'a', 'A', '{}', 'reading', 1);");
  // "left" has no library row, yet it can be put on a shelf.
  const std::vector<records::SeriesRef> series = {key("s", "b"), key("s", "a"), key("s", "left")};
  ASSERT_TRUE(set_series_shelves(db, read, series, true));
  // Repeating the assignment must add no second rows. The removal further down includes "x", which
  // was never on the shelf, and the empty list after it must change nothing.
  ASSERT_TRUE(set_series_shelves(db, read, series, true));
  ASSERT_TRUE(set_series_shelves(db, gone, std::vector{key("s", "left")}, true));
  ASSERT_TRUE(set_series_shelves(db, read, std::vector{key("s", "left"), key("s", "x")}, false));
  ASSERT_TRUE(set_series_shelves(db, read, {}, true));
  EXPECT_EQ(rows(db, kMemberRows), (Rows{"1|s|a", "1|s|b", "2|s|left"}));

  // "left" is not in the library: its shelf counts 0 and is still listed.
  EXPECT_EQ(list_shelves_with_counts(db),
            (std::vector<records::Shelf>{{1, "Read", 2}, {2, "Gone", 0}, {3, "Empty", 0}}));
  EXPECT_EQ(list_shelf_members(db),
            (ShelfMembers{{1, {key("s", "a"), key("s", "b")}}, {2, {key("s", "left")}}}));

  // Only the shelf and its own memberships go; the other shelf's member and both library rows
  // remain.
  ASSERT_TRUE(delete_shelf(db, read));
  EXPECT_EQ(rows(db, kMemberRows), Rows{"2|s|left"});
  EXPECT_EQ(rows(db, "SELECT COUNT(*) FROM library"), Rows{"2"});
}

TEST(Shelves, AFailedAssignKeepsTheMembershipsAndAFailedShelfDeleteKeepsOnlyTheShelf) {
  auto db = testing::memory_database();
  const std::int64_t shelf = create(db, "S");
  ASSERT_TRUE(set_series_shelves(db, shelf, std::vector{key("s", "a")}, true));
  // Temporary triggers exist only on the connection that created them, so they take effect because
  // the shelf functions use that same connection. The first rejects one particular series, the
  // second any deletion of a shelf row.
  exec(db,
       "CREATE TEMP TRIGGER fail_member BEFORE INSERT ON shelf_series WHEN NEW.manga_id = 'boom'"
       " BEGIN SELECT RAISE(ABORT, 'injected failure'); END;"
       "CREATE TEMP TRIGGER fail_shelf BEFORE DELETE ON shelves"
       " BEGIN SELECT RAISE(ABORT, 'injected failure'); END;");
  // "b" is inserted before "boom" fails, so its absence afterwards shows that the transaction was
  // rolled back.
  EXPECT_FALSE(set_series_shelves(db, shelf, std::vector{key("s", "b"), key("s", "boom")}, true));
  EXPECT_EQ(rows(db, kMemberRows), Rows{"1|s|a"});
  // Deleting is two statements: a shelf row that will not go stays without its memberships.
  const auto refused = delete_shelf(db, shelf);
  ASSERT_FALSE(refused);
  EXPECT_EQ(display(refused.error()), "database operation failed: injected failure");
  EXPECT_EQ(rows(db, kMemberRows), Rows{});
  EXPECT_EQ(rows(db, kShelfRows), Rows{"1|S|1"});
}

TEST(Shelves, ReplacingMakesTheShelvesExactlyTheGivenNames) {
  auto db = testing::memory_database();
  const std::int64_t a = create(db, "A");
  const std::int64_t b = create(db, "B");
  const std::int64_t c = create(db, "Case");
  for (std::int64_t shelf : {a, b, c}) {
    ASSERT_TRUE(set_series_shelves(db, shelf, std::vector{key("s", "m")}, true));
  }
  // B and A swap, "Case" becomes "case" (another shelf), a repeated name keeps its last place.
  const std::vector<std::string> names = {"B", "case", "A", "New", "B"};
  ASSERT_TRUE(replace_shelves(db, names));
  // B is written at 1 and again at 5, so no shelf is left at position 1. "case" receives id 3,
  // which the deleted "Case" had.
  EXPECT_EQ(rows(db, kShelfRows), (Rows{"1|A|3", "2|B|5", "3|case|2", "4|New|4"}));
  // Had the memberships of "Case" survived, the new shelf with id 3 would have inherited them.
  EXPECT_EQ(rows(db, kMemberRows), (Rows{"1|s|m", "2|s|m"}));
  EXPECT_EQ(list_shelf_names(db), (std::vector<std::string>{"case", "A", "New", "B"}));

  // Equal positions list by id.
  exec(db, "UPDATE shelves SET position = 1");
  EXPECT_EQ(list_shelf_names(db), (std::vector<std::string>{"A", "B", "case", "New"}));

  // An empty list keeps no name, so every shelf and membership goes.
  ASSERT_TRUE(replace_shelves(db, {}));
  EXPECT_EQ(rows(db, "SELECT (SELECT COUNT(*) FROM shelves), (SELECT COUNT(*) FROM shelf_series)"),
            Rows{"0|0"});
}

}  // namespace
}  // namespace velpra::storage
