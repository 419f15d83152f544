/*
 * Pins down the SQL layer on in-memory SQLite databases: error wording, column conversion,
 * parameter binding, query helpers, the statement cache and transactions. Tests that need a
 * database open their own through open_memory, fill it with exec and compare what the connection,
 * its statements and their rows return. The rows helper renders each result row as one text with
 * columns joined by bars, which keeps whole-table checks short. Failures are compared as complete
 * sentences, so a change of wording in the storage layer breaks these tests.
 */
#include "src/storage/sql.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "src/storage/error.h"
#include "src/testing/storage/test_database.h"

namespace velpra::storage {
namespace {

using testing::exec;
using testing::rows;

// Each open of ":memory:" creates a separate empty database that lives as long as its connection,
// so tests share no rows and need no cleanup.
Connection open_memory() {
  auto c = Connection::open(":memory:", OpenMode::ReadWrite);
  EXPECT_TRUE(c);
  return std::move(*c);
}

std::string failure_text(const StorageError& e) { return display(e); }

TEST(StorageError, DisplaysEachKindWithItsText) {
  struct Case {
    StorageError error;
    const char* text;
  } cases[] = {
      {sql_error("no such table: x"), "database operation failed: no such table: x"},
      {StorageError{StorageError::Poisoned{}}, "database lock was poisoned"},
      {StorageError{StorageError::Json{"missing field at line 1 column 5"}},
       "stored data could not be decoded: missing field at line 1 column 5"},
      {StorageError{StorageError::Io{"Permission denied"}},
       "filesystem operation failed: Permission denied"},
      {StorageError{StorageError::NewerSchema{17, 16}},
       "database schema version 17 is newer than supported version 16"},
      {invalid_backup("a newer Velpra made it"),
       "this file can't be restored: a newer Velpra made it"},
  };
  for (const auto& c : cases) EXPECT_EQ(display(c.error), c.text);
  // debug_text gives the variant name with its fields instead of the sentence from display; a kind
  // without fields prints as its bare name.
  EXPECT_EQ(debug_text(StorageError{StorageError::NewerSchema{17, 16}}),
            "NewerSchema { found: 17, supported: 16 }");
  EXPECT_EQ(debug_text(StorageError{StorageError::Poisoned{}}), "Poisoned");
}

// Each column kind against each stored value: what reads, and the exact text of what fails.
TEST(SqlRow, ConvertsColumnsByKindWithExactFailureTexts) {
  Connection c = open_memory();
  // Columns without a declared type keep each literal in the class it was written in: text,
  // integer, real, NULL and blob. The second row holds the edge cases: the CAST stores the bytes
  // 61 FF 62 as text although FF never occurs in UTF-8, and 4294967295 and 4294967296 lie on
  // either side of the unsigned 32-bit limit.
  exec(c,
       "CREATE TABLE t (a, b, c, x, e, f, g, h);"
       "INSERT INTO t VALUES ('text', 7, 1.5, NULL, X'6869', -3, 0, -1);"
       "INSERT INTO t VALUES (CAST(X'61FF62' AS TEXT), 4294967295, 4294967296, 'x', 2, 3, 5, 9);");
  auto statement = c.prepare("SELECT a, b, c, x, e, f, g, h FROM t ORDER BY rowid");
  ASSERT_TRUE(statement);
  ASSERT_TRUE(statement->bind({}));
  // step gives true while a row is ready and false after the last one; a failed step would also
  // compare unequal to true.
  ASSERT_EQ(statement->step(), true);
  Row row = statement->row();
  EXPECT_EQ(row.text(0), "text");
  EXPECT_EQ(row.text_view(0), "text");
  EXPECT_EQ(row.integer(1), 7);
  EXPECT_EQ(row.u32(1), 7u);
  EXPECT_EQ(row.boolean(6), false);
  // An integer other than 1 can read as true as well: column 1 holds 7.
  EXPECT_EQ(row.boolean(1), true);
  EXPECT_EQ(row.optional_text(3), std::nullopt);
  EXPECT_EQ(row.optional_integer(3), std::nullopt);
  // clamped raises the stored -3 to 0 instead of failing, while u32 below rejects -1.
  EXPECT_EQ(row.clamped(5), 0u);
  EXPECT_EQ(row.clamped(1), 7u);
  // The first alternative of the raw value's variant stands for NULL, which column 3 holds.
  EXPECT_EQ(row.raw(3)->value.index(), 0u);
  EXPECT_EQ(std::get<double>(row.raw(2)->value), 1.5);

  // The conversions return different result types, so this reduces each to its error alone. One
  // table can then hold them all, and a conversion that wrongly succeeds shows up as nullopt.
  const auto error_of = [](const auto& result) -> std::optional<StorageError> {
    if (result) return std::nullopt;
    return result.error();
  };
  // The conversions run while the statement stands on its first row. Type errors name the stored
  // type, not the requested one, and optional_text accepts NULL but still refuses a blob. Index 8
  // is one past the last of the eight columns.
  struct Failure {
    std::optional<StorageError> error;
    const char* text;
  } failures[] = {
      {error_of(row.text(3)),
       "database operation failed: Invalid column type Null at index: 3, name: x"},
      {error_of(row.text(1)),
       "database operation failed: Invalid column type Integer at index: 1, name: b"},
      {error_of(row.text_view(1)),
       "database operation failed: Invalid column type Integer at index: 1, name: b"},
      {error_of(row.integer(2)),
       "database operation failed: Invalid column type Real at index: 2, name: c"},
      {error_of(row.optional_text(4)),
       "database operation failed: Invalid column type Blob at index: 4, name: e"},
      {error_of(row.u32(7)), "database operation failed: Integer -1 out of range at index 7"},
      {error_of(row.boolean(0)),
       "database operation failed: Invalid column type Text at index: 0, name: a"},
      {error_of(row.integer(8)), "database operation failed: Invalid column index: 8"},
  };
  for (const auto& f : failures) {
    // Stops before the dereference below if a conversion gave no error; the streamed text tells
    // which case it was.
    ASSERT_TRUE(f.error) << f.text;
    EXPECT_EQ(failure_text(*f.error), f.text);
  }

  ASSERT_EQ(statement->step(), true);
  row = statement->row();
  // Byte 0 (61) is valid and byte 1 (FF) is not, hence one bad byte from index 1.
  EXPECT_EQ(failure_text(row.text(0).error()),
            "database operation failed: Conversion error from type Text at index: 0, "
            "invalid utf-8 sequence of 1 bytes from index 1");
  // The largest 32-bit value reads unchanged; one more is refused rather than wrapped to 0.
  EXPECT_EQ(row.u32(1), 4294967295u);
  EXPECT_EQ(failure_text(row.u32(2).error()),
            "database operation failed: Integer 4294967296 out of range at index 2");
  EXPECT_EQ(statement->step(), false);
}

TEST(SqlStatement, BindsByPositionAndChecksTheCount) {
  Connection c = open_memory();
  exec(c, "CREATE TABLE t (s TEXT, n INTEGER, f INTEGER, o TEXT)");
  const std::optional<std::string> none;
  const std::optional<std::string> some = "there";
  // Arguments fill ?1 to ?4 in order, and the result is the number of rows inserted. The values
  // cover the conversions: true is stored as 1, an empty optional as NULL, and 4000000000u, too
  // large for a signed 32-bit integer, must stay positive.
  EXPECT_EQ(c.execute("INSERT INTO t VALUES (?1, ?2, ?3, ?4)", "a", std::int64_t{-5}, true, none),
            1);
  EXPECT_EQ(c.execute("INSERT INTO t VALUES (?1, ?2, ?3, ?4)", std::string("b"), 4000000000u, false,
                      some),
            1);
  // An empty view without storage is still the empty text, never NULL.
  EXPECT_EQ(c.execute("INSERT INTO t VALUES (?1, 0, 0, ?2)", std::string_view(), std::string()), 1);
  // The typeof columns tell an empty text from NULL.
  EXPECT_EQ(rows(c, "SELECT s, typeof(s), n, typeof(n), f, o, typeof(o) FROM t ORDER BY rowid"),
            (std::vector<std::string>{"a|text|-5|integer|1|NULL|null",
                                      "b|text|4000000000|integer|0|there|text",
                                      "|text|0|integer|0||text"}));

  // SQLite treats an unbound parameter as NULL, so without the count check this insert would
  // quietly store a row with no n.
  auto too_few = c.execute("INSERT INTO t (s, n) VALUES (?1, ?2)", "only one");
  ASSERT_FALSE(too_few);
  EXPECT_EQ(display(too_few.error()),
            "database operation failed: Wrong number of parameters passed to query. Got 1, "
            "needed 2");
  auto too_many = c.query_value<std::int64_t>("SELECT COUNT(*) FROM t", 1);
  ASSERT_FALSE(too_many);
  EXPECT_EQ(display(too_many.error()),
            "database operation failed: Wrong number of parameters passed to query. Got 1, "
            "needed 0");
  // Three rows remain, so the refused insert wrote nothing.
  EXPECT_EQ(rows(c, "SELECT COUNT(*) FROM t"), std::vector<std::string>{"3"});
}

TEST(SqlStatement, ReadsRowsListsAndSingleValues) {
  Connection c = open_memory();
  exec(c,
       "CREATE TABLE t (id TEXT, n INTEGER);"
       "INSERT INTO t VALUES ('a', 1), ('b', 2), ('c', NULL);");
  auto one = c.query_row<std::string, std::int64_t>("SELECT id, n FROM t WHERE id = ?1", "b");
  ASSERT_TRUE(one);
  EXPECT_EQ(*one, std::make_tuple(std::string("b"), std::int64_t{2}));
  // A missing row is a success holding nullopt: the outer result is checked first, then the
  // optional inside it.
  auto missing = c.query_row<std::string>("SELECT id FROM t WHERE id = ?1", "z");
  ASSERT_TRUE(missing);
  EXPECT_EQ(*missing, std::nullopt);
  EXPECT_EQ(c.exists("SELECT 1 FROM t WHERE id = ?1", "c"), true);
  EXPECT_EQ(c.exists("SELECT 1 FROM t WHERE id = ?1", "z"), false);

  auto list =
      c.query_list<std::string, std::optional<std::int64_t>>("SELECT id, n FROM t ORDER BY id");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 3u);
  // Row c has a NULL n, which the optional column type accepts; the plain integer type below does
  // not.
  EXPECT_EQ(std::get<1>((*list)[2]), std::nullopt);

  // A listing fails as a whole on its first bad row.
  auto strict = c.query_list<std::int64_t>("SELECT n FROM t ORDER BY id");
  ASSERT_FALSE(strict);
  EXPECT_EQ(display(strict.error()),
            "database operation failed: Invalid column type Null at index: 0, name: n");

  // query_value requires a row, so finding none is a failure here, unlike with query_row.
  auto none = c.query_value<std::int64_t>("SELECT n FROM t WHERE id = 'z'");
  EXPECT_FALSE(none);
  // A delete that matches nothing still succeeds, with a count of 0.
  EXPECT_EQ(c.execute("DELETE FROM t WHERE id = ?1", "z"), 0);
}

TEST(SqlConnection, CachesSixteenStatementsBySqlText) {
  Connection c = open_memory();
  // Twenty different texts are more than the cache holds, so the count must stop at its limit.
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(c.query_value<std::int64_t>(fmt::format("SELECT {}", i)));
  }
  EXPECT_EQ(c.cached_statements(), kStatementCacheSize);
  // A statement taken twice in a row comes from the cache: the count does not grow.
  ASSERT_TRUE(c.query_value<std::int64_t>("SELECT 19"));
  EXPECT_EQ(c.cached_statements(), kStatementCacheSize);
  // The same text prepared again while the first is in use is cached once.
  Connection other = open_memory();
  {
    // Both statements are alive together, so the second can't reuse the first. The enclosing block
    // ends before the count is read because a statement goes back to the cache when it is
    // destroyed.
    auto first = other.prepare("SELECT 100");
    auto second = other.prepare("SELECT 100");
    ASSERT_TRUE(first && second);
  }
  EXPECT_EQ(other.cached_statements(), 1u);
  // A failed step gives the statement back ready for the next use.
  exec(c, "CREATE TABLE u (k TEXT PRIMARY KEY)");
  ASSERT_TRUE(c.execute("INSERT INTO u VALUES (?1)", "a"));
  auto duplicate = c.execute("INSERT INTO u VALUES (?1)", "a");
  ASSERT_FALSE(duplicate);
  EXPECT_EQ(display(duplicate.error()), "database operation failed: UNIQUE constraint failed: u.k");
  EXPECT_TRUE(c.execute("INSERT INTO u VALUES (?1)", "b"));
  EXPECT_EQ(rows(c, "SELECT k FROM u ORDER BY k"), (std::vector<std::string>{"a", "b"}));
  // SQLite compiles one statement at a time, so accepting this text would leave its second
  // statement unrun.
  EXPECT_FALSE(c.prepare("SELECT 1; SELECT 2"));
}

TEST(SqlTransaction, CommitsOnSuccessAndRollsBackOnTheFirstFailure) {
  Connection c = open_memory();
  exec(c, "CREATE TABLE t (k TEXT PRIMARY KEY)");
  auto committed = transaction(c, [&]() -> std::expected<void, StorageError> {
    for (const char* k : {"a", "b"}) {
      if (auto done = c.execute("INSERT INTO t VALUES (?1)", k); !done) {
        return std::unexpected(done.error());
      }
    }
    return {};
  });
  EXPECT_TRUE(committed);
  // c and d go in before a hits the primary key. The returned error makes transaction roll back,
  // so the two good inserts must vanish too and only the rows committed earlier remain.
  auto failed = transaction(c, [&]() -> std::expected<void, StorageError> {
    for (const char* k : {"c", "d", "a"}) {
      if (auto done = c.execute("INSERT INTO t VALUES (?1)", k); !done) {
        return std::unexpected(done.error());
      }
    }
    return {};
  });
  ASSERT_FALSE(failed);
  EXPECT_EQ(display(failed.error()), "database operation failed: UNIQUE constraint failed: t.k");
  EXPECT_FALSE(c.in_transaction());
  EXPECT_EQ(rows(c, "SELECT k FROM t ORDER BY k"), (std::vector<std::string>{"a", "b"}));
}

TEST(SqlConnection, RunsWithTrustedSchemaOff) {
  Connection c = open_memory();
  // SQLite normally has this setting on; with it off, views and triggers can't call functions that
  // aren't marked innocuous.
  EXPECT_EQ(rows(c, "PRAGMA trusted_schema"), std::vector<std::string>{"0"});
}

}  // namespace
}  // namespace velpra::storage
