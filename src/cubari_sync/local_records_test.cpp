/*
 * Checks which records the library yields, using an in-memory database filled through the ordinary
 * storage calls. Each test visits one or more series, sometimes links copies or supplies known
 * documents, and then looks at the local and linked parts of the plan. Known documents are bare
 * records under names chosen so that the result shows which one was used.
 */
#include "src/cubari_sync/local_records.h"

#include <gtest/gtest.h>

#include "src/storage/history.h"
#include "src/storage/links/series_links.h"
#include "src/storage/read_marks.h"

namespace velpra::cubari_sync {
namespace {

records::Manga series(std::string source, std::string id, std::string title = "T") {
  records::Manga m;
  m.attribution.source.text = std::move(source);
  m.id.text = std::move(id);
  m.title = std::move(title);
  m.attribution.source_name = "S";
  m.attribution.original_url = *url::parse("https://s.example/x");
  return m;
}

class LocalRecordsTest : public ::testing::Test {
 protected:
  storage::LibraryDatabase db = *storage::open_memory_database();

  // The time is in seconds. A failed ASSERT here ends this helper but not the test that called it.
  void visit(const records::Manga& m, std::int64_t at, bool pinned = false) {
    ASSERT_TRUE(storage::save_history_entry(db, m, records::ChapterId{"c"}, "Ch. 1", pinned, at));
  }
  void read(const records::Manga& m, std::vector<records::ChapterId> ids) {
    ASSERT_TRUE(storage::set_chapter_read(db, records::series_ref(m), ids, true, 5));
  }
};

TEST_F(LocalRecordsTest, HistorySeriesWithoutDocumentGetsANewName) {
  auto md = series("mangadex", "u-1", "Blue");
  md.cover = *url::parse("https://c.example/b.png");
  visit(md, 100, true);
  // "other" lacks the "ch-" prefix, so it is missing from the chapters expected below.
  read(md, {{"ch-1"}, {"ch-2.5"}, {"other"}});
  // Neither this series nor the next gives a record: the query keeps this one from leading back to
  // its own id, and a guya series has no record name.
  auto manifest = series("cubari-manifest", "https://gist.githubusercontent.com/u/1/raw/m.json?x=1");
  visit(manifest, 50);
  auto guya = series("guya", "g");
  visit(guya, 40);
  auto plan = build_local_cubari_records(db, {}, {});
  ASSERT_TRUE(plan);
  ASSERT_EQ(plan->local.size(), 1u);
  const auto& entry = plan->local.at("mangadex-u-1");
  EXPECT_EQ(payloads::write_cubari_sync_record(entry.record),
            R"({"slug":"u-1","source":"mangadex","url":"/read/mangadex/u-1/","title":"Blue",)"
            R"("coverUrl":"https://c.example/b.png","timestamp":100000.0,"chapters":["1","2.5"],"pinned":true})");
  EXPECT_TRUE(entry.numbered_chapters);
  EXPECT_TRUE(plan->linked.empty());
}

TEST_F(LocalRecordsTest, LinkedCopyWritesIntoThePreferredCopysDocument) {
  auto preferred = series("mangadex", "p");
  auto copy = series("cubari-proxy:imgur", "imgur:a");
  ASSERT_TRUE(storage::link_series(db, preferred, copy));
  // The copy alone is visited, so the history row belongs to it, while the record is made for the
  // preferred series it is linked to.
  visit(copy, 200);
  // The name "custom" does not follow from source and slug, which shows that a known document
  // keeps its name and its source word "md" instead of moving to "mangadex-p".
  RecordMap remote{{"custom", {"e1", bare_record("p", "md")}}};
  RecordMap mirror{{"imgur-a", {"e2", bare_record("a", "imgur")}}};
  // The mirror knows the copy and the remote list the preferred series. Group order counts before
  // the origin of a document, so the remote one is chosen and the mirror's becomes linked.
  auto plan = build_local_cubari_records(db, mirror, remote);
  ASSERT_TRUE(plan);
  ASSERT_EQ(plan->local.size(), 1u);
  const auto& entry = plan->local.at("custom");
  EXPECT_EQ(entry.record.source, "md");
  EXPECT_EQ(entry.record.slug, "p");
  EXPECT_EQ(entry.record.url, "/read/md/p/");
  EXPECT_EQ(entry.row.series, records::series_ref(copy));
  ASSERT_EQ(plan->linked.size(), 1u);
  EXPECT_EQ(plan->linked.at("imgur-a").manga.id.text, "imgur:a");
}

// A series that a mirror document and a remote document both name is written into the mirror's.
TEST_F(LocalRecordsTest, AMirrorDocumentWinsOverARemoteOneForTheSameSeries) {
  auto md = series("mangadex", "p");
  visit(md, 100);
  RecordMap mirror{{"kept", {"e1", bare_record("p", "md")}}};
  // The padded slug and the other source word still name the same series, since both are
  // normalised before lookup.
  RecordMap remote{{"mangadex-p", {"e2", bare_record(" p ", "mangadex")}}};
  auto plan = build_local_cubari_records(db, mirror, remote);
  ASSERT_TRUE(plan);
  ASSERT_EQ(plan->local.size(), 1u);
  const auto& entry = plan->local.at("kept");
  EXPECT_EQ(entry.record.source, "md");
  EXPECT_EQ(entry.record.url, "/read/md/p/");
  // The losing document names the same series, not another copy, so it is not reported as linked.
  EXPECT_TRUE(plan->linked.empty());
}

// The first copy that can be written for Cubari is the one chosen; when its key names another
// series (its manifest address has a query) the title gives no record, not another copy's.
TEST_F(LocalRecordsTest, AChosenCopyWhoseKeyNamesAnotherSeriesGivesNoRecord) {
  auto manifest = series("cubari-manifest", "https://raw.githubusercontent.com/u/r/m.json?v=2");
  // This copy could be written as "mangadex-m", but the manifest comes first in the group and
  // already yields a key, so this one is never tried.
  auto copy = series("mangadex", "m");
  ASSERT_TRUE(storage::link_series(db, manifest, copy));
  visit(copy, 300);
  auto plan = build_local_cubari_records(db, {}, {});
  ASSERT_TRUE(plan);
  EXPECT_TRUE(plan->local.empty());
  EXPECT_TRUE(plan->linked.empty());
}

}  // namespace
}  // namespace velpra::cubari_sync
