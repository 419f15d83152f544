#pragma once
// Helpers for tests of the library database: raw SQL against a handle and rows as text, so that
// a test can state what the tables hold after a write.

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "src/records/ids.h"
#include "src/records/manga.h"
#include "src/records/manifest.h"
#include "src/storage/database.h"

namespace velpra::storage::testing {

// A private folder for one test, removed with everything in it when the test ends.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Builds a library database file named <name>.sqlite3 in folder in the shape an older version
// wrote, from the scripts in the test data's storage folder ("v12", "v0", "negative", "v19"…):
// the tables no version changed, then the fixture's own scripts.
std::filesystem::path build_fixture(const TempFolder& folder, const std::string& name);

// The text of a file, or "" when it cannot be read.
std::string read_file(const std::filesystem::path& path);

// A fresh in-memory library database at the current schema; fails the test when it cannot open.
LibraryDatabase memory_database();

// Runs SQL text without parameters; fails the test when it fails.
void exec(LibraryDatabase& db, std::string_view sql);
void exec(Connection& connection, std::string_view sql);

// Every row of the query, each as its columns joined by "|", NULL written as "NULL".
std::vector<std::string> rows(LibraryDatabase& db, std::string_view sql);
std::vector<std::string> rows(Connection& connection, std::string_view sql);

// Every row of every table, each as "table: " and its columns as rows() writes them, sorted
// within each table: what a test compares to say that nothing changed.
std::vector<std::string> all_rows(LibraryDatabase& db);

// A series key.
records::SeriesRef key(std::string_view source, std::string_view manga);

// Chapter ids from texts, as a vector or another container of them.
template <class Container = std::vector<records::ChapterId>>
Container chapter_ids(std::initializer_list<std::string_view> texts) {
  Container out;
  for (std::string_view text : texts) out.insert(out.end(), records::ChapterId{std::string(text)});
  return out;
}

// A series record of that key with the title given.
records::Manga manga(std::string_view source, std::string_view id, std::string_view title = "");

// A manifest of that series with chapters given as (id, number text), in order.
records::ParsedManifest manifest(std::string_view source, std::string_view id,
                                 const std::vector<std::pair<std::string, std::string>>& chapters);

// One title of three linked copies, the first preferred:
// - ("mangadex", "md"): ids "ch-" and the number, stored: ch-1 (1), ch-2 (2), u-12a (12),
//   u-12b (12);
// - ("cubari-proxy:imgur", "cb"): ids are the numbers, stored: 1, 2, 12;
// - ("weebcentral", "wc"): its own ids, stored: w-1 (1), w-2 (2), w-12 (12), w-5 (5).
void seed_three_copy_title(LibraryDatabase& db);

// Poisons the handle's lock the way a failure while holding it does.
void poison(LibraryDatabase& db);

// Holds the lock while `first` starts on a thread of its own and waits for it, then `second` on
// another, and lets go once both wait: the lock serves them in that order, one operation at a
// time. Returns when both have ended.
void queue_behind_lock(LibraryDatabase& db, const std::function<void()>& first,
                       const std::function<void()>& second);

}  // namespace velpra::storage::testing
