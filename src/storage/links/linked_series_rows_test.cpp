/*
 * Links two of four series, saves a history row for each, and checks the order, the collapsing of
 * the linked pair and the limit in what query_linked_series returns.
 */
#include "src/storage/links/linked_series_rows.h"

#include <gtest/gtest.h>

#include "src/storage/history.h"
#include "src/storage/links/series_links.h"

namespace velpra::storage {
namespace {

records::Manga series(std::string source, std::string id) {
  records::Manga m;
  m.attribution.source.text = std::move(source);
  m.id.text = std::move(id);
  // Read from m.id.text because id has been moved from by now.
  m.title = m.id.text;
  return m;
}

TEST(QueryLinkedSeries, PinnedFirstThenLatestOneRowPerTitle) {
  auto db = *open_memory_database();
  auto a = series("s", "a");
  auto b = series("s", "b");
  auto linked = series("t", "b-copy");
  auto pinned = series("s", "old");
  ASSERT_TRUE(link_series(db, b, linked));
  ASSERT_TRUE(save_history_entry(db, a, {"1"}, "Ch. 1", false, 100));
  ASSERT_TRUE(save_history_entry(db, b, {"2"}, "Ch. 2", false, 300));
  ASSERT_TRUE(save_history_entry(db, linked, {"3"}, "Ch. 3", false, 200));
  ASSERT_TRUE(save_history_entry(db, pinned, {"4"}, "Ch. 4", true, 50));
  auto rows = query_linked_series(db);
  ASSERT_TRUE(rows);
  std::vector<std::string> order;
  for (const auto& row : *rows) order.push_back(row.series.second.text);
  // "old" leads at time 50 because it is pinned; "b" at 300 follows; "b-copy" at 200 is dropped as
  // a later row of the same title; "a" at 100 comes last.
  EXPECT_EQ(order, (std::vector<std::string>{"old", "b", "a"}));
  EXPECT_EQ((*rows)[1].chapter_label, "Ch. 2");
  EXPECT_EQ((*rows)[1].updated_at, 300);
  EXPECT_EQ(query_linked_series(db, 2)->size(), 2u);
}

}  // namespace
}  // namespace velpra::storage
