/*
 * Opens database files laid out as older, current, earlier-build and newer versions, and checks
 * what the migration makes of them. Each fixture is built in a temporary folder and opened with
 * open_database_at, which migrates it; raw_connection opens the same file without migrating, to
 * plant obstacles before the open or look at the file after a refusal. Schemas are compared as
 * lists of text lines from schema_of, rows as text with the columns joined by bars.
 */
#include "src/storage/schema.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "src/storage/database.h"
#include "src/storage/local_sources.h"
#include "src/testing/storage/test_database.h"

namespace velpra::storage {
namespace {

namespace fs = std::filesystem;
using testing::build_fixture;
using testing::exec;
using testing::rows;
using testing::TempFolder;
using Rows = std::vector<std::string>;

// Applies neither the connection settings nor the migration, so the file is seen at the version it
// is stored with.
Connection raw_connection(const fs::path& path) {
  auto c = Connection::open(path.string(), OpenMode::ReadWrite);
  EXPECT_TRUE(c);
  return std::move(*c);
}

// SQL text with white space collapsed: a column added later sits in its table's text with other
// spacing than in a fresh table.
std::string normalise_sql(std::string_view sql) {
  // The first pass turns each run of white space into one space, the second drops spaces beside
  // brackets and commas. So "a TEXT,\n  b  INTEGER )" becomes "a TEXT, b INTEGER )" and then "a
  // TEXT,b INTEGER)".
  std::string collapsed;
  bool space = false;
  for (char c : sql) {
    // std::isspace is undefined for negative values, which a plain char can hold for bytes above
    // 127; hence the cast.
    if (std::isspace(static_cast<unsigned char>(c))) {
      space = true;
      continue;
    }
    // A space is written only once a further character follows, so white space at the end
    // vanishes; the empty check drops it at the start.
    if (space && !collapsed.empty()) collapsed += ' ';
    space = false;
    collapsed += c;
  }
  std::string tight;
  const auto punct = [](char c) { return c == '(' || c == ')' || c == ','; };
  for (std::size_t i = 0; i < collapsed.size(); ++i) {
    if (collapsed[i] == ' ' && ((i > 0 && punct(collapsed[i - 1])) ||
                                (i + 1 < collapsed.size() && punct(collapsed[i + 1])))) {
      continue;
    }
    tight += collapsed[i];
  }
  return tight;
}

// Every schema object with its normalised SQL, then every table's columns.
Rows schema_of(Connection& c) {
  Rows out;
  // The sql column is optional because the indexes SQLite makes by itself for PRIMARY KEY and
  // UNIQUE have none. Ordering by type and name makes the list independent of the order of
  // creation.
  auto objects = c.query_list<std::string, std::string, std::string, std::optional<std::string>>(
      "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name");
  EXPECT_TRUE(objects);
  for (const auto& [type, name, table, sql] : *objects) {
    out.push_back(type + "|" + name + "|" + table + "|" + normalise_sql(sql.value_or("NULL")));
    if (type != "table") continue;
    for (const auto& column :
         rows(c, "SELECT cid, name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('" +
                     name + "')")) {
      out.push_back(name + ": " + column);
    }
  }
  return out;
}

Rows fresh_schema() {
  auto db = testing::memory_database();
  Rows schema;
  (void)db.with_connection([&](Connection& c) -> std::expected<void, StorageError> {
    schema = schema_of(c);
    return {};
  });
  return schema;
}

TEST(Migration, EveryOlderShapeEndsLikeAFreshDatabase) {
  const Rows fresh = fresh_schema();
  // Only the object lines of tables start with "table|"; column lines start with the table's name
  // and a colon. The 22 is the number of tables in the creation batch and has to change with it.
  ASSERT_EQ(std::count_if(fresh.begin(), fresh.end(),
                          [](const std::string& s) { return s.starts_with("table|"); }),
            22);
  {
    auto db = testing::memory_database();
    // The sql condition leaves out the automatic indexes, and rowid order is the order in which
    // the batch creates the others.
    EXPECT_EQ(rows(db, "SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                       "ORDER BY rowid"),
              (Rows{"library_recent_idx", "library_title_idx", "downloads_updated_idx",
                    "history_updated_idx", "series_links_title_idx",
                    "chapter_updates_found_idx"}));
  }
  // The names cover both sides of the version bounds in migrate, such as 9 and 10 for the deletion
  // of unmatched rows. A negative version passes every "less than" test there and so runs all the
  // steps that version 0 runs.
  for (const char* name :
       {"v0", "v6", "v9", "v10", "v12", "v14", "v15", "v16", "v17", "v18", "negative"}) {
    SCOPED_TRACE(name);
    TempFolder folder;
    const fs::path path = build_fixture(folder, name);
    auto db = open_database_at(path);
    ASSERT_TRUE(db) << display(db.error());
    EXPECT_EQ(rows(*db, "PRAGMA user_version"), Rows{"16"});
    Rows migrated;
    (void)db->with_connection([&](Connection& c) -> std::expected<void, StorageError> {
      migrated = schema_of(c);
      return {};
    });
    EXPECT_EQ(migrated, fresh);
  }
}

// From 12 the steps for directory, chapters and device run, while those for files before 7 and
// before 10 do not. A read mark belongs to day read_at / 86400, so day 10 covers the seconds
// 864000 to 950399.
TEST(Migration, Version12GainsFolderChapterCountsAndDevices) {
  TempFolder folder;
  const fs::path path = build_fixture(folder, "v12");
  auto db = open_database_at(path);
  ASSERT_TRUE(db) << display(db.error());
  EXPECT_EQ(rows(*db, "SELECT chapter_id, directory FROM downloads"), Rows{"c4|NULL"});
  // Nothing follows the last bar: the added device column fills existing rows with the empty text.
  EXPECT_EQ(rows(*db, "SELECT chapter_id, page_index, device FROM reading_progress"),
            Rows{"c4|3|"});
  // Day 10: three chapters in one second count as none, the one read alone counts; a read mark
  // at time 0 counts for no day.
  EXPECT_EQ(rows(*db,
                 "SELECT manga_id, day, seconds, pages, chapters, device FROM reading_time "
                 "ORDER BY manga_id, day"),
            (Rows{"m1|10|600|12|1|", "m1|11|60|2|0|", "m2|0|30|1|0|"}));
  // Stored at 12, the file keeps its NULL list-server rows (only files before 10 lose them).
  EXPECT_EQ(rows(*db, "SELECT manga_id, mal_id FROM mal_matches ORDER BY manga_id"),
            (Rows{"m1|NULL", "m2|42"}));
}

TEST(Migration, BeforeVersion7ChapterListsAreRebuiltFromTheManifestsWithoutUpdates) {
  // Both versions lie below 7, the bound under which migrate rebuilds the chapter lists.
  for (const char* name : {"v6", "v0"}) {
    SCOPED_TRACE(name);
    TempFolder folder;
    auto db = open_database_at(build_fixture(folder, name));
    ASSERT_TRUE(db) << display(db.error());
    // m1 had a partial list: it gets the manifest's, and its new chapters are no updates. The
    // damaged manifest of m2 is passed over.
    EXPECT_EQ(rows(*db,
                   "SELECT manga_id, chapter_id, number FROM series_chapters "
                   "ORDER BY manga_id, rowid"),
              (Rows{"m1|c1|1", "m1|c2|2", "m1|c4|3", "m3|x1|1"}));
    EXPECT_EQ(rows(*db, "SELECT COUNT(*) FROM chapter_updates"), Rows{"0"});
  }
}

TEST(Migration, Version9LosesUnmatchedRowsAndVersion10KeepsThem) {
  struct Case {
    const char* fixture;
    Rows matches;
  } cases[] = {
      {"v9", {"m2|42"}},
      {"v10", {"m1|NULL", "m2|42"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    TempFolder folder;
    auto db = open_database_at(build_fixture(folder, c.fixture));
    ASSERT_TRUE(db) << display(db.error());
    EXPECT_EQ(rows(*db, "SELECT manga_id, mal_id FROM mal_matches ORDER BY manga_id"), c.matches);
    // Both versions gain the status column, as that step includes 10; the row already there keeps
    // its progress and reads NULL for the new column.
    EXPECT_EQ(rows(*db, "SELECT mal_id, progress, status FROM tamsel_pushed"), Rows{"42|7|NULL"});
  }
}

TEST(Migration, CurrentVersionChangesNoRow) {
  TempFolder folder;
  const fs::path path = build_fixture(folder, "v16");
  auto db = open_database_at(path);
  ASSERT_TRUE(db) << display(db.error());
  // total_changes counts the rows inserted, updated or deleted since this connection was opened,
  // which includes the migration. Rows rewritten with equal values would show here, though the
  // queries below could not tell.
  auto changes = db->with_connection(
      [](Connection& c) -> std::expected<std::int64_t, StorageError> { return c.total_changes(); });
  // The result is still an std::expected, so a failed call is unequal to 0 and fails the test as
  // well.
  EXPECT_EQ(changes, 0);
  // Two rows share day 10 because the device is part of the key; the empty device sorts before
  // f00d.
  EXPECT_EQ(rows(*db, "SELECT day, seconds, chapters, device FROM reading_time ORDER BY device"),
            (Rows{"10|600|1|", "10|50|0|f00d"}));
  EXPECT_EQ(rows(*db, "SELECT device FROM reading_progress"), Rows{"f00d"});
  EXPECT_EQ(rows(*db, "SELECT name FROM shelves"), Rows{"Favourites"});
  EXPECT_EQ(rows(*db, "SELECT shelf_id, manga_id FROM shelf_series"), Rows{"1|m1"});
}

// Earlier builds wrote 17 (paths as plain text) and 18 (every path escaped), each with a table
// of chapter counts and four indexes more than 16. Such a file comes back to 16 once, with each
// path naming the file it named; a file at 16 is left as it is, its paths plain text.
TEST(Migration, FilesOfEarlierBuildsComeBackToVersion16) {
  struct Case {
    const char* fixture;
    const char* rows;  // laid over the fixture before the open
    Rows stored;       // local paths as stored after the open
  } cases[] = {
      {"v16",
       "CREATE TABLE local_groups (id TEXT PRIMARY KEY, folder TEXT NOT NULL,"
       "  series TEXT NOT NULL, added_at INTEGER NOT NULL);"
       "INSERT INTO local_series VALUES ('a', '/books/100% pure.cbz', 1),"
       "  ('b', '/books/caf\u00e9.cbz', 2), ('c', '/books/caf%E9 latin1.cbz', 3);"
       "INSERT INTO local_groups VALUES ('g', '/comics/50%25 off', 'Alpha', 4);",
       {"a|/books/100% pure.cbz", "b|/books/caf\u00e9.cbz", "c|/books/caf%E9 latin1.cbz",
        "g|/comics/50%25 off"}},
      {"v17",
       nullptr,
       {"a|/books/100% pure.cbz", "b|/books/caf\u00e9.cbz", "c|/books/caf\ufffd latin1.cbz",
        "g|/comics/50%25 off"}},
      {"v18",
       nullptr,
       {"a|/books/100% pure.cbz", "b|/books/caf\u00e9.cbz", "c|file:///books/caf%E9 latin1.cbz",
        "g|/comics/50%25 off"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    TempFolder folder;
    const fs::path path = build_fixture(folder, c.fixture);
    if (c.rows != nullptr) {
      Connection raw = raw_connection(path);
      // The raw connection lives only in this block, so it is gone before the migrating open
      // below.
      exec(raw, c.rows);
    }
    // Opened twice: the second open unescapes nothing again.
    for (int open = 0; open < 2; ++open) {
      SCOPED_TRACE(open);
      auto db = open_database_at(path);
      ASSERT_TRUE(db) << display(db.error());
      // The version moves to 16 in the same transaction as the paths, which is what keeps the
      // second open from unescaping. At 18 the folder "/comics/50%25 off" is escaped as
      // "/comics/50%2525 off"; one pass restores it, and a second would make it "/comics/50% off",
      // another folder.
      EXPECT_EQ(rows(*db, "PRAGMA user_version"), Rows{"16"});
      EXPECT_EQ(rows(*db,
                     "SELECT id, path FROM local_series UNION ALL "
                     "SELECT id, folder FROM local_groups ORDER BY 1"),
                c.stored);
      // An error and a missing row both become std::nullopt here, which is unequal to the expected
      // path, so either fails the check.
      EXPECT_EQ(get_local_series_path(*db, "a").value_or(std::nullopt),
                fs::path("/books/100% pure.cbz"));
      EXPECT_EQ(find_local_source(*db, "g").value_or(std::nullopt),
                (LocalSource{LocalSource::Group{"/comics/50%25 off", "Alpha"}}));
      if (std::string_view(c.fixture) == "v18") {
        EXPECT_EQ(get_local_series_path(*db, "c").value_or(std::nullopt),
                  fs::path("/books/caf\xE9 latin1.cbz"));
      }
      // The lookup names the main schema, the file itself, so temporary objects of the connection
      // do not count.
      EXPECT_EQ(rows(*db,
                     "SELECT name FROM main.sqlite_master WHERE name IN ('chapter_counts',"
                     " 'library_page_idx', 'history_pinned_idx', 'series_chapters_number_idx',"
                     " 'chapter_updates_series_idx')"),
                Rows{});
      EXPECT_EQ(rows(*db, "SELECT chapter_id FROM reading_progress"), Rows{"c4"});
    }
  }
}

TEST(Migration, RefusesANewerSchemaWithoutTouchingATable) {
  TempFolder folder;
  const fs::path path = build_fixture(folder, "v19");
  auto db = open_database_at(path);
  ASSERT_FALSE(db);
  ASSERT_TRUE(db.error().is<StorageError::NewerSchema>());
  // The message names 16, the version this program writes, although files up to 18 are accepted;
  // 19 is the first one refused.
  EXPECT_EQ(display(db.error()), "database schema version 19 is newer than supported version 16");

  // A raw connection is needed to look inside, as open_database_at refuses this file each time.
  Connection c = raw_connection(path);
  // The version check stands before the creation batch. Had the batch run, its missing tables and
  // indexes would be listed here too.
  EXPECT_EQ(rows(c, "SELECT name FROM sqlite_master ORDER BY name"),
            (Rows{"future_things", "library", "sqlite_autoindex_library_1"}));
  EXPECT_EQ(rows(c, "SELECT * FROM future_things"), Rows{"1|kept"});
  EXPECT_EQ(rows(c, "PRAGMA user_version"), Rows{"19"});
}

TEST(Migration, FailedStepKeepsTheVersionForTheNextOpen) {
  TempFolder folder;
  const fs::path path = build_fixture(folder, "v15");
  {
    Connection c = raw_connection(path);
    // The rebuild starts by renaming reading_time to this name, and SQLite refuses a rename to a
    // name already in use.
    exec(c, "CREATE TABLE reading_time_old (x)");  // makes the reading-time rebuild fail
  }
  auto failed = open_database_at(path);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().is<StorageError::Sql>()) << display(failed.error());
  {
    Connection c = raw_connection(path);
    // The version is written as the last statement of migrate, so a step that fails earlier leaves
    // 15 in place.
    EXPECT_EQ(rows(c, "PRAGMA user_version"), Rows{"15"});
    // The failed batch was rolled back, so reading_time still has its name and its rows.
    EXPECT_EQ(rows(c, "SELECT day, seconds, chapters FROM reading_time ORDER BY day"),
              (Rows{"10|600|1", "11|60|0"}));
    exec(c, "DROP TABLE reading_time_old");
  }
  // With 15 still stored, add_devices runs again. It looks for each device column first, so one
  // that the failed open already added to reading_progress, outside the rebuild's transaction, is
  // not added twice.
  auto reopened = open_database_at(path);
  ASSERT_TRUE(reopened) << display(reopened.error());
  // The rebuild copies the rows without naming device, so the column's default, the empty text,
  // fills it.
  EXPECT_EQ(rows(*reopened, "SELECT day, chapters, device FROM reading_time ORDER BY day"),
            (Rows{"10|1|", "11|0|"}));
}

}  // namespace
}  // namespace velpra::storage
