/*
 * Lets sync tests set up installations, run a pass and compare the results with plain equality.
 * Test records go in through `add` and the storage calls, `run` drives one pass to its end, and
 * the readers then copy the local state out with whatever names the installation itself removed or
 * rewritten. `seed_differing` has to come before the passes, and `expect_converged` after them,
 * since its expected values are exactly what the seeding stored.
 */
#include "src/velpra_sync/testing/installation.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "src/remote_storage/testing/fake_storage.h"
#include "src/storage/devices.h"
#include "src/storage/reading_time.h"
#include "src/storage/shelves.h"
#include "src/storage/sync_snapshot.h"
#include "src/velpra_sync/merge.h"

namespace velpra::velpra_sync::testing {

sync::SeriesRecord library_series(const std::string& source, const std::string& id) {
  auto record = empty_series_record(source, id);
  records::Manga m;
  m.attribution.source.text = source;
  m.attribution.source_name = "Source";
  m.id.text = id;
  m.title = "Title " + id;
  record.series = std::move(m);
  record.library = sync::LibraryRecord{"reading", false, false, 1000};
  record.read = {{"c1", 1200}};
  return record;
}

std::expected<sync::SyncCounts, sync::SyncError> Installation::run(
    asio::io_context& io, const remote_storage::StorageAccess& access, bool adult) {
  OwnSyncOptions options;
  // `doc` is only a view, so its text is copied into `warnings`. The callback holds `this`, so the
  // installation must stay in place until the pass has ended.
  options.warn = [this](std::string_view doc) { warnings.emplace_back(doc); };
  return remote_storage::testing::run_awaitable(
      io, run_velpra_sync(db, access, adult, std::move(options)));
}

std::string Installation::device_id() { return storage::get_device_id(db)->id; }

bool Installation::add(const sync::SeriesRecord& record) {
  return storage::apply_sync_snapshot(db, empty_series_record(record.source, record.manga), record,
                                      device_id())
      .has_value();
}

std::map<std::string, sync::SeriesRecord> Installation::series() {
  std::map<std::string, sync::SeriesRecord> out;
  auto snapshot = storage::read_sync_snapshot(db, device_id());
  for (auto& [ref, record] : *snapshot) {
    // Metadata and the progress device are dropped here so that `expect_converged` does not
    // compare them. The edit touches only the snapshot that was read, not the database.
    record.series.reset();
    if (record.progress) record.progress->device.clear();
    // The key, such as "mangadex/a", is a finished string before `emplace` moves the record.
    out.emplace(record.source + "/" + record.manga, std::move(record));
  }
  return out;
}

std::vector<std::string> Installation::shelves() { return *storage::list_shelf_names(db); }

std::map<std::string, storage::SyncDocState> Installation::mirror() {
  std::map<std::string, storage::SyncDocState> out;
  auto rows = storage::list_sync_docs(db);
  for (auto& row : *rows) out[row.doc] = {row.etag, row.record};
  return out;
}

std::vector<std::tuple<std::string, std::string>> Installation::devices() {
  return *db.with_connection([](storage::Connection& c) {
    return c.query_list<std::string, std::string>("SELECT id, name FROM devices ORDER BY id");
  });
}

std::vector<std::tuple<std::string, std::int64_t, std::int64_t>> Installation::reading_time() {
  const std::string own = device_id();
  auto rows = *db.with_connection([](storage::Connection& c) {
    return c.query_list<std::string, std::int64_t, std::int64_t>(
        "SELECT device, day, seconds FROM reading_time");
  });
  for (auto& row : rows) {
    // Own rows are stored with an empty device, while another installation names them by id, so
    // the id is filled in to make both lists equal.
    if (std::get<0>(row).empty()) std::get<0>(row) = own;
  }
  // Sorting must follow the renaming because the device is the first sort key, and the query sets
  // no order.
  std::ranges::sort(rows);
  return rows;
}

// A failed ASSERT leaves only this function, so a caller that must stop has to check for a fatal
// failure itself.
void seed_differing(Installation& here, Installation& there) {
  constexpr std::int64_t kDay = 86'400;
  ASSERT_TRUE(storage::set_device_name(here.db, "Here"));
  ASSERT_TRUE(storage::set_device_name(there.db, "There"));
  ASSERT_TRUE(storage::replace_shelves(here.db, std::vector<std::string>{"Fav"}));
  ASSERT_TRUE(storage::replace_shelves(there.db, std::vector<std::string>{"Later"}));
  auto a = library_series("mangadex", "a");
  a.shelves = {"Fav"};
  a.bookmarks = {{"c1", 2, 1300}};
  ASSERT_TRUE(here.add(a));
  auto b = library_series("mangadex", "b");
  b.history = sync::HistoryRecord{"c1", "Ch. 1", false, 1500};
  b.progress = sync::ProgressRecord{"c1", 4, 20, 1500, there.device_id()};
  ASSERT_TRUE(there.add(b));
  ASSERT_TRUE(storage::add_reading_time(here.db, {{"mangadex"}, {"a"}}, 100 * kDay, 60, 3));
  ASSERT_TRUE(storage::add_reading_time(there.db, {{"mangadex"}, {"b"}}, 200 * kDay, 90, 5));
}

void expect_converged(Installation& here, Installation& there) {
  using Devices = std::vector<std::tuple<std::string, std::string>>;
  EXPECT_EQ(here.shelves(), there.shelves());
  // The order counts too: two equal lists reading Fav, Later would still fail.
  EXPECT_EQ(here.shelves(), (std::vector<std::string>{"Later", "Fav"}));
  EXPECT_EQ(here.series(), there.series());
  EXPECT_EQ(here.series().size(), 2u);
  EXPECT_EQ(here.reading_time(), there.reading_time());
  EXPECT_EQ(here.reading_time().size(), 2u);
  EXPECT_EQ(here.devices(), (Devices{{there.device_id(), "There"}}));
  EXPECT_EQ(there.devices(), (Devices{{here.device_id(), "Here"}}));
}

}  // namespace velpra::velpra_sync::testing
