/*
 * Runs chapter downloads, deletions and moves against a temporary folder, an in-memory database
 * and a scripted image fetch, then checks the files, the row and the requests made. A test fills
 * `bodies` with answers and starts an operation, mostly through `run` or `download`; `settle` then
 * drives the io_context until no handler is ready, so the outcome can be read straight away. The
 * manager ties the parts together: its pipeline calls the scripted fetch and its database is the
 * one `row` reads. Jobs share one source, series and chapter id, so a second download carries on
 * from the first one's row and files.
 */
#include "src/downloads/chapter_download.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <fstream>
#include <map>

#include "src/storage/downloads.h"
#include "src/testing/storage/test_database.h"

namespace velpra::downloads {
namespace {

namespace fs = std::filesystem;
using records::DownloadStatus;
using storage::testing::read_file;
using storage::testing::TempFolder;

// The lengths are given because kTiff holds a zero byte, at which a plain C string would end. They
// also matter to the cache limit test, where kPng counts as 12 bytes.
const std::string kPng("\x89PNG\r\n\x1a\n png", 12);
const std::string kJpeg("\xff\xd8\xff\xe0 jpeg", 9);
const std::string kTiff("II*\0 tiff", 9);

// The stream is a temporary, so it is flushed and closed at the end of its statement and the bytes
// can be read back once this returns.
void write(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string url_of(int page) { return "https://img.example.org/p" + std::to_string(page); }

// On one file system, two paths with the same inode number are one file under two names, which
// tells a hard link from a copy. A path that stat rejects gives 0.
ino_t inode(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A chapter's pages come from `bodies` (a missing one is held open until the test answers or the
// load is dropped). File work runs on the test's thread, so everything is deterministic.
class ChapterDownloadTest : public ::testing::Test {
 protected:
  // Members are destroyed in reverse order, so the manager goes before the io_context its pipeline
  // was built on, and the folder goes last.
  TempFolder temp;
  asio::io_context io;
  std::map<std::string, std::vector<images::ImageFetchResult>> bodies;  // answered in turn
  std::vector<std::string> fetched;
  std::vector<std::shared_ptr<bool>> held_cancelled;
  std::vector<std::function<void(images::ImageFetchResult)>> held;
  std::function<void()> on_fetch;  // called as each request goes out
  std::shared_ptr<storage::LibraryDatabase> db =
      std::make_shared<storage::LibraryDatabase>(storage::testing::memory_database());
  DownloadsManager manager;

  void SetUp() override { use_cache(temp.path() / "images"); }

  // Builds a whole new manager over the same database. A `sync_to_disk` hook or another download
  // folder set earlier is lost, so call this first.
  void use_cache(const fs::path& folder, std::uint64_t limit = images::kImageCacheLimit) {
    images::ImageFetch fetch = [this](const url::Url& url, std::uint64_t,
                                      asio::cancellation_slot cancel,
                                      std::function<void(images::ImageFetchResult)> done) {
      const std::string href(url.href());
      // Runs before the request is answered, so it sees the row and the folder as they were when
      // the request went out.
      if (on_fetch) on_fetch();
      fetched.push_back(href);
      auto it = bodies.find(href);
      if (it == bodies.end() || it->second.empty()) {
        // Parks the request: `done` is kept uncalled, and the slot's handler only raises a flag
        // shared with the test, which shows that the cancellation arrived.
        auto flag = std::make_shared<bool>(false);
        cancel.assign([flag](asio::cancellation_type) { *flag = true; });
        held_cancelled.push_back(flag);
        held.push_back(std::move(done));
        return;
      }
      auto body = it->second.front();
      // The last answer is kept and repeated: {big, kPng} gives big once and then kPng, while a
      // list of one gives the same answer each time.
      if (it->second.size() > 1) it->second.erase(it->second.begin());
      done(std::move(body));
    };
    manager = build_downloads_manager(
        temp.path() / "downloads",
        images::make_image_pipeline(io, io.get_executor(), fetch,
                                    {.folder = folder, .cache_limit = limit}),
        db);
  }

  std::vector<records::Page> pages(int count) {
    std::vector<records::Page> out;
    for (int i = 1; i <= count; ++i) out.push_back({.url = *url::parse(url_of(i))});
    return out;
  }
  void serve(int first, int last, const std::string& body) {
    for (int i = first; i <= last; ++i) bodies[url_of(i)] = {body};
  }
  // The title and number must stay in step with `chapter_folder`, which spells out the path they
  // lead to. The record has no directory of its own.
  records::DownloadRecord job(std::uint32_t page_count) {
    records::Manga manga{.id = {"m1"}, .title = "Series"};
    manga.attribution.source = {"mangadex"};
    return new_download_job(manga, {.id = {"c1"}, .number = "1"}, page_count);
  }
  // Uses ADD_FAILURE because the ASSERT macros cannot be used in a function that returns a value;
  // the caller goes on with an empty record. The two checks are for a failed lookup and for no
  // such row.
  records::DownloadRecord row() {
    auto r = storage::get_download_record(*db, {{"mangadex"}, {"m1"}}, {"c1"});
    if (!r || !*r) {
      ADD_FAILURE() << "no row";
      return {};
    }
    return **r;
  }
  fs::path chapter_folder() { return temp.path() / "downloads" / "Series" / "Chapter 1"; }

  void settle() {
    // An io_context that has run out of work is stopped and would ignore later polls, hence the
    // restart. poll does not block, so this also returns while a page is held open.
    io.restart();
    while (io.poll() > 0) {
    }
  }
  // `result` means something only when `done` is set and `fault` is empty; without `done` the
  // operation is still waiting.
  template <class Result>
  struct Outcome {
    bool done = false;
    std::exception_ptr fault;
    Result result;
  };
  template <class Result, class Start>
  Outcome<Result> run(Start start, asio::cancellation_slot slot = {}) {
    // Shared with the handler, because an operation that is still waiting outlives this call and
    // may write its outcome later.
    auto out = std::make_shared<Outcome<Result>>();
    start(asio::bind_cancellation_slot(slot, [out](std::exception_ptr e, Result r) {
      *out = {true, e, std::move(r)};
    }));
    settle();
    return *out;
  }
  Outcome<DownloadResult> download(records::DownloadRecord record, int page_count,
                                   asio::cancellation_slot slot = {}) {
    return run<DownloadResult>(
        [&](auto handler) {
          download_chapter(manager, record, pages(page_count), std::move(handler));
        },
        slot);
  }
};

TEST_F(ChapterDownloadTest, FetchesOnlyThePagesNotInTheFolder) {
  // Every save of the row is noted, to see the progress in turn.
  storage::testing::exec(*db,
                         "CREATE TABLE saves (status TEXT, pages INTEGER);"
                         "CREATE TRIGGER saved_new AFTER INSERT ON downloads BEGIN "
                         "INSERT INTO saves VALUES (NEW.status, NEW.downloaded_pages); END;"
                         "CREATE TRIGGER saved AFTER UPDATE ON downloads BEGIN "
                         "INSERT INTO saves VALUES (NEW.status, NEW.downloaded_pages); END;");
  // Page 1 is a .jpg although its address would serve a PNG: a page counts as present by its
  // number, whatever its extension.
  write(chapter_folder() / "0001.jpg", kJpeg);
  write(chapter_folder() / "0002.png", kPng);
  serve(1, 3, kPng);
  auto out = download(job(3), 3);
  ASSERT_TRUE(out.done && !out.fault);
  ASSERT_TRUE(out.result) << display(out.result.error());
  EXPECT_EQ(fetched, std::vector<std::string>{url_of(3)});
  const auto r = row();
  EXPECT_EQ(r.status, DownloadStatus::Complete);
  EXPECT_EQ(r.downloaded_pages, 3u);
  EXPECT_EQ(r.directory, chapter_folder().native());
  EXPECT_EQ(read_file(chapter_folder() / "0003.png"), kPng);
  // Five saves: 0 pages at the start, one for each page including the two found in the folder,
  // then the status by itself.
  EXPECT_EQ(storage::testing::rows(*db, "SELECT status, pages FROM saves"),
            (std::vector<std::string>{"downloading|0", "downloading|1", "downloading|2",
                                      "downloading|3", "complete|3"}));
}

TEST_F(ChapterDownloadTest, AFailingPageMarksTheChapterFailedAndARestartResumes) {
  serve(1, 10, kPng);
  // The single answer is repeated, so page 5 fails however often it is asked for. Pages 1 to 4 are
  // on disk by then, which gives the count of 4 below.
  bodies[url_of(5)] = {
      std::unexpected(net::NetworkError{.kind = net::NetworkErrorKind::HttpStatus, .status = 404})};
  auto out = download(job(10), 10);
  ASSERT_TRUE(out.done && !out.fault);
  ASSERT_FALSE(out.result);
  EXPECT_EQ(out.result.error().kind, DownloadErrorKind::Image);
  auto r = row();
  EXPECT_EQ(r.status, DownloadStatus::Failed);
  EXPECT_EQ(r.downloaded_pages, 4u);
  EXPECT_EQ(r.error, display(out.result.error()));
  EXPECT_EQ(existing_page_files(chapter_folder()).size(), 4u);

  serve(5, 5, kPng);
  fetched.clear();
  out = download(job(10), 10);
  ASSERT_TRUE(out.result) << display(out.result.error());
  std::vector<std::string> rest;
  for (int i = 5; i <= 10; ++i) rest.push_back(url_of(i));
  EXPECT_EQ(fetched, rest);
  r = row();
  EXPECT_EQ(r.status, DownloadStatus::Complete);
  EXPECT_EQ(r.downloaded_pages, 10u);
  // The finished row no longer carries the error text saved by the failed run.
  EXPECT_FALSE(r.error);
}

// Crash safety: "complete" is saved only after every page file and the folders holding them were
// put on disk; a sync that fails leaves the chapter unfinished.
TEST_F(ChapterDownloadTest, AChapterIsCompleteOnlyAfterItsPagesAndFoldersAreSynced) {
  struct Synced {
    fs::path path;
    DownloadStatus status;
  };
  std::vector<Synced> synced;
  std::optional<fs::path> failing;
  // Reads the row at the moment of each sync, which would reveal a status changed too early.
  // `failing` starts empty and an empty optional equals no path, so the first run's syncs succeed.
  manager.sync_to_disk = [&](const fs::path& path) -> std::error_code {
    synced.push_back({path, row().status});
    if (path == failing) return std::make_error_code(std::errc::io_error);
    return {};
  };
  write(chapter_folder() / "0001.jpg", kJpeg);  // from an earlier run: synced all the same
  serve(2, 3, kPng);
  auto out = download(job(3), 3);
  ASSERT_TRUE(out.result) << display(out.result.error());
  EXPECT_EQ(row().status, DownloadStatus::Complete);
  std::vector<fs::path> paths;
  for (const auto& s : synced) {
    paths.push_back(s.path);
    EXPECT_EQ(s.status, DownloadStatus::Downloading) << s.path;
  }
  // Pages come first, then folders from the inside out: syncing a file need not put its name on
  // disk, as that belongs to the folder, and a new folder's name belongs to its parent.
  EXPECT_EQ(paths, (std::vector<fs::path>{chapter_folder() / "0001.jpg",
                                          chapter_folder() / "0002.png",
                                          chapter_folder() / "0003.png", chapter_folder(),
                                          chapter_folder().parent_path(),
                                          temp.path() / "downloads"}));

  // A page's or the folder's sync fails: the pages are all there, the row is not complete.
  for (const fs::path& path : {chapter_folder() / "0002.png", chapter_folder()}) {
    // Without the row the next run starts the chapter anew, but its three page files are still
    // there, so it gets as far as the syncs.
    storage::testing::exec(*db, "DELETE FROM downloads");
    synced.clear();
    failing = path;
    out = download(job(3), 3);
    ASSERT_FALSE(out.result) << path;
    EXPECT_EQ(out.result.error().kind, DownloadErrorKind::Io);
    // A sync error leaves the row at Downloading, unlike a page that cannot be loaded, which turns
    // it to Failed.
    EXPECT_EQ(row().status, DownloadStatus::Downloading) << path;
    EXPECT_EQ(row().downloaded_pages, 3u);
  }
}

TEST_F(ChapterDownloadTest, AFolderThatCannotBeMadeEndsTheTaskBeforeAnyFetch) {
  // A regular file at the series path makes it impossible to create the chapter folder below it.
  // Page 1 is served all the same, so an empty `fetched` shows that the run stopped before asking.
  write(chapter_folder().parent_path(), "a file where the series folder goes");
  serve(1, 1, kPng);
  auto out = download(job(1), 1);
  ASSERT_TRUE(out.done && !out.fault);
  ASSERT_FALSE(out.result);
  EXPECT_EQ(out.result.error().kind, DownloadErrorKind::Io);
  EXPECT_TRUE(fetched.empty());
  EXPECT_EQ(row().status, DownloadStatus::Downloading);
}

TEST_F(ChapterDownloadTest, AnUnknownKindOfPictureIsStillAListedPage) {
  serve(1, 11, kPng);
  // page_file_extension has no case for this content and falls back to "image". The name
  // 0012.image parses to index 11, which puts it last, after the eleven PNGs.
  serve(12, 12, kTiff);
  ASSERT_TRUE(download(job(12), 12).result);
  EXPECT_TRUE(fs::exists(chapter_folder() / "0012.image"));
  const auto listed = list_downloaded_pages(manager, row());
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 12u);
  EXPECT_EQ(listed->back(), chapter_folder() / "0012.image");
}

TEST_F(ChapterDownloadTest, AChapterWithoutPagesIsCompleteAtOnce) {
  auto out = download(job(0), 0);
  ASSERT_TRUE(out.result);
  EXPECT_EQ(row().status, DownloadStatus::Complete);
  // is_empty throws for a path that does not exist, so this also shows that the folder was made.
  EXPECT_TRUE(fs::is_empty(chapter_folder()));
}

TEST_F(ChapterDownloadTest, ARecordedFolderIsKept) {
  auto old = job(1);
  // Only the stored row has this directory; the job passed to the download has none. The row's
  // folder wins over the current one, which is not even created.
  old.directory = (temp.path() / "older" / "place").native();
  ASSERT_TRUE(storage::save_download_record(*db, old));
  ASSERT_TRUE(set_download_folder(manager, temp.path() / "newer"));
  serve(1, 1, kPng);
  ASSERT_TRUE(download(job(1), 1).result);
  EXPECT_TRUE(fs::exists(temp.path() / "older" / "place" / "0001.png"));
  EXPECT_FALSE(fs::exists(temp.path() / "newer"));
}

TEST_F(ChapterDownloadTest, PagesShareTheCacheFilesDataOnOneFileSystem) {
  serve(1, 1, kPng);
  ASSERT_TRUE(download(job(1), 1).result);
  // Cache and downloads lie in one temporary folder, so the page can be a hard link to the cache
  // file, with no second copy of the data.
  const auto cached = images::image_cache_file(*manager.images, *url::parse(url_of(1)));
  EXPECT_EQ(inode(chapter_folder() / "0001.png"), inode(cached));
}

TEST_F(ChapterDownloadTest, PagesAreCopiedAcrossFileSystems) {
  struct stat shm {
  }, tmp{};
  // A hard link cannot cross file systems, so the test needs a cache on another device than the
  // temporary folder.
  if (::stat("/dev/shm", &shm) != 0 || ::stat(temp.path().c_str(), &tmp) != 0 ||
      shm.st_dev == tmp.st_dev || ::access("/dev/shm", W_OK) != 0) {
    GTEST_SKIP() << "no writable /dev/shm on a file system of its own";
  }
  std::string pattern = "/dev/shm/velpra-cache-XXXXXX";
  // mkdtemp replaces the X characters in the string itself, so `pattern` holds the real folder
  // name only after this call.
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path cache = pattern;
  use_cache(cache / "images");
  serve(1, 1, kPng);
  auto out = download(job(1), 1);
  const auto cached = images::image_cache_file(*manager.images, *url::parse(url_of(1)));
  const auto cached_inode = inode(cached);
  // Removed before the download's outcome is asserted, because a failing ASSERT returns at once
  // and would leave the folder behind. The cached inode has to be read earlier, and the page read
  // below must stand without its cache file.
  fs::remove_all(cache);
  ASSERT_TRUE(out.result) << display(out.result.error());
  EXPECT_EQ(read_file(chapter_folder() / "0001.png"), kPng);
  EXPECT_NE(inode(chapter_folder() / "0001.png"), cached_inode);
}

TEST_F(ChapterDownloadTest, ACacheFileGoneBeforeItIsPlacedIsLoadedOnceMore) {
  // The cache holds one page's bytes: a first, larger answer is pruned at once, leaving the
  // load a path that is gone; the second answer fits.
  const std::string big = kPng + "padding";
  // The limit is 12 bytes: the first answer has 12 + 7 = 19 and is pruned, the second has 12 and
  // stays.
  use_cache(temp.path() / "images", kPng.size());
  bodies[url_of(1)] = {big, kPng};
  auto out = download(job(1), 1);
  ASSERT_TRUE(out.result) << display(out.result.error());
  EXPECT_EQ(fetched.size(), 2u);
  EXPECT_EQ(read_file(chapter_folder() / "0001.png"), kPng);

  // Only once: a page that is gone again fails with the system's text and the row stays.
  fetched.clear();
  // The sole answer is repeated, so page 2 is too large both times. Page 1 is already in the
  // folder and needs no request, so both requests counted below are for page 2.
  bodies[url_of(2)] = {big};
  auto twice = download(job(2), 2);
  ASSERT_FALSE(twice.result);
  EXPECT_EQ(twice.result.error().kind, DownloadErrorKind::Io);
  EXPECT_EQ(fetched.size(), 2u);
  EXPECT_EQ(row().status, DownloadStatus::Downloading);
  EXPECT_EQ(row().downloaded_pages, 1u);
}

TEST_F(ChapterDownloadTest, ADroppedDownloadKeepsItsRowAndStopsTheFetch) {
  serve(1, 1, kPng);  // page 2 is held open
  // The first request goes out only once the row says downloading and the folder is made.
  std::vector<std::pair<DownloadStatus, bool>> at_fetch;
  on_fetch = [&] { at_fetch.push_back({row().status, fs::is_directory(chapter_folder())}); };
  asio::cancellation_signal drop;
  auto out = std::make_shared<bool>(false);
  // Started directly and not through `download`, because the test still needs the handler's flag
  // after the first `settle`.
  download_chapter(manager, job(5), pages(5),
                   asio::bind_cancellation_slot(
                       drop.slot(), [out](std::exception_ptr, DownloadResult) { *out = true; }));
  settle();
  ASSERT_FALSE(at_fetch.empty());
  EXPECT_EQ(at_fetch.front(), std::make_pair(DownloadStatus::Downloading, true));
  // One page at a time: while page 2 is awaited no later page is asked for.
  EXPECT_EQ(fetched, (std::vector<std::string>{url_of(1), url_of(2)}));
  ASSERT_EQ(held.size(), 1u);
  // The held request is never answered: the task ends on the cancellation alone, still calls its
  // handler and passes the cancellation on to the fetch.
  drop.emit(asio::cancellation_type::terminal);
  settle();
  EXPECT_TRUE(*out);
  EXPECT_TRUE(*held_cancelled.front());
  const auto r = row();
  // Being dropped is not a failure: status and count stay and no error is saved, so a later run
  // can go on from page 2.
  EXPECT_EQ(r.status, DownloadStatus::Downloading);
  EXPECT_EQ(r.downloaded_pages, 1u);
  EXPECT_FALSE(r.error);
}

TEST_F(ChapterDownloadTest, DeleteKeepsFilesItDidNotWrite) {
  const fs::path folder = temp.path() / "dl" / "S" / "C";
  // Two pages, a temporary file of page 2 and a file that is none of these. The last one stays,
  // and with it the folder.
  for (const char* name : {"0001.jpg", "0002.jpg", "0002.4711.part", "notes.txt"}) {
    write(folder / name, "x");
  }
  auto record = job(2);
  record.directory = folder.native();
  ASSERT_TRUE(storage::save_download_record(*db, record));
  auto out =
      run<TextResult>([&](auto h) { delete_chapter_download(manager, record, std::move(h)); });
  ASSERT_TRUE(out.done && out.result);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(folder)) left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"notes.txt"});
  EXPECT_EQ(storage::get_download_record(*db, {{"mangadex"}, {"m1"}}, {"c1"}).value(),
            std::nullopt);
}

TEST_F(ChapterDownloadTest, DeletingTheLastChapterRemovesTheSeriesFolder) {
  const fs::path series = temp.path() / "dl" / "S";
  write(series / "A" / "0001.png", "x");
  write(series / "B" / "0001.png", "x");
  EXPECT_FALSE(remove_chapter_files(series / "A"));
  EXPECT_FALSE(fs::exists(series / "A"));
  EXPECT_TRUE(fs::exists(series));
  // B was the last chapter, so the series folder goes too. The clean-up climbs no further: `dl` is
  // now empty but stays.
  EXPECT_FALSE(remove_chapter_files(series / "B"));
  EXPECT_FALSE(fs::exists(series));
  EXPECT_TRUE(fs::exists(temp.path() / "dl"));
  EXPECT_FALSE(remove_chapter_files(series / "missing"));
}

TEST_F(ChapterDownloadTest, RelocationKeepsNumbersAndExtensions) {
  // A complete chapter without a recorded folder: its pages are in the digest folder.
  auto record = job(3);
  record.status = DownloadStatus::Complete;
  record.downloaded_pages = 3;
  // With no directory in the record this is the hashed name under the default folder, which is
  // also the current folder here.
  const fs::path old_folder = chapter_directory(manager, record);
  write(old_folder / "0001.jpg", kJpeg);
  write(old_folder / "0002.png", kPng);
  write(old_folder / "0003.image", kTiff);
  write(old_folder / "0003.4711.part", "leftover");
  ASSERT_TRUE(storage::save_download_record(*db, record));
  auto relocate = [&](const records::DownloadRecord& r) {
    return run<DownloadResult>(
        [&](auto h) { relocate_chapter_download(manager, r, std::move(h)); });
  };
  auto out = relocate(record);
  ASSERT_TRUE(out.result) << display(out.result.error());
  const fs::path moved = temp.path() / "downloads" / "Series" / "Chapter 1";
  EXPECT_EQ(read_file(moved / "0001.jpg"), kJpeg);
  EXPECT_EQ(read_file(moved / "0002.png"), kPng);
  EXPECT_EQ(read_file(moved / "0003.image"), kTiff);
  EXPECT_FALSE(fs::exists(old_folder));
  // The old folder's parent was the download folder itself, which must outlast the clean-up of
  // emptied parents.
  EXPECT_TRUE(fs::exists(temp.path() / "downloads"));
  EXPECT_EQ(row().directory, moved.native());

  // Already inside the current folder: nothing to do.
  ASSERT_TRUE(relocate(row()).result);
  EXPECT_TRUE(fs::exists(moved / "0001.jpg"));

  // To another folder; a page missing leaves everything as it was.
  ASSERT_TRUE(set_download_folder(manager, temp.path() / "other"));
  fs::remove(moved / "0002.png");
  out = relocate(row());
  ASSERT_FALSE(out.result);
  EXPECT_EQ(display(out.result.error()), "a page of the download is missing");
  // The pages are checked before anything is made in the new place, so a gap does not even leave
  // an empty folder there.
  EXPECT_FALSE(fs::exists(temp.path() / "other"));
  write(moved / "0002.png", kPng);
  ASSERT_TRUE(relocate(row()).result);
  EXPECT_EQ(read_file(temp.path() / "other" / "Series" / "Chapter 1" / "0002.png"), kPng);
  EXPECT_FALSE(fs::exists(temp.path() / "downloads" / "Series"));
}

TEST_F(ChapterDownloadTest, AMoveThatStopsHalfWayLeavesTheChapterReadable) {
  auto record = job(2);
  record.status = DownloadStatus::Complete;
  record.downloaded_pages = 2;
  record.directory = (temp.path() / "old" / "S" / "C").native();
  write(temp.path() / "old" / "S" / "C" / "0001.png", kPng);
  write(temp.path() / "old" / "S" / "C" / "0002.png", kPng);
  ASSERT_TRUE(storage::save_download_record(*db, record));
  // Page 2 cannot be put in the new folder: a folder holds its name.
  fs::create_directories(chapter_folder() / "0002.png");
  auto out = run<DownloadResult>(
      [&](auto h) { relocate_chapter_download(manager, record, std::move(h)); });
  ASSERT_FALSE(out.result);
  EXPECT_EQ(out.result.error().kind, DownloadErrorKind::Io);
  // The row names the old folder until the move is done, and list_downloaded_pages goes by the
  // row, so both pages can still be read.
  EXPECT_EQ(row().directory, record.directory);
  const auto pages = list_downloaded_pages(manager, row());
  ASSERT_TRUE(pages);
  EXPECT_EQ(pages->size(), 2u);
  // The copies cannot be synced: the row and the old folder stay as they were.
  fs::remove(chapter_folder() / "0002.png");
  manager.sync_to_disk = [](const fs::path&) { return std::make_error_code(std::errc::io_error); };
  out =
      run<DownloadResult>([&](auto h) { relocate_chapter_download(manager, row(), std::move(h)); });
  ASSERT_FALSE(out.result);
  EXPECT_EQ(row().directory, record.directory);
  EXPECT_TRUE(list_downloaded_pages(manager, row()));
  // Once the obstacles are gone, the move completes.
  manager.sync_to_disk = nullptr;
  // Whatever the two failed tries left in the new folder must not get in the way of this one.
  out =
      run<DownloadResult>([&](auto h) { relocate_chapter_download(manager, row(), std::move(h)); });
  ASSERT_TRUE(out.result) << display(out.result.error());
  EXPECT_EQ(row().directory, chapter_folder().native());
  EXPECT_EQ(existing_page_files(chapter_folder()).size(), 2u);
  EXPECT_FALSE(fs::exists(temp.path() / "old" / "S"));
}

}  // namespace
}  // namespace velpra::downloads
