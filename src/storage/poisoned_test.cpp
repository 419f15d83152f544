// Every locking operation of the library database against a poisoned lock.

#include <gtest/gtest.h>

#include <functional>

#include "src/storage/database.h"
#include "src/storage/devices.h"
#include "src/storage/local_sources.h"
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
