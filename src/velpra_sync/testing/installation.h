#pragma once
// One installation in the own sync's tests: its own database and device id, run against a
// storage access, and its local state read back in forms that compare across installations.

#include <asio/io_context.hpp>
#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "src/storage/database.h"
#include "src/storage/sync_mirror.h"
#include "src/velpra_sync/sync_pass.h"

namespace velpra::velpra_sync::testing {

// A series in the library with its metadata and one read chapter.
sync::SeriesRecord library_series(const std::string& source, const std::string& id);

struct Installation {
  storage::LibraryDatabase db = *storage::open_memory_database();
  std::vector<std::string> warnings;

  // One pass; skipped documents' keys go to `warnings`.
  std::expected<sync::SyncCounts, sync::SyncError> run(asio::io_context& io,
                                                       const remote_storage::StorageAccess& access,
                                                       bool adult = true);
  std::string device_id();
  // Stores the record as this installation's state of its series.
  bool add(const sync::SeriesRecord& record);
  // The state of every series by "source/manga", metadata and progress device left out.
  std::map<std::string, sync::SeriesRecord> series();
  std::vector<std::string> shelves();
  std::map<std::string, storage::SyncDocState> mirror();
  // (id, name) of every other device known.
  std::vector<std::tuple<std::string, std::string>> devices();
  // Every reading-time row as (device, day, seconds), own rows under the device id, sorted.
  std::vector<std::tuple<std::string, std::int64_t, std::int64_t>> reading_time();
};

// Gives the two installations their names and different shelves, series (a library series
// with a bookmark on a shelf; one with history and progress) and reading time.
void seed_differing(Installation& here, Installation& there);
// Both hold the same shelves, series and reading time, and each knows the other's device.
void expect_converged(Installation& here, Installation& there);

}  // namespace velpra::velpra_sync::testing
