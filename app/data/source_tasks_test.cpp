// The series, pages and search tasks with the network side down, and up but asked for a source it
// does not know (which fails before any request), over in-memory databases and scratch folders.
#include "app/data/source_tasks.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "src/archives/local_series.h"
#include "src/downloads/downloads_manager.h"
#include "src/storage/downloads.h"
#include "src/storage/local_sources.h"
#include "src/storage/manifests.h"
#include "src/testing/storage/test_database.h"
#include "ui-library/testing/scratch.h"

namespace velpra::ui::data {
namespace {

using storage::testing::exec;

constexpr std::string_view kNoNetwork = "Could not start networking: no network in this test";

// Blocks the test thread until the task is done. A `DataResult` inside comes back whole, with its
// own error for the test to check; the expectation here concerns the task itself not throwing or
// being cancelled.
template <class T>
T run(fw::Task<T> task) {
  auto outcome = fw::io::io_runtime()->block_on(std::move(task));
  EXPECT_TRUE(outcome.has_value());
  return *std::move(outcome);
}

void write_file(const std::filesystem::path& path, std::string_view bytes = "page") {
  std::filesystem::create_directories(path.parent_path());
  // The stream is a temporary, so the file is flushed and closed by the end of this statement and
  // can be read at once.
  std::ofstream(path, std::ios::binary) << bytes;
}

// Each test gets a new database in memory and a new folder, so records and files don't carry over
// between tests. `offline()` and `online()` build services over the same `db`, which lets one test
// use both.
class SourceTasksTest : public ::testing::Test {
 protected:
  // The hub with its network side down.
  start::Services offline() {
    // The third argument stands in for the opening of the network side. Its error ends up in
    // `services.network`, where the tasks pick it up.
    return start::build_services(
        db, data.path(),
        [](const std::filesystem::path&, std::shared_ptr<storage::LibraryDatabase>)
            -> std::expected<start::SharedNetworkStack, std::string> {
          return std::unexpected(std::string(kNoNetwork));
        });
  }
  // The hub with the program's network side.
  start::Services online() {
    auto services = start::build_services(db, data.path());
    EXPECT_TRUE(services.network.has_value());
    return services;
  }
  // Saves a one-chapter manifest stamped 100. A failed assertion leaves just this helper, not the
  // calling test.
  void save_copy(std::string_view source, std::string_view id) {
    ASSERT_TRUE(storage::save_series_manifest(
        *db, storage::testing::manifest(source, id, {{"c1", "1"}}), 100));
  }

  // Declared before `db`, so the folder is removed after the database has been released.
  vorl::testing::ScratchFolder data;
  std::shared_ptr<storage::LibraryDatabase> db =
      std::make_shared<storage::LibraryDatabase>(storage::testing::memory_database());
};

TEST_F(SourceTasksTest, ASeriesFallsBackOnItsSavedCopy) {
  struct Case {
    std::string source;
    bool network;
    bool copy;
    std::optional<std::string> reason;  // with the copy
    std::optional<std::string> error;   // without it
  };
  // The first pairs run the same source with and without a copy: the same text has to turn up as
  // the copy's reason in one and as the error in the other.
  const Case cases[] = {
      {"mangadex", false, true, std::string(kNoNetwork), {}},
      {"mangadex", false, false, {}, std::string(kNoNetwork)},
      {"nowhere", true, true, "unknown source: nowhere", {}},
      {"nowhere", true, false, {}, "unknown source: nowhere"},
      // Only "local" itself reads files.
      {"localx", false, true, std::string(kNoNetwork), {}},
      // A series refused while adult content is off is an error like any other.
      {"cubari-proxy:nhentai", true, true, "adult content is disabled in Settings", {}},
      {"cubari-proxy:nhentai", true, false, {}, "adult content is disabled in Settings"},
  };
  for (const auto& c : cases) {
    // The cases share the id "x" and some share a source, so a copy left from the case before
    // would stand in where none is expected.
    exec(*db, "DELETE FROM series_manifests");
    if (c.copy) save_copy(c.source, "x");
    // Adult content is off for all cases, as the refused source needs; the others fail for their
    // own reasons first.
    const auto series = run(load_series(c.network ? online() : offline(), false, c.source, "x"));
    if (c.reason) {
      ASSERT_TRUE(series) << c.source << ": " << series.error();
      EXPECT_EQ(series->offline_reason, c.reason);
      EXPECT_EQ(series->manifest.manga.id.text, "x");
    } else {
      ASSERT_FALSE(series) << c.source;
      EXPECT_EQ(series.error(), c.error);
    }
  }
}

TEST_F(SourceTasksTest, AnUnreadableCopyIsNamedInTheError) {
  save_copy("mangadex", "x");
  // The row stays and only its content is broken, so the lookup fails instead of finding nothing.
  // That leads `saved_copy_or` to its error with both texts.
  exec(*db, "UPDATE series_manifests SET manifest_json = 'not json'");
  const auto series = run(load_series(offline(), true, "mangadex", "x"));
  ASSERT_FALSE(series);
  // The start and the closing bracket are checked; the parser's own wording between them is left
  // free.
  EXPECT_TRUE(series.error().starts_with(
      std::string(kNoNetwork) + " (the saved copy could not be read: stored data could not be "))
      << series.error();
  EXPECT_TRUE(series.error().ends_with(")"));
  // The same broken row gives none here, since `saved_series` drops the read error.
  EXPECT_FALSE(saved_series(offline(), "mangadex", "x"));
}

TEST_F(SourceTasksTest, ALocalSeriesIsReadFromItsFilesAndSaved) {
  const auto folder = data / "pictures" / "Series";
  write_file(folder / "1.png");
  write_file(folder / "2.png");
  // The id is worked out from the source's path, and the record under it is what later leads the
  // loader back to the folder.
  const std::string id = archives::local_series_id({storage::LocalSource::Series{folder}});
  ASSERT_TRUE(storage::save_local_series(*db, id, folder, 10));
  // Recorded but never read: its files gone, there is no copy and the error names where they were.
  const auto lost = data / "pictures" / "Lost";
  const std::string lost_id = archives::local_series_id({storage::LocalSource::Series{lost}});
  ASSERT_TRUE(storage::save_local_series(*db, lost_id, lost, 10));
  const auto services = offline();
  const auto gone = run(load_series(services, true, "local", lost_id));
  ASSERT_FALSE(gone);
  EXPECT_TRUE(gone.error().starts_with(lost.string() + ": ")) << gone.error();
  // The 2 stands for the ": " after the path, so this checks that some explanation follows it.
  EXPECT_GT(gone.error().size(), lost.string().size() + 2);

  const auto series = run(load_series(services, true, "local", id));
  ASSERT_TRUE(series) << series.error();
  EXPECT_FALSE(series->offline_reason);
  // Two pictures lying directly in the folder make one chapter of two pages, as the page count
  // further down confirms.
  ASSERT_EQ(series->manifest.chapters.size(), 1u);
  const auto saved = saved_series(services, "local", id);
  ASSERT_TRUE(saved) << "saved for offline reading";
  EXPECT_EQ(saved->manifest.chapters.size(), 1u);

  const auto chapter = series->manifest.chapters[0].id.text;
  // No group is given: a local chapter is read from its files before the group is looked at, and
  // its pages count as downloaded.
  const auto pages = run(load_chapter_pages(services, "local", id, chapter, std::nullopt));
  ASSERT_TRUE(pages) << pages.error();
  EXPECT_TRUE(pages->downloaded);
  ASSERT_EQ(pages->pages.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<records::PageImage::Local>(pages->pages[0].image.value));

  // Files gone after a read: the saved copy, with where they were and the system's text.
  std::filesystem::remove_all(folder);
  const std::string where = folder.string() + ": ";
  // The first load saved a copy, so this one succeeds where the lost series failed. The reason is
  // built of the fixed text, the folder and the system's words.
  const auto again = run(load_series(services, true, "local", id));
  ASSERT_TRUE(again);
  ASSERT_TRUE(again->offline_reason);
  EXPECT_TRUE(again->offline_reason->starts_with("The files can't be read: " + where))
      << *again->offline_reason;
  EXPECT_EQ(again->manifest.chapters.size(), 1u);

  // The id "s2" has no record, so both tasks stop at the lookup, before any file is read.
  const auto unrecorded = run(load_series(services, true, "local", "s2"));
  ASSERT_FALSE(unrecorded);
  EXPECT_EQ(unrecorded.error(), "This series' files were not added to Velpra.");
  const auto unknown = run(load_chapter_pages(services, "local", "s2", chapter, std::nullopt));
  EXPECT_EQ(unknown.error(), "This series' files were not added to Velpra.");
}

TEST_F(SourceTasksTest, ASeriesThatCannotBeSavedIsStillShown) {
  const auto services = offline();
  vorl::testing::LogCapture log;
  const auto folder = data / "pictures" / "Series";
  write_file(folder / "1.png");
  const std::string id = archives::local_series_id({storage::LocalSource::Series{folder}});
  ASSERT_TRUE(storage::save_local_series(*db, id, folder, 10));
  // The disk refuses the copy, and only the copy.
  exec(*db,
       "CREATE TRIGGER refuse_copies BEFORE INSERT ON series_manifests "
       "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  const auto series = run(load_series(services, true, "local", id));
  ASSERT_TRUE(series) << series.error();
  EXPECT_FALSE(series->offline_reason);
  EXPECT_EQ(series->manifest.chapters.size(), 1u);
  // Exactly one warning is expected, which also shows that nothing else in the load complained.
  ASSERT_EQ(log.records().size(), 1u);
  EXPECT_EQ(log.records()[0].message,
            "could not save a local series error=database operation failed: disk full");
}

// The parse result is dereferenced unchecked, so callers have to pass a valid address.
records::Page remote_page(std::string_view address) { return {*url::parse(address), std::nullopt}; }

TEST_F(SourceTasksTest, OnlyACompleteDownloadStandsInForTheGroupsPages) {
  const auto services = online();
  const auto& downloads = (*services.network)->downloads;
  // The group has one page and the download two, so the number of pages tells which of them
  // answered. The group's list is ready made and no request is sent.
  const records::GroupPages group{
      records::GroupPages::Direct{remote_page("https://a.example/1.png")}};
  const records::DownloadStatus statuses[] = {
      records::DownloadStatus::Queued, records::DownloadStatus::Downloading,
      records::DownloadStatus::Paused, records::DownloadStatus::Failed,
      records::DownloadStatus::Complete};
  // Each round saves a record for the same chapter with both pages counted and written, so the
  // status is the one thing that differs. Complete comes last, so no earlier round can find a
  // complete record.
  for (const auto status : statuses) {
    records::DownloadRecord record;
    record.source_id = {"mangadex"};
    record.manga_id = {"x"};
    record.chapter_id = {"c1"};
    record.status = status;
    record.page_count = 2;
    record.downloaded_pages = 2;
    ASSERT_TRUE(storage::save_download_record(*db, record));
    const auto folder = downloads::chapter_directory(downloads, record);
    write_file(folder / downloads::page_file_name(0, "png"));
    write_file(folder / downloads::page_file_name(1, "png"));
    const auto pages = run(load_chapter_pages(services, "mangadex", "x", "c1", group));
    ASSERT_TRUE(pages) << pages.error();
    const bool complete = status == records::DownloadStatus::Complete;
    EXPECT_EQ(pages->downloaded, complete);
    EXPECT_EQ(pages->pages.size(), complete ? 2u : 1u);
  }
}

TEST_F(SourceTasksTest, GroupPagesAndTheirFailures) {
  vorl::testing::LogCapture log;
  const auto services = online();
  // Without its table the list of downloads can't be read, which has to end in a warning and the
  // group's pages, not in an error.
  exec(*db, "DROP TABLE downloads");
  auto pages = run(load_chapter_pages(
      services, "mangadex", "x", "c1",
      records::GroupPages{records::GroupPages::Direct{remote_page("https://a.example/1.png")}}));
  ASSERT_TRUE(pages) << pages.error();
  EXPECT_FALSE(pages->downloaded);
  EXPECT_EQ(pages->pages[0].image,
            records::PageImage{records::PageImage::Remote{*url::parse("https://a.example/1.png")}});
  // Counted before the later loads, which run into the missing table again and may log more.
  ASSERT_EQ(log.records().size(), 1u);
  EXPECT_EQ(log.records()[0].message,
            "could not read the downloads error=database operation failed: no such table: "
            "downloads");

  // With no download found and no group given, nothing is left to ask.
  pages = run(load_chapter_pages(services, "mangadex", "x", "c1", std::nullopt));
  EXPECT_EQ(pages.error(), "This chapter has no such group.");
  // An empty ready list gets past the missing network, since it needs none, and fails for having
  // no pages.
  pages = run(load_chapter_pages(offline(), "mangadex", "x", "c1",
                                 records::GroupPages{records::GroupPages::Direct{}}));
  EXPECT_EQ(pages.error(), "This chapter has no pages.");
  const auto endpoint =
      run(fetch_group_pages(offline(), "mangadex", records::GroupPages{std::string("/read/x")}));
  EXPECT_EQ(endpoint.error(), kNoNetwork);
  const auto search = run(run_search(offline(), "mangadex", "q", false, std::nullopt));
  EXPECT_EQ(search.error(), kNoNetwork);
}

// The `co_return` is never reached, but it makes this a coroutine, so the exception belongs to the
// task and is not thrown by an ordinary function call.
fw::Task<DataResult<int>> throws() {
  throw std::runtime_error("boom");
  co_return 1;
}

TEST(RunIo, AThrowingTaskEndsAsBackgroundTaskFailed) {
  const auto result =
      run([]() -> fw::Task<DataResult<int>> { co_return co_await run_io(throws()); }());
  ASSERT_FALSE(result);
  // The first part is added by `await_on_io`, the rest is the join's own text for the exception.
  // `run_io` passes the whole on unchanged as its error.
  EXPECT_EQ(result.error(), "background task failed: task panicked: boom");
}

}  // namespace
}  // namespace velpra::ui::data
