/*
 * Gives storage tests their databases, either in memory or built on disk from SQL scripts, along
 * with helpers to fill them and to read them back as text. SQL on a LibraryDatabase goes through
 * with_connection to the overload for a plain Connection. Problems are reported as test failures,
 * and the process aborts only where there is no usable object to return.
 */
#include "src/testing/storage/test_database.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "base/testing/testdata_dir.h"

namespace velpra::storage::testing {

TempFolder::TempFolder() {
  // mkdtemp replaces the X characters in this buffer with the name it chose, so the buffer must be
  // writable and becomes the path.
  std::string pattern = (std::filesystem::path(::testing::TempDir()) / "velpra-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "cannot make a temporary folder";
    std::abort();
  }
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // A test may have taken away rights on the folder, which would stop the removal. The error_code
  // overloads keep filesystem errors from throwing out of the destructor.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

// A file that cannot be opened gives "", which build_fixture reports as a failure.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::filesystem::path build_fixture(const TempFolder& folder, const std::string& name) {
  // Scripts run in list order, each on the database the earlier ones left. "v0", for example, runs
  // common, v10, v6 and then v0, while a name without a line below runs just common and its own
  // script.
  std::vector<std::string> scripts = {"common", name};
  if (name == "v9") scripts = {"common", "v10", "v9"};
  if (name == "v6") scripts = {"common", "v10", "v6"};
  if (name == "v0") scripts = {"common", "v10", "v6", "v0"};
  if (name == "negative") scripts = {"common", "v12", "negative"};
  if (name == "v17") scripts = {"common", "v16", "earlier_builds", "v17"};
  if (name == "v18") scripts = {"common", "v16", "earlier_builds", "v18"};
  if (name == "v19") scripts = {"v19"};
  const std::filesystem::path path = folder.path() / (name + ".sqlite3");
  auto c = Connection::open(path.string(), OpenMode::ReadWrite);
  EXPECT_TRUE(c);
  for (const std::string& script : scripts) {
    const std::string text =
        read_file(std::filesystem::path(VELPRA_TESTDATA_DIR) / "storage" / (script + ".sql"));
    EXPECT_FALSE(text.empty()) << script;
    exec(*c, text);
  }
  return path;
}

LibraryDatabase memory_database() {
  auto db = open_memory_database();
  if (!db) {
    ADD_FAILURE() << display(db.error());
    std::abort();
  }
  return std::move(*db);
}

// Does not stop the test on an error, but prints the SQL along with it.
void exec(Connection& connection, std::string_view sql) {
  auto done = connection.execute_batch(sql);
  EXPECT_TRUE(done) << (done ? "" : display(done.error())) << "\n" << sql;
}

void exec(LibraryDatabase& db, std::string_view sql) {
  // The inner call reports SQL errors itself, so the callback returns success. The check below is
  // for with_connection's own failure.
  auto done = db.with_connection([&](Connection& c) -> std::expected<void, StorageError> {
    exec(c, sql);
    return {};
  });
  EXPECT_TRUE(done) << (done ? "" : display(done.error()));
}

// Turns each row into one line with cells joined by "|", such as "weebcentral|fr|NULL|1800000000".
// Text is not escaped, so the word NULL looks the same as a null. If a step fails, the rows read
// so far are returned.
std::vector<std::string> rows(Connection& connection, std::string_view sql) {
  std::vector<std::string> out;
  auto statement = connection.prepare(sql);
  if (!statement) {
    ADD_FAILURE() << display(statement.error()) << "\n" << sql;
    return out;
  }
  while (true) {
    auto stepped = statement->step();
    if (!stepped) {
      ADD_FAILURE() << display(stepped.error()) << "\n" << sql;
      return out;
    }
    if (!*stepped) break;
    const Row row = statement->row();
    std::string line;
    for (int i = 0; i < row.column_count(); ++i) {
      if (i > 0) line += '|';
      auto value = row.raw(i);
      if (!value) {
        // A cell that cannot be read shows its error in angle brackets, and the rest of the row
        // still follows.
        line += "<" + display(value.error()) + ">";
        continue;
      }
      std::visit(
          [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
              line += "NULL";
            } else if constexpr (std::is_same_v<T, std::string>) {
              line += v;
            } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
              line += fmt::format("<blob {}>", v.size());
            } else {
              line += fmt::format("{}", v);
            }
          },
          value->value);
    }
    out.push_back(std::move(line));
  }
  return out;
}

std::vector<std::string> rows(LibraryDatabase& db, std::string_view sql) {
  std::vector<std::string> out;
  auto done = db.with_connection([&](Connection& c) -> std::expected<void, StorageError> {
    out = rows(c, sql);
    return {};
  });
  EXPECT_TRUE(done) << (done ? "" : display(done.error()));
  return out;
}

// Sorting inside each table makes two dumps comparable whatever order the rows were stored in.
// Each table is read by its own with_connection call, so writes from another thread could fall
// between them.
std::vector<std::string> all_rows(LibraryDatabase& db) {
  std::vector<std::string> out;
  for (const std::string& table :
       rows(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
    std::vector<std::string> table_rows = rows(db, "SELECT * FROM " + table);
    std::sort(table_rows.begin(), table_rows.end());
    for (std::string& row : table_rows) out.push_back(table + ": " + row);
  }
  return out;
}

records::SeriesRef key(std::string_view source, std::string_view manga) {
  return {records::SourceId{std::string(source)}, records::MangaId{std::string(manga)}};
}

records::Manga manga(std::string_view source, std::string_view id, std::string_view title) {
  records::Manga m;
  m.id = records::MangaId{std::string(id)};
  m.title = std::string(title);
  m.attribution.source = records::SourceId{std::string(source)};
  m.attribution.source_name = std::string(source);
  return m;
}

records::ParsedManifest manifest(std::string_view source, std::string_view id,
                                 const std::vector<std::pair<std::string, std::string>>& chapters) {
  records::ParsedManifest out;
  out.manga = manga(source, id);
  // Each pair is a chapter id and its number, and the chapters keep the order given.
  for (const auto& [chapter, number] : chapters) {
    records::Chapter c;
    c.id = records::ChapterId{chapter};
    c.number = number;
    out.chapters.push_back(std::move(c));
  }
  return out;
}

// The copies differ on purpose: "md" has two uploads of chapter 12, and only "wc" has chapter 5.
void seed_three_copy_title(LibraryDatabase& db) {
  exec(db,
       "INSERT INTO series_links (source_id, manga_id, title_id, preferred) VALUES"
       " ('mangadex', 'md', 1, 1), ('cubari-proxy:imgur', 'cb', 1, 0),"
       " ('weebcentral', 'wc', 1, 0);"
       "INSERT INTO series_chapters VALUES"
       " ('mangadex', 'md', 'ch-1', '1'), ('mangadex', 'md', 'ch-2', '2'),"
       " ('mangadex', 'md', 'u-12a', '12'), ('mangadex', 'md', 'u-12b', '12'),"
       " ('cubari-proxy:imgur', 'cb', '1', '1'), ('cubari-proxy:imgur', 'cb', '2', '2'),"
       " ('cubari-proxy:imgur', 'cb', '12', '12'),"
       " ('weebcentral', 'wc', 'w-1', '1'), ('weebcentral', 'wc', 'w-2', '2'),"
       " ('weebcentral', 'wc', 'w-12', '12'), ('weebcentral', 'wc', 'w-5', '5');");
}

// Makes two pieces of work wait for the database in a known order. Both must ask for its lock: the
// loop spins until the waiter count is reached and would not end otherwise.
void queue_behind_lock(LibraryDatabase& db, const std::function<void()>& first,
                       const std::function<void()>& second) {
  std::thread one, two;
  const auto started = [&](std::thread& thread, const std::function<void()>& work,
                           std::uint64_t waiters) {
    thread = std::thread(work);
    while (db.waiting() < waiters) std::this_thread::yield();
  };
  auto held = db.with_connection([&](Connection&) -> std::expected<void, StorageError> {
    // The second thread starts only once the first is counted as waiting. Both stay blocked until
    // this callback returns and gives up the lock.
    started(one, first, 1);
    started(two, second, 2);
    return {};
  });
  // Joined before the assertion, because returning early with a joinable std::thread would
  // terminate the process.
  one.join();
  two.join();
  ASSERT_TRUE(held);
}

// Lets an exception leave a callback while the lock is held, then swallows it so that the test can
// look at what the database does next.
void poison(LibraryDatabase& db) {
  try {
    (void)db.with_connection([](Connection&) -> std::expected<void, StorageError> {
      throw std::runtime_error("failure while holding the lock");
    });
  } catch (const std::runtime_error&) {
  }
}

}  // namespace velpra::storage::testing
