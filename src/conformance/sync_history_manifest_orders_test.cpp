// The orders of the sync records, the history list, the list-server work list, the remote folder
// listing and the chapters of Cubari series and gist manifests, checked against the functions
// that build those lists.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "src/cubari/series.h"
#include "src/cubari_sync/sync_pass.h"
#include "src/remote_storage/documents.h"
#include "src/storage/links/linked_history.h"
#include "src/sync/series_document.h"
#include "src/testing/storage/test_database.h"
#include "src/velpra_sync/merge.h"

namespace velpra {
namespace {

// The filled record stands between two copies of one empty record, so whatever the merge returns
// came from it and the checks are about order alone.
TEST(SyncRecordOrders, MergedReadMapAndBookmarksComeInByteOrder) {
  auto local = velpra_sync::empty_series_record("s", "m");
  // The ids tell byte order from other orders. "10" comes before "9" because '1' is below '9',
  // where a numeric order would turn them round; "B" (0x42) comes before "a" (0x61), where an
  // order blind to case would not put it; "a" comes before "ab" because a prefix sorts first.
  for (const char* id : {"9", "10", "a", "B", "ab"}) local.read[id] = 5;
  // Pages compare as unsigned numbers within a chapter. 2147483648 is 2 to the 31st, which would
  // turn negative as a signed 32-bit value and come first in "c1"; it has to come last, after 10.
  local.bookmarks = {{"c1", 10, 1}, {"c1", 2, 2}, {"c0", 5, 3}, {"c1", 2'147'483'648u, 4},
                     {"c1", 3, 5}};
  const auto empty = velpra_sync::empty_series_record("s", "m");
  const auto merged = velpra_sync::merge_series_records(empty, local, empty);

  std::vector<std::string> read;
  for (const auto& [id, at] : merged.read) read.push_back(id);
  EXPECT_EQ(read, (std::vector<std::string>{"10", "9", "B", "a", "ab"}));
  // The written document lists them in that order too.
  const std::string written = sync::write_series_record(merged);
  // The quotes belong to the searched text, so looking for "a" cannot stop at the start of "ab".
  const auto at = [&](const char* text) { return written.find(text); };
  EXPECT_LT(at("\"10\""), at("\"9\""));
  EXPECT_LT(at("\"9\""), at("\"B\""));
  EXPECT_LT(at("\"B\""), at("\"a\""));
  EXPECT_LT(at("\"a\""), at("\"ab\""));

  std::vector<std::pair<std::string, std::uint32_t>> marks;
  for (const auto& b : merged.bookmarks) marks.emplace_back(b.chapter, b.page);
  EXPECT_EQ(marks, (std::vector<std::pair<std::string, std::uint32_t>>{
                       {"c0", 5}, {"c1", 2}, {"c1", 3}, {"c1", 10}, {"c1", 2'147'483'648u}}));
}

// Pinned entries are chosen whatever their age and take none of the twenty places: 25 unpinned and
// 3 pinned entries give 23 keys, and with no unpinned entries the pinned ones still come through.
TEST(SyncRecordOrders, PublishedCubariRecordsArePinnedAndTheTwentyLatest) {
  struct Case {
    const char* name;
    int unpinned;
    int pinned;
  } cases[] = {{"25 and 3", 25, 3}, {"7 unpinned", 7, 1}, {"pinned only", 0, 2}};
  for (const auto& c : cases) {
    std::unordered_map<std::string, cubari_sync::LocalEntry> local;
    std::set<std::string> expected;
    for (int i = 0; i < c.unpinned; ++i) {
      cubari_sync::LocalEntry entry;
      entry.record.timestamp = 1000.0 + i;
      const std::string key = "u" + std::to_string(i);
      // Timestamps grow with i, so the latest twenty are the highest indexes. With 25 entries that
      // is u5 to u24; with 7 the bound is -13 and all seven are expected.
      if (i >= c.unpinned - 20) expected.insert(key);
      local.emplace(key, std::move(entry));
    }
    for (int i = 0; i < c.pinned; ++i) {
      cubari_sync::LocalEntry entry;
      entry.record.pinned = true;
      entry.record.timestamp = -1.0 - i;  // older than every unpinned one
      const std::string key = "p" + std::to_string(i);
      expected.insert(key);
      local.emplace(key, std::move(entry));
    }
    const auto chosen = cubari_sync::select_published_docs(local);
    // Both sides are compared as sets, so this checks which keys are chosen and not the order they
    // come in.
    EXPECT_EQ(std::set<std::string>(chosen.begin(), chosen.end()), expected) << c.name;
  }
}

TEST(SyncRecordOrders, PublishedTimestampsFollowTheTotalOrder) {
  // 22 unpinned: NaN above +inf, -0 below +0, -NaN below everything; the two lowest drop out.
  std::unordered_map<std::string, cubari_sync::LocalEntry> local;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Negation flips just the sign bit, which is what tells the two zeros and the two NaNs apart
  // here. The < operator finds the zeros equal and is false for any NaN, so it could not settle
  // which records drop out; a total order gives each value a fixed place.
  std::vector<std::pair<std::string, double>> records = {
      {"nan", nan}, {"inf", INFINITY}, {"plus-zero", 0.0}, {"minus-zero", -0.0},
      {"minus-nan", -nan}};
  // These seventeen and the five special values make 22 records, two more than the limit. The
  // smallest here is 1.0, above both zeros, which leaves minus-zero and minus-nan as the lowest
  // two.
  for (int i = 0; i < 17; ++i) records.emplace_back("n" + std::to_string(i), 1.0 + i);
  for (const auto& [key, timestamp] : records) {
    cubari_sync::LocalEntry entry;
    entry.record.timestamp = timestamp;
    local.emplace(key, std::move(entry));
  }
  const auto chosen = cubari_sync::select_published_docs(local);
  EXPECT_EQ(chosen.size(), 20u);
  EXPECT_TRUE(chosen.contains("nan"));
  EXPECT_TRUE(chosen.contains("plus-zero"));
  EXPECT_FALSE(chosen.contains("minus-zero"));
  EXPECT_FALSE(chosen.contains("minus-nan"));
}

// The time decides first, newest at the top, and the pin counts only between equal times: "p"
// passes "u" at 50, while "old" stays last at 10 although it is pinned.
TEST(HistoryListOrder, EqualTimesPutThePinnedEntryFirst) {
  auto db = storage::testing::memory_database();
  // Stored unpinned first, so only the order puts the pinned entry ahead.
  for (const auto& [id, pinned, at] : {std::tuple{"u", false, 50}, std::tuple{"p", true, 50},
                                       std::tuple{"new", false, 60}, std::tuple{"old", true, 10}}) {
    auto added = db.with_connection([&](storage::Connection& c) {
      // The statement names no columns, so the values fill them by position and must keep the
      // table's column order.
      return c.execute("INSERT INTO history VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                       std::string_view("s"), std::string_view(id),
                       records::manga_to_json(storage::testing::manga("s", id)),
                       std::string_view("c"), std::string_view("label"), pinned,
                       static_cast<std::int64_t>(at));
    });
    ASSERT_TRUE(added);
  }
  auto listed = storage::list_history(db, 500);
  ASSERT_TRUE(listed);
  std::vector<std::string> ids;
  for (const auto& entry : *listed) ids.push_back(entry.manga.id.text);
  EXPECT_EQ(ids, (std::vector<std::string>{"new", "p", "u", "old"}));
}

// The names arrive as b, B, a and come back by byte value, upper case first. The entry "sub/",
// whose name ends in a slash, is not in the listing.
TEST(SyncRecordOrders, RemoteFolderListingByNameBytes) {
  const auto listed = remote_storage::parse_folder_listing(
      R"({"items":{"b":{"ETag":"1"},"B":{"ETag":"2"},"a":{"ETag":"3"},"sub/":{"ETag":"4"}}})");
  ASSERT_TRUE(listed);
  std::vector<std::string> names;
  for (const auto& item : *listed) names.push_back(item.name);
  EXPECT_EQ(names, (std::vector<std::string>{"B", "a", "b"}));
}

// A number that cannot be read ranks above "-inf" but below "-0", as "x" shows in the second case,
// so it comes first only where no "-inf" or "-nan" is present. Texts that read as the same value,
// such as "10" and "1e1", stay in the order they arrived.
TEST(ManifestChapterOrder, NumbersByTotalOrderUnreadableFirst) {
  struct Case {
    std::vector<std::string> numbers;
    std::vector<std::string> expected;
  } cases[] = {
      {{"10", "2", "1.5", "extra", "1e1", "inf"}, {"extra", "1.5", "2", "10", "1e1", "inf"}},
      {{"nan", "inf", "-inf", "x", "-nan", "0", "-0"}, {"-nan", "-inf", "x", "-0", "0", "inf", "nan"}},
      // Blanks, commas and empty texts do not read; they keep the order they came in.
      {{"2", " 1", "1,5", "", "1"}, {" 1", "1,5", "", "1", "2"}},
  };
  for (const auto& c : cases) {
    std::vector<records::Chapter> chapters;
    for (const auto& n : c.numbers) chapters.push_back({.id = {n}, .number = n});
    // The vector is reordered in place, so the loop below reads the result from the same object.
    cubari::order_chapters(chapters);
    std::vector<std::string> got;
    for (const auto& ch : chapters) got.push_back(ch.number);
    EXPECT_EQ(got, c.expected);
  }
}

}  // namespace
}  // namespace velpra
