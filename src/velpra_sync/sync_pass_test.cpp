#include "src/velpra_sync/sync_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <utility>

#include "src/remote_storage/testing/fake_storage.h"
#include "src/storage/devices.h"
#include "src/storage/reading_time.h"
#include "src/storage/shelves.h"
#include "src/storage/sync_mirror.h"
#include "src/storage/sync_snapshot.h"
#include "src/sync/own_documents.h"
#include "src/testing/storage/test_database.h"
#include "src/velpra_sync/merge.h"
#include "src/velpra_sync/testing/installation.h"

namespace velpra::velpra_sync {
namespace {

using net::testing::HttpsTestServer;
using remote_storage::testing::FakeStorage;
using remote_storage::testing::run_awaitable;
using sync::SeriesRecord;
using sync::SyncCounts;

constexpr std::int64_t kNow = 1'800'000'000;
constexpr std::int64_t kDay = 86'400;
using testing::Installation;
using testing::library_series;
using testing::seed_differing;
using testing::expect_converged;

std::string doc_path(const SeriesRecord& record) {
  return "velpra/v1/" + sync::series_document_name(record.source, record.manga);
}

class OwnSyncTest : public ::testing::Test {
 protected:
  asio::io_context io;
  HttpsTestServer server{io};
  FakeStorage fake{server};
  remote_storage::StorageAccess access = remote_storage::testing::fake_access(io, server, fake);
  Installation here;

  SyncCounts counts(Installation& who, bool adult = true) {
    auto result = who.run(io, access, adult);
    EXPECT_TRUE(result) << (result ? "" : sync::display(result.error()));
    return result.value_or(SyncCounts{});
  }
  SyncCounts counts(bool adult = true) { return counts(here, adult); }
  net::testing::RecordedRequest last(std::string_view method) {
    const auto all = server.requests();
    auto it = std::find_if(all.rbegin(), all.rend(), [&](const auto& r) { return r.method == method; });
    if (it == all.rend()) {
      ADD_FAILURE() << "no " << method << " request";
      return {};
    }
    return *it;
  }
  // The requests since `from`, as "METHOD path" below the storage root.
  std::vector<std::string> requests_since(std::size_t from) {
    std::vector<std::string> out;
    const auto& all = server.requests();
    for (std::size_t i = from; i < all.size(); ++i) {
      std::string target = all[i].target;
      if (target.starts_with("/storage/")) target.erase(0, 9);
      out.push_back(all[i].method + " " + target);
    }
    return out;
  }
};

const std::vector<std::string> kListingsOnly = {"GET velpra/v1/", "GET velpra/v1/series/",
                                                "GET velpra/v1/devices/", "GET velpra/v1/stats/"};

TEST_F(OwnSyncTest, UnreadableDocumentsAreSkippedWithTheWarning) {
  const std::map<std::string, std::string> bodies = {
      {"no-v", R"({"shelves":["X"]})"},
      {"v-twice", R"({"v":1,"shelves":["X"],"v":1})"},
      {"v-2", R"({"v":2,"shelves":["X"]})"},
      {"v-minus", R"({"v":-1,"shelves":["X"]})"},
      {"v-fraction", R"({"v":1.5,"shelves":["X"]})"},
      {"array", R"([{"v":1,"shelves":["X"]}])"},
      {"trailing", R"({"v":1,"shelves":["X"]} x)"},
      {"shelves-twice", R"({"v":1,"shelves":["X"],"shelves":["Y"]})"},
  };
  for (const auto& [name, body] : bodies) fake.put("velpra/v1/" + name, body);
  // Readable: leading white space and keys the record does not know.
  fake.put("velpra/v1/shelves", " \n{\"unknown\":[1],\"v\":1,\"shelves\":[\"A\"]}");

  EXPECT_EQ(counts(), (SyncCounts{1, 1}));  // shelves applied; own devices document created
  std::vector<std::string> want;
  for (const auto& entry : bodies) want.push_back(entry.first);
  std::ranges::sort(here.warnings);
  EXPECT_EQ(here.warnings, want);
  EXPECT_EQ(here.shelves(), std::vector<std::string>{"A"});
  for (const auto& [doc, state] : here.mirror()) {
    EXPECT_FALSE(bodies.contains(doc)) << doc;
  }
}

TEST_F(OwnSyncTest, AShelfListOfAnotherVersionIsLeftOutWithTheWarning) {
  ASSERT_TRUE(storage::replace_shelves(here.db, std::vector<std::string>{"A"}));
  const std::string newer = R"({"v":2,"shelves":["B"]})";
  fake.put("velpra/v1/shelves", newer);
  static_cast<void>(counts());
  EXPECT_EQ(here.warnings, std::vector<std::string>{"shelves"});
  EXPECT_EQ(here.shelves(), std::vector<std::string>{"A"});
  EXPECT_EQ(fake.documents.at("velpra/v1/shelves").body, newer);
}

TEST_F(OwnSyncTest, ShelvesMergeOverTheMirrorBase) {
  ASSERT_TRUE(storage::replace_shelves(here.db, std::vector<std::string>{"A", "B"}));
  ASSERT_TRUE(storage::save_sync_doc(here.db, "shelves",
                                     storage::SyncDocState{"old", R"({"shelves":["A","B"]})"}));
  const auto etag = fake.put("velpra/v1/shelves", R"({"v":1,"shelves":["B","A","C"]})");
  const auto before = server.requests().size();
  EXPECT_EQ(counts().applied, 1u);
  EXPECT_EQ(here.shelves(), (std::vector<std::string>{"B", "A", "C"}));
  EXPECT_EQ(here.mirror().at("shelves"), (storage::SyncDocState{etag, R"({"shelves":["B","A","C"]})"}));
  for (const auto& request : requests_since(before)) {
    EXPECT_NE(request, "PUT velpra/v1/shelves");
  }
}

TEST_F(OwnSyncTest, AMergedShelfListIsWrittenOnTheListedETag) {
  // A removed here, C added there since the base: both changes stand, and the write may only
  // replace the very document it merged with.
  ASSERT_TRUE(storage::replace_shelves(here.db, std::vector<std::string>{"A"}));
  ASSERT_TRUE(storage::save_sync_doc(here.db, "shelves",
                                     storage::SyncDocState{"old", R"({"shelves":["A","B"]})"}));
  const auto listed = fake.put("velpra/v1/shelves", R"({"v":1,"shelves":["A","B","C"]})");
  const auto before = server.requests().size();
  EXPECT_EQ(counts().applied, 1u);
  EXPECT_EQ(here.shelves(), (std::vector<std::string>{"A", "C"}));
  const auto& doc = fake.documents.at("velpra/v1/shelves");
  EXPECT_EQ(doc.body, R"({"v":1,"shelves":["A","C"]})");
  EXPECT_EQ(here.mirror().at("shelves"), (storage::SyncDocState{doc.etag, R"({"shelves":["A","C"]})"}));
  const auto& all = server.requests();
  const auto put = std::find_if(all.begin() + static_cast<std::ptrdiff_t>(before), all.end(),
                                [](const auto& r) {
                                  return r.method == "PUT" && r.path().ends_with("velpra/v1/shelves");
                                });
  ASSERT_NE(put, all.end());
  EXPECT_EQ(put->header("if-match"), "\"" + listed + "\"");
}

TEST_F(OwnSyncTest, DocumentCycleReadsWritesAndConflicts) {
  // A conflicting write counts as pushed, keeps the mirror as it was, and the pass goes on.
  ASSERT_TRUE(storage::replace_shelves(here.db, std::vector<std::string>{"A"}));
  fake.fail_next["PUT velpra/v1/shelves"] = 412;
  EXPECT_EQ(counts(), (SyncCounts{0, 2}));
  EXPECT_FALSE(here.mirror().contains("shelves"));
  EXPECT_FALSE(fake.documents.contains("velpra/v1/shelves"));

  // The next pass writes it; then an unchanged listing reads it from the mirror, unless the
  // mirror's text no longer parses.
  EXPECT_EQ(counts(), (SyncCounts{0, 1}));
  ASSERT_TRUE(here.mirror().contains("shelves"));
  auto before = server.requests().size();
  counts();
  EXPECT_EQ(std::ranges::count(requests_since(before), "GET velpra/v1/shelves"), 0);
  ASSERT_TRUE(storage::save_sync_doc(
      here.db, "shelves", storage::SyncDocState{here.mirror().at("shelves").etag, "{damaged"}));
  before = server.requests().size();
  EXPECT_EQ(counts(), (SyncCounts{0, 0}));
  EXPECT_EQ(std::ranges::count(requests_since(before), "GET velpra/v1/shelves"), 1);

  // A listed document that cannot be read ends the pass before the next step.
  fake.put("velpra/v1/shelves", R"({"v":1,"shelves":["B"]})");
  fake.fail_next["GET velpra/v1/shelves"] = 404;
  before = server.requests().size();
  auto result = here.run(io, access);
  ASSERT_FALSE(result);
  EXPECT_TRUE(std::holds_alternative<sync::SyncError::Remote>(result.error().kind));
  EXPECT_EQ(requests_since(before).back(), "GET velpra/v1/shelves");
}

TEST_F(OwnSyncTest, NewInstallationCreatesItsDevicesDocumentOnceAndThenOnlyLists) {
  ASSERT_TRUE(storage::set_device_name(here.db, "Desk"));
  const std::string key = "devices/" + here.device_id();
  EXPECT_EQ(counts(), (SyncCounts{0, 1}));
  const auto doc = fake.documents.at("velpra/v1/" + key);
  EXPECT_EQ(doc.body, R"({"v":1,"name":"Desk","platform":"linux"})");
  EXPECT_EQ(here.mirror().at(key), (storage::SyncDocState{doc.etag, R"({"name":"Desk","platform":"linux"})"}));
  // Created on the condition that no document exists.
  EXPECT_EQ(last("PUT").header("if-none-match"), "*");

  const auto before = server.requests().size();
  EXPECT_EQ(counts(), (SyncCounts{0, 0}));
  EXPECT_EQ(requests_since(before), kListingsOnly);

  // A new name is written again, conditional on the listed ETag.
  ASSERT_TRUE(storage::set_device_name(here.db, "Laptop"));
  EXPECT_EQ(counts(), (SyncCounts{0, 1}));
  EXPECT_EQ(last("PUT").header("if-match"), "\"" + doc.etag + "\"");
}

TEST_F(OwnSyncTest, OtherDevicesAreTakenInAndOthersFormatsSkippedSilently) {
  fake.put("velpra/v1/devices/aaaa", R"({"v":1,"name":"Phone"})");
  fake.put("velpra/v1/devices/bbbb", R"({"v":2,"name":"Future","platform":"x"})");
  EXPECT_EQ(counts(), (SyncCounts{0, 1}));
  EXPECT_TRUE(here.warnings.empty());
  EXPECT_EQ(here.devices(), (std::vector<std::tuple<std::string, std::string>>{{"aaaa", "Phone"}}));
  EXPECT_FALSE(here.mirror().contains("devices/bbbb"));
  EXPECT_EQ(here.mirror().at("devices/aaaa").record, "");
}

// Devices and reading-time documents that do not read are skipped with the warning, and nothing
// of them is taken in.
TEST_F(OwnSyncTest, UnreadableDevicesAndReadingTimeDocumentsAreSkippedWithTheWarning) {
  fake.put("velpra/v1/devices/cccc", R"({"name":"No version"})");
  fake.put("velpra/v1/stats/other-0",
           R"({"v":1,"device":"other","rows":[{"manga":"m","day":3,"seconds":-1}]})");
  EXPECT_EQ(counts(), (SyncCounts{0, 1}));
  std::ranges::sort(here.warnings);
  EXPECT_EQ(here.warnings, (std::vector<std::string>{"devices/cccc", "stats/other-0"}));
  EXPECT_TRUE(here.devices().empty());
  EXPECT_TRUE(here.reading_time().empty());
  EXPECT_FALSE(here.mirror().contains("devices/cccc"));
  EXPECT_FALSE(here.mirror().contains("stats/other-0"));
}

TEST_F(OwnSyncTest, FailingShelvesStepStopsThePass) {
  fake.fail_next["GET velpra/v1/"] = 500;
  const auto before = server.requests().size();
  auto result = here.run(io, access);
  ASSERT_FALSE(result);
  EXPECT_TRUE(std::holds_alternative<sync::SyncError::Remote>(result.error().kind));
  EXPECT_EQ(requests_since(before), std::vector<std::string>{"GET velpra/v1/"});
}

TEST_F(OwnSyncTest, NeverSyncedSeriesIsCreatedAndRemoteOnlyIsAppliedWithoutRequest) {
  const auto mine = library_series("mangadex", "m1");
  ASSERT_TRUE(here.add(mine));
  auto theirs = library_series("mangadex", "m2");
  const auto theirs_etag = fake.put(doc_path(theirs), sync::write_series_document(theirs));
  const auto before = server.requests().size();

  EXPECT_EQ(counts(), (SyncCounts{1, 2}));  // theirs applied; mine and the devices document pushed
  const auto& created = fake.documents.at(doc_path(mine));
  EXPECT_EQ(here.mirror().at(sync::series_document_name("mangadex", "m1")),
            (storage::SyncDocState{created.etag, sync::write_series_record(mine)}));
  EXPECT_EQ(here.mirror().at(sync::series_document_name("mangadex", "m2")).etag, theirs_etag);
  EXPECT_TRUE(here.series().contains("mangadex/m2"));
  for (const auto& request : requests_since(before)) {
    EXPECT_NE(request, "PUT " + doc_path(theirs));
  }
}

TEST_F(OwnSyncTest, DocumentsThisInstallationCannotTakeAreLeftAlone) {
  const auto record = library_series("mangadex", "m1");
  const std::string wrong = "velpra/v1/series/" + std::string(64, 'a');
  fake.put(wrong, sync::write_series_document(record));
  EXPECT_EQ(counts(), (SyncCounts{0, 1}));
  EXPECT_TRUE(fake.documents.contains(wrong));
  EXPECT_TRUE(here.series().empty());

  // A synced series whose document another installation replaced with a newer format: the
  // local series keeps what the last sync held, and the document is not touched.
  const auto synced = library_series("mangadex", "m2");
  ASSERT_TRUE(here.add(synced));
  EXPECT_EQ(counts(), (SyncCounts{0, 1}));
  const std::string newer = R"({"v":2,"source":"mangadex","manga":"m2"})";
  fake.put(doc_path(synced), newer);
  EXPECT_EQ(counts(), (SyncCounts{0, 0}));
  EXPECT_EQ(here.warnings.back(), sync::series_document_name("mangadex", "m2"));
  EXPECT_TRUE(here.series().at("mangadex/m2").library.has_value());
  EXPECT_EQ(fake.documents.at(doc_path(synced)).body, newer);
  EXPECT_TRUE(here.mirror().contains(sync::series_document_name("mangadex", "m2")));

  // Series never synced here, whose keys hold a document of a newer format and one whose record
  // names another series: each is offered create-only, the server refuses, and the documents
  // stay as they are.
  const auto fresh_newer = library_series("mangadex", "m3");
  const auto fresh_foreign = library_series("mangadex", "m4");
  ASSERT_TRUE(here.add(fresh_newer));
  ASSERT_TRUE(here.add(fresh_foreign));
  const std::string newer3 = R"({"v":2,"source":"mangadex","manga":"m3"})";
  const auto foreign4 = sync::write_series_document(library_series("mangadex", "m5"));
  fake.put(doc_path(fresh_newer), newer3);
  fake.put(doc_path(fresh_foreign), foreign4);
  const auto from = server.requests().size();
  EXPECT_EQ(counts(), (SyncCounts{0, 2}));
  std::size_t create_only = 0;
  for (std::size_t i = from; i < server.requests().size(); ++i) {
    const auto& request = server.requests()[i];
    if (request.method != "PUT") continue;
    EXPECT_EQ(request.header("if-none-match"), "*") << request.target;
    ++create_only;
  }
  EXPECT_EQ(create_only, 2u);
  EXPECT_EQ(fake.documents.at(doc_path(fresh_newer)).body, newer3);
  EXPECT_EQ(fake.documents.at(doc_path(fresh_foreign)).body, foreign4);
  EXPECT_FALSE(here.mirror().contains(sync::series_document_name("mangadex", "m3")));
  EXPECT_FALSE(here.mirror().contains(sync::series_document_name("mangadex", "m4")));
  EXPECT_TRUE(here.series().at("mangadex/m3").library.has_value());
}

// A document of a series from local files is never taken in nor deleted. A document whose
// metadata names another series is merged without that metadata: the local metadata stands, and
// the document is rewritten with it.
TEST_F(OwnSyncTest, RemoteDocumentsOfLocalFilesOrForeignMetadata) {
  const auto imported = library_series("local", "x");
  const auto imported_body = sync::write_series_document(imported);
  fake.put(doc_path(imported), imported_body);

  const auto mine = library_series("mangadex", "m3");
  ASSERT_TRUE(here.add(mine));
  auto theirs = mine;
  theirs.read["c2"] = 1300;
  theirs.series->id.text = "other";
  theirs.series->title = "Someone else";
  fake.put(doc_path(mine), sync::write_series_document(theirs));

  EXPECT_EQ(counts(), (SyncCounts{1, 2}));  // c2 applied; the series and devices documents
  EXPECT_EQ(fake.documents.at(doc_path(imported)).body, imported_body);
  EXPECT_FALSE(here.series().contains("local/x"));
  EXPECT_FALSE(here.mirror().contains(sync::series_document_name("local", "x")));

  const auto local = here.series().at("mangadex/m3");
  EXPECT_EQ(local.read, (std::map<std::string, std::int64_t>{{"c1", 1200}, {"c2", 1300}}));
  const auto written = sync::parse_series_document(fake.documents.at(doc_path(mine)).body);
  ASSERT_TRUE(written);
  ASSERT_TRUE(written->body.series);
  EXPECT_EQ(written->body.series->id.text, "m3");
  EXPECT_EQ(written->body.series->title, "Title m3");
  EXPECT_EQ(written->body.read, local.read);
}

TEST_F(OwnSyncTest, FullyClearedSeriesDeletesTheDocumentWithTheListedEtag) {
  auto record = library_series("mangadex", "m1");
  ASSERT_TRUE(here.add(record));
  EXPECT_EQ(counts(), (SyncCounts{0, 2}));
  const auto etag = fake.documents.at(doc_path(record)).etag;

  auto cleared = empty_series_record("mangadex", "m1");
  cleared.series = record.series;
  ASSERT_TRUE(storage::apply_sync_snapshot(here.db, record, cleared, here.device_id()));
  ASSERT_TRUE(here.series().empty());
  const auto before = server.requests().size();
  EXPECT_EQ(counts(), (SyncCounts{0, 1}));
  EXPECT_FALSE(fake.documents.contains(doc_path(record)));
  EXPECT_FALSE(here.mirror().contains(sync::series_document_name("mangadex", "m1")));
  bool deleted = false;
  const auto requests = server.requests();
  for (std::size_t i = before; i < requests.size(); ++i) {
    const auto& request = requests[i];
    if (request.method != "DELETE") continue;
    deleted = true;
    EXPECT_EQ(request.header("if-match"), "\"" + etag + "\"");
  }
  EXPECT_TRUE(deleted);
}

TEST_F(OwnSyncTest, MirrorRowsOfSeriesGoneOnBothSidesAreDropped) {
  const auto gone = library_series("mangadex", "gone");
  const auto gone_key = sync::series_document_name("mangadex", "gone");
  ASSERT_TRUE(storage::save_sync_doc(here.db, gone_key,
                                     storage::SyncDocState{"e9", sync::write_series_record(gone)}));
  const std::string damaged_key = "series/" + std::string(64, 'b');
  ASSERT_TRUE(storage::save_sync_doc(here.db, damaged_key, storage::SyncDocState{"e8", "{"}));
  const auto before = server.requests().size();
  EXPECT_EQ(counts(), (SyncCounts{0, 1}));  // the devices document only
  EXPECT_FALSE(here.mirror().contains(gone_key));
  EXPECT_TRUE(here.mirror().contains(damaged_key));  // nothing to tell whose it was
  for (const auto& request : requests_since(before)) {
    EXPECT_FALSE(request.find("velpra/v1/series/") != std::string::npos &&
                 request != "GET velpra/v1/series/")
        << request;
  }
}

TEST_F(OwnSyncTest, AdultRemoteOnlySeriesWaitsForTheSetting) {
  const auto record = library_series("cubari-proxy:nhentai", "123");
  fake.put(doc_path(record), sync::write_series_document(record));
  EXPECT_EQ(counts(false).applied, 0u);
  EXPECT_TRUE(here.series().empty());
  EXPECT_FALSE(here.mirror().contains(sync::series_document_name(record.source, record.manga)));
  EXPECT_EQ(counts(true).applied, 1u);
  EXPECT_TRUE(here.series().contains("cubari-proxy:nhentai/123"));

  // Once in the library, the series syncs with the setting off too.
  auto changed = record;
  changed.read["c2"] = 1300;
  fake.put(doc_path(record), sync::write_series_document(changed));
  EXPECT_EQ(counts(false).applied, 1u);
  EXPECT_TRUE(here.series().at("cubari-proxy:nhentai/123").read.contains("c2"));
}

// A series that cannot be written into the library ends the pass there: nothing of it is kept,
// no later request is made, and the next pass takes it in.
TEST_F(OwnSyncTest, AFailedLocalWriteOfASeriesEndsThePassWithNothingOfIt) {
  const auto record = library_series("mangadex", "m1");
  fake.put(doc_path(record), sync::write_series_document(record));
  storage::testing::exec(here.db,
                         "CREATE TEMP TRIGGER fault BEFORE INSERT ON read_chapters"
                         " BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
  const auto before = server.requests().size();
  auto failed = here.run(io, access);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(std::holds_alternative<sync::SyncError::Database>(failed.error().kind));
  const auto requests = requests_since(before);
  EXPECT_EQ(std::ranges::count(requests, "GET velpra/v1/devices/"), 0);
  EXPECT_EQ(std::ranges::count_if(requests, [](const auto& r) { return r.starts_with("PUT"); }),
            0);
  EXPECT_TRUE(here.series().empty());
  EXPECT_FALSE(here.mirror().contains(sync::series_document_name("mangadex", "m1")));

  storage::testing::exec(here.db, "DROP TRIGGER fault");
  EXPECT_EQ(counts().applied, 1u);
  EXPECT_TRUE(here.series().contains("mangadex/m1"));
  EXPECT_TRUE(here.mirror().contains(sync::series_document_name("mangadex", "m1")));
}

// Another device's times are taken as written, before 1970 and far in the future alike: the
// newer last-read entry and reading position win the merge, and the document is left as it is.
TEST_F(OwnSyncTest, AnotherDevicesTimesAreTakenAsWritten) {
  constexpr std::int64_t kFar = std::numeric_limits<std::int64_t>::max();
  auto record = library_series("mangadex", "m1");
  record.library->added_at = -5;
  record.read = {{"c1", kFar}, {"c2", -5}};
  record.bookmarks = {{"c1", 2, -5}, {"c2", 0, kFar}};
  record.history = sync::HistoryRecord{"c1", "Ch. 1", false, kNow + 2 * kDay};
  record.progress = sync::ProgressRecord{"c1", 3, 20, kFar, "other"};
  const auto body = sync::write_series_document(record);
  fake.put(doc_path(record), body);
  EXPECT_EQ(counts(), (SyncCounts{1, 1}));  // applied; the devices document
  auto expected = record;
  expected.series.reset();
  expected.progress->device.clear();
  EXPECT_EQ(here.series().at("mangadex/m1"), expected);
  EXPECT_EQ(fake.documents.at(doc_path(record)).body, body);

  // Reading here, at an earlier time than the remote position's, gives way to it.
  auto stored = storage::read_sync_snapshot(here.db, here.device_id());
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->size(), 1u);
  const auto before = stored->begin()->second;
  auto after = before;
  after.progress = sync::ProgressRecord{"c9", 5, 18, kNow, here.device_id()};
  ASSERT_TRUE(storage::apply_sync_snapshot(here.db, before, after, here.device_id()));
  counts();
  EXPECT_EQ(here.series().at("mangadex/m1").progress->chapter, "c1");
  EXPECT_EQ(fake.documents.at(doc_path(record)).body, body);
}

TEST_F(OwnSyncTest, ReadingTimeDocuments) {
  const records::SeriesRef ref{{"mangadex"}, {"m1"}};
  ASSERT_TRUE(storage::add_reading_time(here.db, ref, 90 * kDay, 60, 3));
  ASSERT_TRUE(storage::add_reading_time(here.db, ref, 91 * kDay, 30, 1));
  const std::string me = here.device_id();
  // Another device's bucket 5 (days 455 to 545) with one row outside it; one document naming
  // another device inside; one under this installation's id; one whose window reaches past the
  // last day (read like any other, it holds no row to apply).
  fake.put("velpra/v1/stats/other-5",
           R"({"v":1,"device":"other","rows":[{"source":"mangadex","manga":"m1","day":500,"seconds":7},)"
           R"({"source":"mangadex","manga":"m1","day":600,"seconds":9}]})");
  fake.put("velpra/v1/stats/third-5", R"({"v":1,"device":"other","rows":[]})");
  fake.put("velpra/v1/stats/" + me + "-7", R"({"v":1,"device":")" + me + R"(","rows":[]})");
  fake.put("velpra/v1/stats/far-101355736668733800", R"({"v":1,"device":"far","rows":[]})");

  const auto before = server.requests().size();
  EXPECT_EQ(counts(), (SyncCounts{0, 3}));  // devices, bucket 0, bucket 1
  auto seen = requests_since(before);
  EXPECT_EQ(std::ranges::count(seen, "GET velpra/v1/stats/" + me + "-7"), 0);
  EXPECT_EQ(std::ranges::count(seen, "GET velpra/v1/stats/far-101355736668733800"), 1);
  EXPECT_EQ(here.reading_time(),
            (std::vector<std::tuple<std::string, std::int64_t, std::int64_t>>{
                {me, 90, 60}, {me, 91, 30}, {"other", 500, 7}}));
  EXPECT_TRUE(fake.documents.contains("velpra/v1/stats/" + me + "-0"));
  EXPECT_TRUE(fake.documents.contains("velpra/v1/stats/" + me + "-1"));

  // Only the mismatched document is read again; nothing is written.
  const auto second = server.requests().size();
  EXPECT_EQ(counts(), (SyncCounts{0, 0}));
  auto again = kListingsOnly;
  again.insert(again.end(), "GET velpra/v1/stats/third-5");
  EXPECT_EQ(requests_since(second), again);
}

TEST_F(OwnSyncTest, ReadingTimeConflictsAndRemovedRowsRewriteOnlyTheirBucket) {
  const records::SeriesRef ref{{"mangadex"}, {"m1"}};
  ASSERT_TRUE(storage::add_reading_time(here.db, ref, 1 * kDay, 10, 1));
  ASSERT_TRUE(storage::add_reading_time(here.db, ref, 90 * kDay, 60, 3));
  ASSERT_TRUE(storage::add_reading_time(here.db, ref, 91 * kDay, 30, 1));
  const std::string me = here.device_id();
  const std::string first = "stats/" + me + "-0", second = "stats/" + me + "-1";

  // A conflict on one bucket leaves its mirror row alone and the pass goes on with the next.
  fake.fail_next["PUT velpra/v1/" + first] = 412;
  EXPECT_EQ(counts(), (SyncCounts{0, 3}));
  EXPECT_FALSE(here.mirror().contains(first));
  ASSERT_TRUE(here.mirror().contains(second));
  EXPECT_EQ(counts(), (SyncCounts{0, 1}));
  EXPECT_EQ(last("PUT").header("if-none-match"), "*");

  // Rows gone from both buckets: the first is rewritten with what is left, conditional on its
  // listed ETag; the emptied one keeps its document on the server.
  const auto kept = fake.documents.at("velpra/v1/" + second);
  const auto listed = fake.documents.at("velpra/v1/" + first).etag;
  storage::testing::exec(here.db, "DELETE FROM reading_time WHERE day >= 90");
  EXPECT_EQ(counts(), (SyncCounts{0, 1}));
  EXPECT_EQ(last("PUT").header("if-match"), "\"" + listed + "\"");
  EXPECT_EQ(
      fake.documents.at("velpra/v1/" + first).body,
      R"({"v":1,"device":")" + me +
          R"(","rows":[{"source":"mangadex","manga":"m1","day":1,"seconds":10,"pages":1,"chapters":0}]})");
  EXPECT_EQ(fake.documents.at("velpra/v1/" + second).etag, kept.etag);
}

TEST_F(OwnSyncTest, OtherDevicesReadingTimeUnderAnEmptyEtagIsTakenInOnce) {
  fake.put("velpra/v1/stats/other-0",
           R"({"v":1,"device":"other","rows":[{"manga":"m1","day":3,"seconds":7}]})");
  fake.documents.at("velpra/v1/stats/other-0").etag = "";
  EXPECT_EQ(counts(), (SyncCounts{0, 1}));
  EXPECT_EQ(here.reading_time(),
            (std::vector<std::tuple<std::string, std::int64_t, std::int64_t>>{{"other", 3, 7}}));
  EXPECT_EQ(here.mirror().at("stats/other-0"), (storage::SyncDocState{"", ""}));
  const auto before = server.requests().size();
  EXPECT_EQ(counts(), (SyncCounts{0, 0}));
  EXPECT_EQ(requests_since(before), kListingsOnly);
}

TEST_F(OwnSyncTest, OwnDevicesDocumentIsWrittenAgainWhenTheServerCopyMoved) {
  ASSERT_TRUE(storage::set_device_name(here.db, "Desk"));
  const std::string path = "velpra/v1/devices/" + here.device_id();
  EXPECT_EQ(counts(), (SyncCounts{0, 1}));

  // Deleted on the server: created again on the condition that none exists.
  fake.documents.erase(path);
  EXPECT_EQ(counts(), (SyncCounts{0, 1}));
  EXPECT_EQ(last("PUT").header("if-none-match"), "*");

  // Replaced by another writer with the same text: a new ETag, so written again over it.
  const auto replaced = fake.put(path, fake.documents.at(path).body);
  EXPECT_EQ(counts(), (SyncCounts{0, 1}));
  EXPECT_EQ(last("PUT").header("if-match"), "\"" + replaced + "\"");
  EXPECT_EQ(here.mirror().at("devices/" + here.device_id()).etag, fake.documents.at(path).etag);
}

TEST_F(OwnSyncTest, OtherDevicesAreReadAgainOnlyWhenTheirEtagChanges) {
  using Devices = std::vector<std::tuple<std::string, std::string>>;
  // A name that differs from this installation's id in letter case only is another device.
  std::string upper = here.device_id();
  std::ranges::transform(upper, upper.begin(), [](char c) {
    return c >= 'a' && c <= 'f' ? static_cast<char>(c - 32) : c;
  });
  fake.put("velpra/v1/devices/" + upper, R"({"v":1,"name":"Twin","platform":"linux"})");
  fake.put("velpra/v1/devices/aaaa", R"({"v":1,"name":"Phone"})");
  counts();
  EXPECT_EQ(here.devices(), (Devices{{upper, "Twin"}, {"aaaa", "Phone"}}));

  fake.put("velpra/v1/devices/aaaa", R"({"v":1,"name":"Tablet","platform":"android"})");
  const auto before = server.requests().size();
  EXPECT_EQ(counts(), (SyncCounts{0, 0}));
  auto want = kListingsOnly;
  want.insert(want.begin() + 3, "GET velpra/v1/devices/aaaa");
  EXPECT_EQ(requests_since(before), want);
  EXPECT_EQ(here.devices(), (Devices{{upper, "Twin"}, {"aaaa", "Tablet"}}));
}

// A failed local or remote write ends the pass with its error, saves no mirror row for what it
// did not finish, and the next pass (with the fault gone) takes that document up again.
TEST_F(OwnSyncTest, FailuresEndThePassAndKeepWhatWasSaved) {
  struct Case {
    const char* name;
    const char* fault;  // SQL that breaks the database, or "" for the remote fault
    bool remote;        // the pass ends with `Remote`, else `Database`
    std::string doc;    // the key whose mirror row must not be saved ("" for none)
  };
  const std::string me = here.device_id();
  const Case cases[] = {
      {"mirror cannot be read", "ALTER TABLE velpra_sync RENAME TO velpra_sync_gone", false, ""},
      {"another device cannot be stored",
       "CREATE TEMP TRIGGER fault BEFORE INSERT ON devices"
       " BEGIN SELECT RAISE(ABORT, 'injected failure'); END",
       false, "devices/aaaa"},
      {"another device's reading time cannot be stored",
       "CREATE TEMP TRIGGER fault BEFORE INSERT ON reading_time WHEN NEW.device = 'other'"
       " BEGIN SELECT RAISE(ABORT, 'injected failure'); END",
       false, "stats/other-5"},
      {"the mirror row of a written document cannot be saved",
       "CREATE TEMP TRIGGER fault BEFORE INSERT ON velpra_sync WHEN NEW.doc LIKE 'devices/%'"
       " AND NEW.record <> '' BEGIN SELECT RAISE(ABORT, 'injected failure'); END",
       false, "devices/" + me},
      {"an own reading-time document cannot be written", "", true, "stats/" + me + "-0"},
  };
  const std::string undo[] = {"ALTER TABLE velpra_sync_gone RENAME TO velpra_sync",
                              "DROP TRIGGER fault"};
  const records::SeriesRef ref{{"mangadex"}, {"m1"}};
  ASSERT_TRUE(storage::add_reading_time(here.db, ref, 90 * kDay, 60, 3));
  ASSERT_TRUE(storage::add_reading_time(here.db, ref, 91 * kDay, 30, 1));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake.documents.clear();
    storage::testing::exec(here.db, "DELETE FROM velpra_sync");
    fake.put("velpra/v1/devices/aaaa", R"({"v":1,"name":"Phone"})");
    fake.put("velpra/v1/stats/other-5",
             R"({"v":1,"device":"other","rows":[{"manga":"m1","day":500,"seconds":7}]})");
    if (*c.fault) {
      storage::testing::exec(here.db, c.fault);
    } else {
      fake.fail_next["PUT velpra/v1/stats/" + me + "-0"] = 500;
    }
    const auto before = server.requests().size();
    auto failed = here.run(io, access);
    ASSERT_FALSE(failed);
    EXPECT_EQ(std::holds_alternative<sync::SyncError::Remote>(failed.error().kind), c.remote);
    if (std::string_view(c.fault).starts_with("ALTER")) {
      EXPECT_EQ(requests_since(before), std::vector<std::string>{});
      storage::testing::exec(here.db, undo[0]);
    } else if (*c.fault) {
      storage::testing::exec(here.db, undo[1]);
    }
    if (c.remote) {
      // The bucket after the failed one is not attempted.
      EXPECT_EQ(requests_since(before).back(), "PUT velpra/v1/stats/" + me + "-0");
    }
    if (!c.doc.empty()) {
      EXPECT_FALSE(here.mirror().contains(c.doc));
    }

    EXPECT_TRUE(here.run(io, access));
    if (!c.doc.empty()) {
      EXPECT_TRUE(here.mirror().contains(c.doc));
    }
    EXPECT_TRUE(fake.documents.contains("velpra/v1/stats/" + me + "-1"));
    EXPECT_EQ(here.devices(),
              (std::vector<std::tuple<std::string, std::string>>{{"aaaa", "Phone"}}));
  }
}

// A write answered without an ETag leaves an empty etag in the mirror, so the next pass cannot
// take the listed document for the one it wrote. An empty listed ETag matches it only where a
// step takes "both empty" as unchanged (the devices step); the folder reader reads such a
// document every time.
TEST_F(OwnSyncTest, AWriteAnsweredWithoutAnEtagIsTakenUpAgainByTheNextPass) {
  ASSERT_TRUE(storage::replace_shelves(here.db, std::vector<std::string>{"A"}));
  const std::string own = "devices/" + here.device_id();
  fake.etagless_writes = true;
  EXPECT_EQ(counts(), (SyncCounts{0, 2}));
  fake.etagless_writes = false;
  EXPECT_EQ(here.mirror().at("shelves"), (storage::SyncDocState{"", R"({"shelves":["A"]})"}));
  EXPECT_EQ(here.mirror().at(own).etag, "");

  // The listing reports empty ETags too.
  fake.documents.at("velpra/v1/shelves").etag = "";
  fake.documents.at("velpra/v1/" + own).etag = "";
  for (int pass = 0; pass < 2; ++pass) {
    const auto before = server.requests().size();
    EXPECT_EQ(counts(), (SyncCounts{0, 0}));
    auto want = kListingsOnly;
    want.insert(want.begin() + 1, "GET velpra/v1/shelves");
    EXPECT_EQ(requests_since(before), want);
  }

  // The listing reports the server's ETags: the shelf list is read again and the own devices
  // document written again; after that only the listings.
  fake.documents.at("velpra/v1/shelves").etag = "s1";
  fake.documents.at("velpra/v1/" + own).etag = "d1";
  auto before = server.requests().size();
  EXPECT_EQ(counts(), (SyncCounts{0, 1}));
  const std::vector<std::string> want = {
      "GET velpra/v1/",        "GET velpra/v1/shelves",  "GET velpra/v1/series/",
      "GET velpra/v1/devices/", "PUT velpra/v1/" + own, "GET velpra/v1/stats/"};
  EXPECT_EQ(requests_since(before), want);
  EXPECT_EQ(here.mirror().at("shelves").etag, "s1");

  before = server.requests().size();
  EXPECT_EQ(counts(), (SyncCounts{0, 0}));
  EXPECT_EQ(requests_since(before), kListingsOnly);
}

// A listing or a read of the devices and reading-time steps that fails ends the pass at that
// request, with the remote error and without the document taken in; the next pass takes it.
TEST_F(OwnSyncTest, FailedListingsAndReadsOfDevicesAndReadingTimeEndThePass) {
  const std::pair<std::string, std::uint16_t> cases[] = {
      {"GET velpra/v1/devices/", 500},
      {"GET velpra/v1/devices/aaaa", 404},
      {"GET velpra/v1/stats/", 500},
      {"GET velpra/v1/stats/other-5", 404},
  };
  for (const auto& [request, status] : cases) {
    SCOPED_TRACE(request);
    Installation fresh;
    fake.documents.clear();
    fake.put("velpra/v1/devices/aaaa", R"({"v":1,"name":"Phone"})");
    fake.put("velpra/v1/stats/other-5",
             R"({"v":1,"device":"other","rows":[{"manga":"m1","day":500,"seconds":7}]})");
    fake.fail_next[request] = status;
    const auto before = server.requests().size();
    auto failed = fresh.run(io, access);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(std::holds_alternative<sync::SyncError::Remote>(failed.error().kind));
    EXPECT_EQ(requests_since(before).back(), request);
    EXPECT_FALSE(fresh.mirror().contains("stats/other-5"));
    EXPECT_TRUE(fresh.reading_time().empty());
    if (request.contains("devices")) {
      EXPECT_FALSE(fresh.mirror().contains("devices/aaaa"));
      EXPECT_TRUE(fresh.devices().empty());
      EXPECT_FALSE(fresh.mirror().contains("devices/" + fresh.device_id()));
    }

    ASSERT_TRUE(fresh.run(io, access));
    EXPECT_TRUE(fresh.mirror().contains("devices/aaaa"));
    EXPECT_TRUE(fresh.mirror().contains("stats/other-5"));
    EXPECT_EQ(fresh.reading_time(),
              (std::vector<std::tuple<std::string, std::int64_t, std::int64_t>>{{"other", 500, 7}}));
  }
}

TEST_F(OwnSyncTest, TwoInstallationsConverge) {
  Installation there;
  seed_differing(here, there);
  counts(here);
  counts(there);
  counts(here);
  expect_converged(here, there);

  // Settled: a further pass on either side only lists.
  for (auto* who : {&here, &there}) {
    const auto before = server.requests().size();
    EXPECT_EQ(counts(*who), (SyncCounts{0, 0}));
    EXPECT_EQ(requests_since(before), kListingsOnly);
  }
}

}  // namespace
}  // namespace velpra::velpra_sync
