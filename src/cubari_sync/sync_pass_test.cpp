/*
 * Runs whole sync passes against a fake storage server and an in-memory library, and tests the
 * merge rules and the time conversion on their own. A typical test fills the library through
 * read_locally and the server through fake.put, runs a pass, and compares the counts, the
 * library's reads, the server's documents and the mirror rows. The mirror carries over between
 * passes of one test, so the second pass in a test depends on what the first one recorded.
 */
#include "src/cubari_sync/sync_pass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "src/cubari_sync/chapter_sets.h"
#include "src/remote_storage/testing/fake_storage.h"
#include "src/storage/history.h"
#include "src/storage/links/series_links.h"
#include "src/storage/links/linked_history.h"
#include "src/storage/read_marks.h"
#include "src/storage/sync_mirror.h"
#include "src/testing/storage/test_database.h"

namespace velpra::cubari_sync {
namespace {

using net::testing::HttpsTestServer;
using remote_storage::testing::FakeStorage;
using remote_storage::testing::run_awaitable;

records::Manga mangadex(std::string id) {
  records::Manga m;
  m.attribution.source.text = "mangadex";
  m.attribution.source_name = "MangaDex";
  m.attribution.original_url = *url::parse("https://mangadex.org/title/" + id);
  m.id.text = std::move(id);
  m.title = "Title " + m.id.text;
  return m;
}

// Builds a document for a mangadex series, with the timestamp in milliseconds. chapters must be
// the text of a JSON array, as the parse result is dereferenced unchecked.
std::string doc_json(std::string_view slug, std::string_view chapters, double timestamp = 1000000,
                     bool pinned = false) {
  payloads::CubariSeries r;
  r.slug = std::string(slug);
  r.source = "mangadex";
  r.title = "Remote";
  r.timestamp = timestamp;
  r.pinned = pinned;
  auto parsed = json::parse(chapters);
  r.chapters = *parsed->as_array();
  return payloads::write_cubari_series(r);
}

class CubariSyncTest : public ::testing::Test {
 protected:
  // The order of these members matters: the server is built on io, the fake on the server, and
  // access on all of them.
  asio::io_context io;
  HttpsTestServer server{io};
  FakeStorage fake{server};
  remote_storage::StorageAccess access = remote_storage::testing::fake_access(io, server, fake);
  storage::LibraryDatabase db = *storage::open_memory_database();
  std::vector<std::string> warnings;

  std::expected<sync::SyncCounts, sync::SyncError> run(bool adult = true) {
    CubariSyncOptions options;
    // Warnings are collected here instead of going to the log, so tests can count them.
    options.warn = [this](std::string_view message, std::string_view error) {
      warnings.push_back(std::string(message) + ": " + std::string(error));
    };
    return run_awaitable(io, run_cubari_sync(db, access, adult, std::move(options)));
  }
  sync::SyncCounts counts(bool adult = true) {
    auto result = run(adult);
    EXPECT_TRUE(result) << (result ? "" : sync::display(result.error()));
    return result.value_or(sync::SyncCounts{});
  }

  // Marks the chapters read and writes a history entry on the last one listed, at a time in
  // seconds. An empty list leaves no read marks but still writes an entry, on ch-0. A failed
  // assertion leaves this helper, not the calling test.
  void read_locally(const records::Manga& m, std::vector<std::string> chapters, std::int64_t at,
                    bool pinned = false) {
    std::vector<records::ChapterId> ids;
    for (auto& c : chapters) ids.push_back({"ch-" + c});
    ASSERT_TRUE(storage::set_chapter_read(db, records::series_ref(m), ids, true, at));
    ASSERT_TRUE(storage::save_history_entry(db, m, ids.empty() ? records::ChapterId{"ch-0"} : ids.back(),
                                            "Ch.", pinned, at));
  }
  std::set<std::string> library_reads(const records::Manga& m) {
    auto read = storage::get_read_chapters_with_links(db, records::series_ref(m));
    std::set<std::string> out;
    for (auto& id : *read) out.insert(id.text);
    return out;
  }
  // The document must exist: at() throws for a name the server does not hold.
  ChapterSet server_chapters(const std::string& name) {
    auto record = payloads::parse_cubari_series(fake.documents.at("cubari/series/" + name).body);
    return chapter_set_from_json(*record);
  }
  std::map<std::string, std::string> mirror_etags() {
    std::map<std::string, std::string> out;
    auto rows = storage::list_cubari_sync_docs(db);
    for (auto& row : *rows) out[row.doc] = row.etag;
    return out;
  }
};

TEST_F(CubariSyncTest, EmptyBothSidesListsOnceAndEmptiesTheMirror) {
  // The row has neither a document nor a series behind it, so the pass reaches it through the
  // mirror's names alone and removes it.
  ASSERT_TRUE(storage::save_cubari_sync_doc(db, "gone", storage::SyncDocState{"e", doc_json("g", "[]")}));
  EXPECT_EQ(counts(), (sync::SyncCounts{0, 0}));
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_TRUE(mirror_etags().empty());
}

TEST_F(CubariSyncTest, BothSidesAddAndAnUnchangedDocumentIsNotReadAgain) {
  auto m = mangadex("m1");
  read_locally(m, {"6"}, 500);
  fake.put("cubari/series/mangadex-m1", doc_json("m1", R"(["5"])", 400000.0));
  // Chapter 5 goes to the library and chapter 6 to the server, hence one applied and one pushed.
  // The row then holds the ETag of the new document, which lets the second pass skip reading it.
  EXPECT_EQ(counts(), (sync::SyncCounts{1, 1}));
  EXPECT_EQ(library_reads(m), (std::set<std::string>{"ch-5", "ch-6"}));
  EXPECT_EQ(server_chapters("mangadex-m1"), (ChapterSet{"5", "6"}));
  EXPECT_EQ(mirror_etags().at("mangadex-m1"), fake.documents.at("cubari/series/mangadex-m1").etag);

  auto before = server.requests().size();
  EXPECT_EQ(counts(), (sync::SyncCounts{0, 0}));
  EXPECT_EQ(server.requests().size(), before + 1);  // the listing only
}

TEST_F(CubariSyncTest, RemovalSinceTheLastRunPropagates) {
  auto m = mangadex("m1");
  read_locally(m, {"3", "4"}, 500);
  EXPECT_EQ(counts(), (sync::SyncCounts{0, 1}));
  EXPECT_EQ(server_chapters("mangadex-m1"), (ChapterSet{"3", "4"}));
  std::vector<records::ChapterId> four{{"ch-4"}};
  // Now the mirror and the server hold {3,4} and the library {3}. Chapter 4 was seen before and is
  // missing on one side, so the merge drops it instead of marking it read again.
  ASSERT_TRUE(storage::set_chapter_read(db, records::series_ref(m), four, false, 0));
  EXPECT_EQ(counts().pushed, 1u);
  EXPECT_EQ(server_chapters("mangadex-m1"), (ChapterSet{"3"}));
  EXPECT_EQ(library_reads(m), (std::set<std::string>{"ch-3"}));
}

TEST_F(CubariSyncTest, PublishSetLimitsCreation) {
  for (int i = 0; i < 25; ++i) read_locally(mangadex("u" + std::to_string(i)), {"1"}, 1000 + i);
  // The times run from 1000 for u0 to 1024 for u24. The latest 20 are u5 to u24, so u4 is the
  // first one left out.
  EXPECT_EQ(counts().pushed, 20u);
  EXPECT_FALSE(fake.documents.contains("cubari/series/mangadex-u4"));
  EXPECT_TRUE(fake.documents.contains("cubari/series/mangadex-u5"));
  for (int i = 0; i < 3; ++i) read_locally(mangadex("p" + std::to_string(i)), {"1"}, 10, true);
  fake.documents.clear();
  // The mirror has to be cleared along with the server. With the rows still there, the missing
  // documents would count as lost by the server and would not be created again.
  ASSERT_TRUE(storage::clear_cubari_sync_state(db));
  // The pinned three are older than all the others but take none of the 20 places: 3 + 20 = 23.
  EXPECT_EQ(counts().pushed, 23u);
}

TEST_F(CubariSyncTest, ConflictOnUpdateCountsAndKeepsTheMirror) {
  auto m = mangadex("m1");
  read_locally(m, {"1"}, 500);
  counts();
  auto mirror_before = *storage::list_cubari_sync_docs(db);
  read_locally(m, {"2"}, 600);
  fake.fail_next["PUT cubari/series/mangadex-m1"] = 412;
  // The refused put still counts as pushed. Nothing is applied, since the merge adds nothing the
  // library lacks, and the row keeps the old base so a later pass can merge again.
  EXPECT_EQ(counts(), (sync::SyncCounts{0, 1}));
  EXPECT_EQ(*storage::list_cubari_sync_docs(db), mirror_before);
}

TEST_F(CubariSyncTest, MissingListedDocumentEndsTheRun) {
  fake.put("cubari/series/x", doc_json("x", R"(["1"])"));
  // The listing still names the document but reading it gives 404, as when it is deleted between
  // the two requests. The pass fails instead of taking the document as gone.
  fake.fail_next["GET cubari/series/x"] = 404;
  auto result = run();
  ASSERT_FALSE(result);
  auto* remote = std::get_if<sync::SyncError::Remote>(&result.error().kind);
  ASSERT_TRUE(remote);
  EXPECT_TRUE(remote_storage::is_http_status(remote->error, 404));
}

TEST_F(CubariSyncTest, RemoteOnlyDocuments) {
  fake.put("cubari/series/far", doc_json("far", R"(["2", "10"])", 1e300, true));
  fake.put("cubari/series/none", doc_json("none", "[]"));
  fake.put("cubari/series/adult", R"({"slug":"1","source":"nhentai","chapters":["1"]})");
  fake.put("cubari/series/bad", R"({"slug":"b","source":"md","timestamp":"1"})");
  // Only far is imported. none has no chapters, adult is refused because adult sources are off for
  // this run, and bad has a timestamp that is a string, so it cannot be read and gives the one
  // warning.
  EXPECT_EQ(counts(false), (sync::SyncCounts{1, 0}));
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(warnings[0].starts_with("skipped an unreadable Cubari record: ")) << warnings[0];
  EXPECT_EQ(library_reads(mangadex("far")), (std::set<std::string>{"ch-10", "ch-2"}));
  auto rows = *storage::query_linked_series(db);
  ASSERT_EQ(rows.size(), 1u);
  // A time far in the future is kept as it is, within the 64-bit range.
  EXPECT_EQ(rows[0].updated_at, std::numeric_limits<std::int64_t>::max());
  // The latest chapter is chosen by number: as text, "2" would come after "10".
  EXPECT_EQ(rows[0].chapter_id.text, "ch-10");
  EXPECT_EQ(rows[0].chapter_label, "Ch. 10");
  EXPECT_TRUE(rows[0].pinned);
  // The documents that were not imported get no row, so a later pass looks at them again.
  EXPECT_EQ(mirror_etags(), (std::map<std::string, std::string>{
                                {"far", fake.documents.at("cubari/series/far").etag}}));
}

TEST_F(CubariSyncTest, LibraryDroppedSeriesIsDeletedAndServerLossIsNotRecreated) {
  auto kept = mangadex("k");
  read_locally(kept, {"1"}, 500);
  fake.put("cubari/series/d", doc_json("d", R"(["1"])"));
  counts();
  ASSERT_TRUE(storage::remove_series_history(db, records::series_ref(mangadex("d"))));
  fake.documents.erase("cubari/series/mangadex-k");
  // The one push is the deletion of d, which the server still held unchanged. Series k lost its
  // document, but its library time is no later than the mirror's, so it is left alone and its row
  // gets the ETag "-".
  EXPECT_EQ(counts(), (sync::SyncCounts{0, 1}));
  EXPECT_FALSE(fake.documents.contains("cubari/series/d"));
  EXPECT_EQ(mirror_etags(), (std::map<std::string, std::string>{{"mangadex-k", "-"}}));
  // Reading at 600 is later than the mirror's 500, so the document is created again with both
  // chapters.
  read_locally(kept, {"2"}, 600);
  EXPECT_EQ(counts().pushed, 1u);
  EXPECT_EQ(server_chapters("mangadex-k"), (ChapterSet{"1", "2"}));
}

TEST_F(CubariSyncTest, TextsMergeAndOnlyTheTitleIsWorthAWrite) {
  auto titled = mangadex("t");
  read_locally(titled, {"1"}, 500);
  auto plain = payloads::parse_cubari_series(doc_json("t", R"(["1"])", 500000.0));
  // A blank title counts as missing, so the library's title fills it in and the document is
  // written.
  plain->title = " ";
  fake.put("cubari/series/mangadex-t", payloads::write_cubari_series(*plain));
  auto covered = mangadex("c");
  covered.cover = *url::parse("https://c.example/c.png");
  read_locally(covered, {"1"}, 500);
  fake.put("cubari/series/mangadex-c", doc_json("c", R"(["1"])", 500000.0));
  EXPECT_EQ(counts(), (sync::SyncCounts{0, 1}));
  EXPECT_EQ(payloads::parse_cubari_series(fake.documents.at("cubari/series/mangadex-t").body)->title,
            "Title t");
  // The cover only the library knows lands in the mirror row, not on the server.
  auto rows = *storage::list_cubari_sync_docs(db);
  auto row = std::find_if(rows.begin(), rows.end(), [](auto& r) { return r.doc == "mangadex-c"; });
  ASSERT_NE(row, rows.end());
  EXPECT_EQ(payloads::parse_cubari_series(row->record)->cover_url, "https://c.example/c.png");
  EXPECT_EQ(payloads::parse_cubari_series(fake.documents.at("cubari/series/mangadex-c").body)->cover_url, "");
}

TEST_F(CubariSyncTest, UnreadableDocumentBlocksItsOwnCreation) {
  auto m = mangadex("m1");
  read_locally(m, {"1"}, 500);
  fake.put("cubari/series/mangadex-m1", R"({"slug":"m1","source":"mangadex","timestamp":"5"})");
  // The pass takes the unreadable document as absent and tries to create it. The attempt counts as
  // pushed, but the create-only header checked below makes the server refuse it, and no row is
  // kept.
  EXPECT_EQ(counts(), (sync::SyncCounts{0, 1}));
  EXPECT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(mirror_etags().empty());
  EXPECT_EQ(server.requests().back().header("if-none-match"), "*");
}

TEST_F(CubariSyncTest, ReadsOnALinkedCopysDocumentLandOnThatCopy) {
  auto preferred = mangadex("p");
  records::Manga copy;
  copy.attribution.source.text = "cubari-proxy:imgur";
  copy.attribution.source_name = "Imgur";
  copy.attribution.original_url = *url::parse("https://cubari.moe/read/imgur/a/");
  copy.id.text = "imgur:a";
  // The copy is linked to a preferred mangadex series but has a document of its own on the server,
  // so chapter 7 read there has to be marked on the copy.
  ASSERT_TRUE(storage::link_series(db, preferred, copy));
  ASSERT_TRUE(storage::save_history_entry(db, copy, {"1"}, "Ch. 1", false, 500));
  fake.put("cubari/series/custom", R"({"slug":"p","source":"md","chapters":["1"],"timestamp":500000})");
  fake.put("cubari/series/imgur-a", R"({"slug":"a","source":"imgur","chapters":["7"],"timestamp":400000})");
  auto result = counts();
  EXPECT_GE(result.applied, 1u);
  auto reads = storage::get_read_chapters_with_links(db, records::series_ref(copy));
  EXPECT_TRUE(reads->contains(records::ChapterId{"7"}));
  // The linked document has to stay on the server, and its row has to be kept so that the next
  // pass does not take chapter 7 as new.
  EXPECT_TRUE(fake.documents.contains("cubari/series/imgur-a"));
  EXPECT_TRUE(mirror_etags().contains("imgur-a"));
  EXPECT_TRUE(mirror_etags().contains("custom"));
}

TEST(CubariMerge, ThreeWayRules) {
  auto rec = [](std::string chapters, bool pinned, double ts, std::string title = "") {
    // The member z stands for one that another client added; the merge has to carry it over in
    // extra.
    auto r = *payloads::parse_cubari_series(R"({"slug":"s","source":"md","z":1,"chapters":)" + chapters + "}");
    r.pinned = pinned;
    r.timestamp = ts;
    r.title = std::move(title);
    return r;
  };
  auto remote = rec(R"(["1","4","5"])", true, 10, " ");
  auto local = rec(R"(["1","6"])", false, 20, "Local");
  auto mirror = rec(R"(["1","4"])", true, 5);
  auto merged = merge_cubari_records(remote, local, &mirror);
  // 4 is in the mirror but gone from the library, so it is dropped; 5 and 6 are new on one side
  // each and stay.
  EXPECT_EQ(chapter_set_from_json(merged), (ChapterSet{"1", "5", "6"}));
  EXPECT_FALSE(merged.pinned);  // unpinned in the library since the last run
  EXPECT_EQ(merged.title, "Local");
  EXPECT_EQ(merged.timestamp, 20);
  EXPECT_EQ(merged.extra, remote.extra);
  auto without_base = merge_cubari_records(remote, local, nullptr);
  // Without a mirror 4 can no longer count as removed, and the remote pin alone is enough to keep
  // the record pinned.
  EXPECT_EQ(chapter_set_from_json(without_base), (ChapterSet{"1", "4", "5", "6"}));
  EXPECT_TRUE(without_base.pinned);
}

// A merged record's time before 1970 is the read time of what it marks read, as it stands.
TEST_F(CubariSyncTest, AMergedTimeBefore1970MarksReadAtThatTime) {
  auto m = mangadex("old");
  // The empty list gives the series a history entry at -10 without read marks, so chapter 5 can
  // come only from the document.
  read_locally(m, {}, -10);
  fake.put("cubari/series/mangadex-old", doc_json("old", R"(["5"])", -20000));
  counts();
  // The later of -20000 ms and the library's -10 seconds is -10 seconds. Chapter 5 is stored with
  // that time; the default conversion would have made it 0.
  EXPECT_EQ(storage::testing::rows(db, "SELECT chapter_id, read_at FROM read_chapters"),
            std::vector<std::string>{"ch-5|-10"});
}

TEST(LibraryReadTime, CutsToWholeSecondsWithinTheSignedRange) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  struct Case {
    double timestamp_ms;
    bool keep_negative;
    std::int64_t seconds;
  } cases[] = {
      {1'700'000'000'999.0, false, 1'700'000'000},
      {std::nan(""), false, 0},
      {-5000, false, 0},
      // Far in the future stays far in the future: nothing but the range bounds it.
      {4'102'444'800'000.0, false, 4'102'444'800},
      {1e300, false, kMax},
      {std::numeric_limits<double>::infinity(), false, kMax},
      // A merged record's time before 1970 stays negative; NaN is still 0.
      {-5999, true, -5},
      {std::nan(""), true, 0},
      {-1e300, true, std::numeric_limits<std::int64_t>::min()},
      {1e300, true, kMax},
  };
  for (const Case& c : cases) {
    // The inputs are printed on failure because the loop reports the same source line for all
    // cases.
    EXPECT_EQ(library_read_time(c.timestamp_ms, c.keep_negative), c.seconds)
        << c.timestamp_ms << " " << c.keep_negative;
  }
}

}  // namespace
}  // namespace velpra::cubari_sync
