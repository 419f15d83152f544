// Every locking operation of the library database against a poisoned lock.

#include <gtest/gtest.h>

#include <functional>

#include "src/storage/database.h"
#include "src/storage/devices.h"
#include "src/storage/links/linked_history.h"
#include "src/storage/links/series_links.h"
#include "src/storage/local_sources.h"
#include "src/storage/read_marks.h"
#include "src/testing/storage/test_database.h"

namespace velpra::storage {
namespace {

namespace fs = std::filesystem;

template <class T>
std::optional<StorageError> error_of(const std::expected<T, StorageError>& result) {
  if (result) return std::nullopt;
  return result.error();
}

TEST(PoisonedLock, EveryOperationFailsAndTheFileStaysAsItWas) {
  testing::TempFolder folder;
  const fs::path path = folder.path() / "velpra.sqlite3";
  auto opened = open_library_database(path);
  ASSERT_TRUE(opened);
  LibraryDatabase& db = *opened;
  ASSERT_TRUE(get_device_id(db));
  ASSERT_TRUE(save_local_series(db, "l1", "/a.cbz", 1));
  const records::Manga a = testing::manga("s", "a");
  const records::Manga b = testing::manga("s", "b");
  const records::SeriesRef a_key = testing::key("s", "a");
  const auto chapters = testing::chapter_ids({"c1"});
  ASSERT_TRUE(link_series(db, a, b));
  ASSERT_TRUE(set_chapter_read(db, a_key, chapters, true, 5));

  testing::poison(db);
  const std::string before = testing::read_file(path);
  const std::string wal_before = testing::read_file(path.string() + "-wal");

  const std::vector<std::pair<const char*, std::function<std::optional<StorageError>()>>>
      operations = {
          {"get_device_id", [&] { return error_of(get_device_id(db)); }},
          {"set_device_name", [&] { return error_of(set_device_name(db, "n")); }},
          {"save_device", [&] { return error_of(save_device(db, "d", "n", "linux")); }},
          {"get_local_series_path", [&] { return error_of(get_local_series_path(db, "l1")); }},
          {"find_local_source", [&] { return error_of(find_local_source(db, "l1")); }},
          {"list_local_sources", [&] { return error_of(list_local_sources(db)); }},
          {"save_local_source",
           [&] {
             return error_of(save_local_source(db, "l2", {LocalSource::Group{"/f", "s"}}, 2));
           }},
          {"save_local_series", [&] { return error_of(save_local_series(db, "l3", "/b", 3)); }},
          {"link_series", [&] { return error_of(link_series(db, a, b)); }},
          {"unlink_series", [&] { return error_of(unlink_series(db, a_key)); }},
          {"set_preferred_copy", [&] { return error_of(set_preferred_copy(db, a_key)); }},
          {"list_linked_series", [&] { return error_of(list_linked_series(db, a_key)); }},
          {"linked_keys", [&] { return error_of(linked_keys(db, a_key)); }},
          {"find_stored_manga", [&] { return error_of(find_stored_manga(db, a_key)); }},
          {"set_chapter_read",
           [&] { return error_of(set_chapter_read(db, a_key, chapters, false, 0)); }},
          {"get_read_chapters_with_links",
           [&] { return error_of(get_read_chapters_with_links(db, a_key)); }},
          {"list_history", [&] { return error_of(list_history(db, 500)); }},
      };
  for (const auto& [name, run] : operations) {
    const auto error = run();
    ASSERT_TRUE(error) << name;
    EXPECT_EQ(display(*error), "database lock was poisoned") << name;
  }
  EXPECT_EQ(testing::read_file(path), before);
  EXPECT_EQ(testing::read_file(path.string() + "-wal"), wal_before);
}

}  // namespace
}  // namespace velpra::storage
