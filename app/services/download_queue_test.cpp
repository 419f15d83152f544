/*
 * Runs the download queue against an in-memory database, a temporary folder and page images served
 * from memory, and checks it from outside: the published snapshot, the stored rows, the toasts,
 * the requests to the device and the notices to the syncs. A test saves a manifest first, since
 * jobs take their pages from it, then holds a chapter's pages to freeze a job at a known point and
 * releases them to let it go on. Fetches run on the I/O runtime, so results that depend on them
 * are waited for with `eventually`, while effects of the update itself are checked right after it.
 * The pure functions that choose chapters and search a snapshot are tested without the fixture.
 */
#include "app/services/download_queue.h"

#include <gtest/gtest.h>

#include <asio/post.hpp>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_set>

#include "app/pages/series/series_texts.h"
#include "app/pages/testing/page_fixture.h"
#include "app/reader/actions.h"
#include "app/services/sync_notice.h"
#include "app/services/testing/served_images.h"
#include "framework/io/asio_bridge.h"
#include "src/images/image_pipeline.h"
#include "src/storage/downloads.h"
#include "src/storage/manifests.h"
#include "src/testing/storage/test_database.h"
#include "ui-library/components/toasts/store.h"
#include "ui-library/testing/scratch.h"

namespace velpra::ui::services {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using records::DownloadStatus;

// The chapter id is a path segment of its own, so a fetched URL tells which chapter it belongs to
// and a hold on that segment catches all pages of the chapter.
std::string page_url(const std::string& chapter, int page) {
  return "https://img.example.org/" + chapter + "/p" + std::to_string(page);
}

// Records what the queue asks of the device's keep-running service.
struct RecordingDevice final : vorl::use::DeviceAdapter {
  std::vector<vorl::use::KeepRunningRequest> requests;
  int stops = 0;
  std::optional<std::string> keep_running(const vorl::use::KeepRunningRequest& request) override {
    // Returning no text accepts the request; a text would be a refusal, as `RefusingDevice` below
    // gives.
    requests.push_back(request);
    return std::nullopt;
  }
  void stop_keep_running() override { ++stops; }
};

// Pages are served from memory through the image pipeline on the I/O runtime; a chapter whose
// pages are held waits until the test releases it (or the fetch is cancelled).
class DownloadQueueTest : public ::testing::Test {
 protected:
  // Members are destroyed in reverse order, so the app goes before the folder and the served
  // images that its jobs use.
  testing::ServedImages served;
  storage::testing::TempFolder temp;
  fw::TestApp t;
  std::shared_ptr<storage::LibraryDatabase> db =
      std::make_shared<storage::LibraryDatabase>(storage::testing::memory_database());
  std::shared_ptr<RecordingDevice> device = std::make_shared<RecordingDevice>();

  void SetUp() override { vorl::use::set_device_adapter(device); }
  // Pages still held are let go before the app is destroyed, so no fetch is left waiting on a test
  // that has ended. The adapter is set without naming an app, so it has to be taken out again or
  // it would reach into the next test.
  void TearDown() override {
    served.release_all();
    vorl::use::set_device_adapter(nullptr);
  }

  // Sets up the services before the queue, the order the queue's install needs. Without network
  // the services have no downloads manager, and a job fails with "no network in these tests".
  void install(bool with_network = true) {
    if (with_network) {
      testing::install_services_with_served_images(t, db, temp.path(), served);
    } else {
      ui::testing::install_services_without_network(t, db, temp.path());
    }
    t.update([](fw::App& app) { install_download_queue(app); });
  }

  // A series with chapters c1.. each in group "g" with `pages` pages.
  void save_series(int chapters, int pages = 2, const std::string& manga = "m1") {
    records::ParsedManifest manifest;
    manifest.manga.id = {manga};
    manifest.manga.title = "Series";
    manifest.manga.attribution.source = {"src"};
    for (int c = 1; c <= chapters; ++c) {
      records::Chapter chapter{.id = {"c" + std::to_string(c)}, .number = std::to_string(c)};
      std::vector<records::Page> list;
      for (int p = 1; p <= pages; ++p) {
        list.push_back({.url = *url::parse(page_url(chapter.id.text, p))});
      }
      chapter.groups["g"] = records::GroupPages(std::move(list));
      manifest.chapters.push_back(std::move(chapter));
    }
    // An ASSERT in a helper leaves only the helper: after a failed save the calling test is marked
    // failed but still runs on.
    ASSERT_TRUE(storage::save_series_manifest(*db, manifest, 1).has_value());
  }

  // "src" is the source that `save_series` writes into its manifests; a key with another source
  // would not find the stored series.
  static ChapterKey key(const std::string& chapter, const std::string& manga = "m1") {
    return {"src", manga, chapter};
  }

  // The slashes on both sides make this the whole path segment, so holding "c1" would not also
  // catch a chapter "c10".
  void hold(const std::string& chapter) { served.hold("/" + chapter + "/"); }
  void release(const std::string& chapter) { served.release("/" + chapter + "/"); }
  std::size_t held_count() { return served.held(); }
  std::vector<std::string> fetched() { return served.fetched(); }
  bool eventually(const std::function<bool()>& done) { return testing::eventually(t, done); }
  // Drives the app until no "paused" row waits for a stopped job. Tests call it before they read
  // rows that such a late write could still change.
  void writes_landed() {
    auto landed = t.app().foreground().spawn(status_writes_landed(t.app()));
    ASSERT_TRUE(eventually([&] { return landed.is_finished(); }));
  }

  // Reads the snapshot that pages see, not the queue's own fields, so a change the queue forgot to
  // publish would fail these tests. The read is untracked because nothing here follows the signal.
  DownloadQueueState state() {
    return download_queue_state_signal(t.app())->get_untracked(t.app());
  }
  std::optional<records::DownloadRecord> row(const std::string& chapter,
                                             const std::string& manga = "m1") {
    // Two layers come back: the outer one says whether the read worked, the inner one whether
    // there is a row. A failed read fails the test and then counts as no row, so a test expecting
    // no row cannot pass on a broken read.
    auto r = storage::get_download_record(*db, {{"src"}, {manga}}, {chapter});
    EXPECT_TRUE(r.has_value());
    return r ? *r : std::nullopt;
  }
  std::optional<DownloadStatus> status(const std::string& chapter) {
    auto r = row(chapter);
    return r ? std::optional(r->status) : std::nullopt;
  }
  std::vector<std::pair<std::string, std::string>> toasts() {
    std::vector<std::pair<std::string, std::string>> out;
    auto store = vorl::components::toast_store(t.app()).get_untracked(t.app());
    // The store's order is kept, with the newest toast last, so `toasts().back()` is the latest
    // one. A missing title or description becomes an empty text.
    for (const auto& toast : store.toasts) {
      out.emplace_back(
          toast.title ? vorl::components::toast_plain_text(*toast.title) : "",
          toast.description ? vorl::components::toast_plain_text(*toast.description) : "");
    }
    return out;
  }
  // The newest toast's icon and colour.
  std::pair<std::optional<std::string>, vorl::theme::ColorRole> last_toast_look() {
    auto store = vorl::components::toast_store(t.app()).get_untracked(t.app());
    EXPECT_FALSE(store.toasts.empty());
    if (store.toasts.empty()) return {};
    return {store.toasts.back().icon, store.toasts.back().color};
  }
  // Counts the change notices the syncs hear from now on.
  std::shared_ptr<int> listen_to_sync_notices() {
    // The count is shared with the listener, which stays set in the app after this function has
    // returned.
    auto notices = std::make_shared<int>(0);
    t.update([&](fw::App& app) {
      set_sync_change_listener(app, SyncListener::ListServer, [notices](fw::App&) { ++*notices; });
    });
    return notices;
  }
  // Goes through the pages' command in an update of its own, so the enqueue, its pump and the new
  // snapshot are done when it returns. The result is false when nothing was queued.
  bool enqueue_key(const ChapterKey& k, std::optional<std::string> group = std::nullopt) {
    return t.update([&](fw::App& app) { return enqueue_with_group(app, k, std::move(group)); });
  }
};

TEST_F(DownloadQueueTest, RunsOneAtATimeAndReportsProgress) {
  install();
  save_series(3);
  hold("c1");
  hold("c2");
  for (const char* c : {"c1", "c2", "c3"}) ASSERT_TRUE(enqueue_key(key(c)));
  // Nothing has been awaited yet: the first enqueue already made c1 the running job within its own
  // update, and the two later ones only joined the queue.
  EXPECT_EQ(state().current, key("c1"));
  EXPECT_EQ(state().queued, (std::vector<ChapterKey>{key("c2"), key("c3")}));
  ASSERT_FALSE(device->requests.empty());
  // The running chapter counts as left: c1 running plus c2 and c3 waiting gives 3, and with no job
  // ended the progress is 0 / 3.
  EXPECT_EQ(device->requests.back().detail, "3 chapters left");
  EXPECT_EQ(device->requests.back().progress, 0.0F);
  EXPECT_EQ(device->requests.back().title, "Downloading chapters");

  ASSERT_TRUE(eventually([&] { return held_count() > 0; }));
  release("c1");
  ASSERT_TRUE(eventually([&] { return state().current == key("c2"); }));
  // No further wait is needed: once c2 shows as the running job, the "complete" row of c1 has been
  // written.
  EXPECT_EQ(status("c1"), DownloadStatus::Complete);
  EXPECT_EQ(device->requests.back().detail, "2 chapters left");
  // One job has ended and two are left, so the progress is 1 / (1 + 2).
  EXPECT_FLOAT_EQ(device->requests.back().progress, 1.0F / 3.0F);

  release("c2");
  ASSERT_TRUE(eventually([&] { return !download_queue_busy(state()); }));
  EXPECT_EQ(status("c3"), DownloadStatus::Complete);
  // A single stop for three jobs: the keep-running request is held over the whole batch and not
  // given back between chapters. The number 0 then means that no request is current.
  EXPECT_EQ(device->stops, 1);
  EXPECT_EQ(vorl::use::current_keep_running(), 0u);

  // A later batch counts from nothing.
  save_series(1, 1, "m2");
  // Had the three finished jobs still counted, this batch would start at 3 / 4 and not at 0.
  ASSERT_TRUE(enqueue_key(key("c1", "m2")));
  EXPECT_EQ(device->requests.back().detail, "1 chapter left");
  EXPECT_EQ(device->requests.back().progress, 0.0F);
  ASSERT_TRUE(eventually([&] { return !download_queue_busy(state()); }));
  EXPECT_TRUE(toasts().empty());
}

// A report started elsewhere takes the device's current slot: the queue starts its own again,
// carrying the jobs it counted, and leaves the other report alone.
TEST_F(DownloadQueueTest, AReportStartedElsewhereIsNotWrittenOver) {
  install();
  save_series(3);
  hold("c2");
  ASSERT_TRUE(enqueue_key(key("c1")));
  ASSERT_TRUE(enqueue_key(key("c2")));
  ASSERT_TRUE(eventually([&] { return state().current == key("c2"); }));
  EXPECT_EQ(device->requests.back().detail, "1 chapter left");
  // c1 has ended and c2 is left: 1 / (1 + 1).
  EXPECT_FLOAT_EQ(device->requests.back().progress, 0.5F);

  // The new report becomes the device's current one, so the handle the queue still holds no longer
  // names the current slot.
  auto other = vorl::use::begin_keep_running({.kind = 1, .title = "Elsewhere"});
  ASSERT_TRUE(other.has_value());
  const std::size_t before = device->requests.size();
  ASSERT_TRUE(enqueue_key(key("c3")));
  // Exactly one request more: the enqueue starts a fresh report in place of an update to the one
  // that lost the slot. The finished c1 is carried over, giving 1 / (1 + 2) with c2 running and c3
  // waiting.
  ASSERT_EQ(device->requests.size(), before + 1);
  EXPECT_EQ(device->requests.back().title, "Downloading chapters");
  EXPECT_EQ(device->requests.back().detail, "2 chapters left");
  EXPECT_FLOAT_EQ(device->requests.back().progress, 1.0F / 3.0F);
  EXPECT_NE(vorl::use::current_keep_running(), other->number());
  EXPECT_NE(vorl::use::current_keep_running(), 0u);
  // Letting go of its old handle must not send a stop to the device, because that would end
  // whatever report is current by then.
  EXPECT_EQ(device->stops, 0);
  release("c2");
  ASSERT_TRUE(eventually([&] { return !download_queue_busy(state()); }));
  EXPECT_EQ(device->requests.back().detail, "1 chapter left");
  // The last request was sent when c2 ended: two jobs done and c3 left gives 2 / 3. When c3 ends
  // there is no work to report, so no request with 3 / 3 follows.
  EXPECT_FLOAT_EQ(device->requests.back().progress, 2.0F / 3.0F);
}

TEST_F(DownloadQueueTest, RepeatedAndLocalChaptersAreNotQueued) {
  install();
  save_series(2);
  hold("c1");
  ASSERT_TRUE(enqueue_key(key("c1")));
  ASSERT_TRUE(enqueue_key(key("c2")));
  writes_landed();
  auto before = row("c2");
  ASSERT_TRUE(before.has_value());
  EXPECT_EQ(before->status, DownloadStatus::Queued);
  t.advance_clock(5s);  // a second write would stamp a later time
  // Three ways to be turned down: c1 is running, and asking for another group does not make it a
  // different chapter; c2 is already waiting; a "local" chapter is not queued at all.
  EXPECT_FALSE(enqueue_key(key("c1"), "other group"));
  EXPECT_FALSE(enqueue_key(key("c2")));
  EXPECT_FALSE(enqueue_key({"local", "m1", "c1"}));
  writes_landed();
  // Whole records are compared, time stamp included, so even a rewrite with the same "queued"
  // status would show.
  EXPECT_EQ(row("c2"), before);
  EXPECT_EQ(state().queued, std::vector<ChapterKey>{key("c2")});
  release("c1");
  ASSERT_TRUE(eventually([&] { return !download_queue_busy(state()); }));
}

TEST_F(DownloadQueueTest, TheReaderHandsItsOpenChapterToThisQueue) {
  install();
  save_series(2);
  hold("c1");
  const bool queued = t.update([&](fw::App& app) {
    // The queue the reader gets must be the installed one: the chapter it hands over shows up in
    // the snapshot the pages read, and the refusal of a "local" chapter comes back to the reader
    // as false.
    auto queue = reader::reader_download_queue(app);
    return queue && queue->enqueue_chapter_download({"src", "m1", "c1", ""}, app);
  });
  EXPECT_TRUE(queued);
  EXPECT_EQ(state().current, key("c1"));
  const bool local = t.update([&](fw::App& app) {
    return reader::reader_download_queue(app)->enqueue_chapter_download({"local", "m1", "c2", ""},
                                                                        app);
  });
  EXPECT_FALSE(local);
  release("c1");
  ASSERT_TRUE(eventually([&] { return !download_queue_busy(state()); }));
}

TEST_F(DownloadQueueTest, APausedDownloadStaysPausedAfterItsJobIsAborted) {
  install();
  save_series(2, 3);
  hold("c1");
  ASSERT_TRUE(enqueue_key(key("c1")));
  ASSERT_TRUE(enqueue_key(key("c2")));
  // The pause has to hit a job with a fetch in flight; without this wait it could stop a job that
  // had not asked for a page yet.
  ASSERT_TRUE(eventually([&] { return held_count() > 0; }));
  t.update([&](fw::App& app) { pause_download(app, key("c1")); });
  // The next chapter starts at once; the paused one reads "paused" once its job is gone.
  EXPECT_EQ(state().current, key("c2"));
  // c1's pages are still held here, so its row can turn "paused" only because the abort ends the
  // held fetch, not because the fetch got its answer.
  ASSERT_TRUE(eventually([&] { return status("c1") == DownloadStatus::Paused; }));
  // The aborted fetch answering late changes nothing.
  release("c1");
  ASSERT_TRUE(eventually([&] { return !download_queue_busy(state()); }));
  // Real time, not the app's clock: the I/O runtime has its own threads, and a late write by the
  // aborted job needs a moment to show itself.
  std::this_thread::sleep_for(50ms);
  writes_landed();
  EXPECT_EQ(status("c1"), DownloadStatus::Paused);
  EXPECT_EQ(status("c2"), DownloadStatus::Complete);
  EXPECT_TRUE(toasts().empty());
}

TEST_F(DownloadQueueTest, AResumeRightAfterAPauseReadsQueued) {
  install();
  save_series(2, 3);
  hold("c1");
  // With c2 held as well, the resumed c1 has to stay in the queue, so its "queued" row can be
  // observed before a second run of c1 writes over it.
  hold("c2");
  ASSERT_TRUE(enqueue_key(key("c1")));
  ASSERT_TRUE(enqueue_key(key("c2")));
  ASSERT_TRUE(eventually([&] { return held_count() > 0; }));
  // Both calls share one update, so the "paused" row of c1 is still waiting for the stopped job
  // when the resume writes "queued". If that waiting write landed later, a chapter in the queue
  // would read as paused.
  t.update([&](fw::App& app) {
    pause_download(app, key("c1"));
    resume_download(app, key("c1"));
  });
  EXPECT_EQ(state().current, key("c2"));
  // The pause gave c1's place to c2, so the resume puts c1 behind it; a resume does not win back
  // the running slot.
  EXPECT_EQ(state().queued, std::vector<ChapterKey>{key("c1")});
  writes_landed();
  // Once the paused job's work is surely gone, nothing has written over the resume.
  std::this_thread::sleep_for(50ms);
  t.run_until_parked();
  writes_landed();
  EXPECT_EQ(status("c1"), DownloadStatus::Queued);
  release("c1");
  release("c2");
  ASSERT_TRUE(eventually([&] { return !download_queue_busy(state()); }));
  EXPECT_EQ(status("c1"), DownloadStatus::Complete);
}

TEST_F(DownloadQueueTest, DeletingTheRunningChapterRemovesItsFilesAndRowForGood) {
  install();
  save_series(2, 3);
  hold("c1");
  ASSERT_TRUE(enqueue_key(key("c1")));
  ASSERT_TRUE(enqueue_key(key("c2")));
  ASSERT_TRUE(eventually([&] { return held_count() > 0; }));
  // A page already in place, so there is a folder to remove.
  ASSERT_TRUE(eventually([&] {
    auto r = row("c1");
    return r && r->directory && r->status == DownloadStatus::Downloading;
  }));
  // Copied before the delete, because the folder's path is needed for the check afterwards, when
  // the row that held it is gone.
  auto record = *row("c1");
  auto deleting = t.update([&](fw::App& app) { return delete_download(app, record); });
  auto waiting = t.app().foreground().spawn(std::move(deleting));
  // c1 is still held while the delete runs to its end, so the delete cannot depend on the fetch
  // being answered: aborting the job has to be enough.
  ASSERT_TRUE(eventually([&] { return waiting.is_finished(); }));
  // Released only after the delete, so that an answer arriving now would bring the folder or the
  // row back if the job were still alive.
  release("c1");
  ASSERT_TRUE(eventually([&] { return !download_queue_busy(state()); }));
  std::this_thread::sleep_for(50ms);
  writes_landed();
  EXPECT_FALSE(row("c1").has_value());
  EXPECT_FALSE(fs::exists(*record.directory));
  EXPECT_EQ(status("c2"), DownloadStatus::Complete);
  EXPECT_TRUE(toasts().empty());
}

// A delete right after a pause of the running chapter waits for the stopped job like the pause
// does: neither the "paused" row nor a late page of the job comes back after the delete.
TEST_F(DownloadQueueTest, DeletingAChapterJustPausedWhileRunningLeavesNothing) {
  install();
  save_series(1, 3);
  hold("c1");
  ASSERT_TRUE(enqueue_key(key("c1")));
  ASSERT_TRUE(eventually([&] {
    auto r = row("c1");
    return held_count() > 0 && r && r->directory && r->status == DownloadStatus::Downloading;
  }));
  auto record = *row("c1");
  // The pause has already taken c1 out of the running slot when the delete looks for it, yet the
  // job's I/O work may still be going. One update for both leaves no chance for the "paused" row
  // to land in between.
  auto deleting = t.update([&](fw::App& app) {
    pause_download(app, key("c1"));
    return delete_download(app, record);
  });
  auto waiting = t.app().foreground().spawn(std::move(deleting));
  ASSERT_TRUE(eventually([&] { return waiting.is_finished(); }));
  release("c1");
  std::this_thread::sleep_for(50ms);
  t.run_until_parked();
  writes_landed();
  EXPECT_FALSE(row("c1").has_value());
  EXPECT_FALSE(fs::exists(*record.directory));
  EXPECT_TRUE(toasts().empty());
}

TEST_F(DownloadQueueTest, PauseAllStartsNoWaitingChapterAndResumeAllKeepsTheOrder) {
  install();
  save_series(3);
  hold("c1");
  for (const char* c : {"c1", "c2", "c3"}) ASSERT_TRUE(enqueue_key(key(c)));
  ASSERT_TRUE(eventually([&] { return held_count() > 0; }));
  std::vector<std::optional<ChapterKey>> currents;
  t.update([&](fw::App& app) {
    // The keys are paused from the back: c3 and c2 leave the queue while c1 still runs, and
    // stopping c1 then finds nothing to start. From the front, stopping c1 would start c2.
    pause_all_downloads(app, {key("c1"), key("c2"), key("c3")});
    // Read inside the update, before any other work of the app gets a turn, so this is the state
    // the pause itself left behind.
    currents.push_back(state().current);
  });
  EXPECT_EQ(currents, (std::vector<std::optional<ChapterKey>>{std::nullopt}));
  ASSERT_TRUE(eventually([&] {
    return status("c1") == DownloadStatus::Paused && status("c2") == DownloadStatus::Paused &&
           status("c3") == DownloadStatus::Paused;
  }));
  // A check of the snapshot alone could miss a chapter that was started and stopped again; a
  // fetched page of c2 or c3 would give it away.
  for (const auto& url : fetched()) EXPECT_NE(url.find("/c1/"), std::string::npos) << url;

  served.release_all();
  // Forgets the pages fetched before the pause, so the order below is made up of the resumed
  // downloads only.
  served.clear_fetched();
  t.update([&](fw::App& app) { resume_all_downloads(app, {key("c3"), key("c1"), key("c2")}); });
  ASSERT_TRUE(eventually([&] { return !download_queue_busy(state()); }));
  std::vector<std::string> order;
  for (const auto& url : fetched()) {
    auto chapter = url.substr(url.find(".org/") + 5, 2);
    // Pages in a row from one chapter collapse into one entry, so c3, c3, c1, c1 becomes c3, c1. A
    // chapter that came back later would be listed again, so downloads that overlapped could fail
    // the comparison too.
    if (order.empty() || order.back() != chapter) order.push_back(chapter);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"c3", "c1", "c2"}));
}

TEST_F(DownloadQueueTest, AFailedJobMarksTheRowAndSaysWhyInAToast) {
  install();
  records::ParsedManifest manifest;
  manifest.manga.id = {"m1"};
  manifest.manga.title = "Series";
  manifest.manga.attribution.source = {"src"};
  manifest.chapters.push_back({.id = {"nogroups"}, .number = "1"});
  records::Chapter empty{.id = {"empty"}, .number = "2"};
  empty.groups["g"] = records::GroupPages(std::vector<records::Page>{});
  manifest.chapters.push_back(empty);
  records::Chapter choose{.id = {"choose"}, .number = "3"};
  // Group A holds only a path and group C an actual page list. The case that asks for the absent
  // group B must therefore pass over A and take C.
  choose.groups["A"] = records::GroupPages(std::string("/chapter/a"));
  choose.groups["C"] = records::GroupPages(
      std::vector<records::Page>{{.url = *url::parse("https://img.example.org/choose/C1")}});
  manifest.chapters.push_back(choose);
  ASSERT_TRUE(storage::save_series_manifest(*db, manifest, 1).has_value());

  struct Case {
    ChapterKey key;
    std::optional<std::string> group;
    std::optional<std::string> failure;  // none: completes
    // A row is built from a stored row or from the manifest. The unknown series and the unlisted
    // chapter have neither, so their failure shows in the toast alone.
    bool row_written;
  };
  const Case cases[] = {
      {{"src", "unknown", "c1"}, std::nullopt, std::string(kNoStoredManifest), false},
      {key("gone"), std::nullopt, std::string(kChapterNotListed), false},
      {key("nogroups"), std::nullopt, std::string(kNoGroupsToDownload), true},
      {key("empty"), std::nullopt, std::string(kChapterHasNoPages), true},
      // The requested group is gone: the first group listing pages is downloaded.
      {key("choose"), "B", std::nullopt, true},
  };
  std::size_t failures = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key.manga_id + "/" + c.key.chapter_id);
    ASSERT_TRUE(enqueue_key(c.key, c.group));
    // Each case runs until the queue is idle before the next one starts, so the newest toast and
    // the toast count belong to this case.
    ASSERT_TRUE(eventually([&] { return !download_queue_busy(state()); }));
    writes_landed();
    auto written = row(c.key.chapter_id, c.key.manga_id);
    // An ASSERT, because the branch for a completed download reads the row without checking it
    // again.
    ASSERT_EQ(written.has_value(), c.row_written);
    if (c.failure) {
      ++failures;
      ASSERT_EQ(toasts().size(), failures);
      EXPECT_EQ(toasts().back(), std::pair(std::string(kDownloadFailedTitle), *c.failure));
      EXPECT_EQ(last_toast_look(),
                std::pair(std::optional(std::string(kAlertIcon)), vorl::theme::ColorRole::Error));
      if (written) {
        EXPECT_EQ(written->status, DownloadStatus::Failed);
        EXPECT_EQ(written->error, c.failure);
      }
    } else {
      EXPECT_EQ(written->status, DownloadStatus::Complete);
    }
  }
  // Covers all the cases at once: the failing ones fetched nothing, and the last one fetched only
  // the page of group C.
  EXPECT_EQ(fetched(), std::vector<std::string>{"https://img.example.org/choose/C1"});
}

TEST_F(DownloadQueueTest, WithoutADownloadsManagerJobsFailAndDeletesTakeOnlyTheRow) {
  install(false);
  save_series(1);
  ASSERT_TRUE(enqueue_key(key("c1")));
  ASSERT_TRUE(eventually([&] { return !download_queue_busy(state()); }));
  writes_landed();
  ASSERT_EQ(toasts().size(), 1u);
  EXPECT_EQ(toasts()[0],
            std::pair(std::string(kDownloadFailedTitle), std::string("no network in these tests")));
  auto record = *row("c1");
  EXPECT_EQ(record.status, DownloadStatus::Failed);

  // Every delete ends with a notice to the syncs (after the queue's own), failed or not.
  auto notices = listen_to_sync_notices();
  auto deleting = t.update([&](fw::App& app) { return delete_download(app, record); });
  auto waiting = t.app().foreground().spawn(std::move(deleting));
  ASSERT_TRUE(eventually([&] { return waiting.is_finished(); }));
  // The row is deleted although the chapter never had a folder, and the toast count stays at the
  // one from the failed job.
  EXPECT_FALSE(row("c1").has_value());  // the row goes, with no word of the manager
  EXPECT_EQ(toasts().size(), 1u);
  // One notice comes from the pump that follows taking the chapter out of the queue, the other
  // from the end of the delete.
  EXPECT_EQ(*notices, 2);

  // A row that cannot be deleted is reported with the database's own text.
  ASSERT_TRUE(enqueue_key(key("c1")));
  ASSERT_TRUE(eventually([&] { return !download_queue_busy(state()); }));
  record = *row("c1");
  // The trigger aborts every DELETE on the table, so the row stays and "kept" is the text that has
  // to reach the toast.
  storage::testing::exec(*db,
                         "CREATE TRIGGER keep_rows BEFORE DELETE ON downloads "
                         "BEGIN SELECT RAISE(ABORT, 'kept'); END;");
  vorl::testing::LogCapture log;
  *notices = 0;
  auto refused = t.app().foreground().spawn(
      t.update([&](fw::App& app) { return delete_download(app, record); }));
  ASSERT_TRUE(eventually([&] { return refused.is_finished(); }));
  EXPECT_TRUE(row("c1").has_value());
  EXPECT_EQ(*notices, 2);
  ASSERT_EQ(toasts().size(), 3u);
  EXPECT_EQ(toasts()[2].first, kDeleteFailedTitle);
  EXPECT_EQ(last_toast_look(),
            std::pair(std::optional(std::string(kAlertIcon)), vorl::theme::ColorRole::Error));
  // The toast has to name the database's reason. The missing manager is no reason for a delete to
  // fail, so its text must not appear.
  EXPECT_NE(toasts()[2].second.find("kept"), std::string::npos) << toasts()[2].second;
  EXPECT_EQ(toasts()[2].second.find("no network"), std::string::npos) << toasts()[2].second;
  bool warned = false;
  for (const auto& message : log.messages()) {
    warned = warned || message.find("could not delete the download") != std::string::npos;
  }
  EXPECT_TRUE(warned);
}

std::vector<records::Chapter> chapters_of(const std::vector<std::string>& ids) {
  std::vector<records::Chapter> chapters;
  for (const auto& id : ids) chapters.push_back(records::Chapter{.id = {id}});
  return chapters;
}

// Source and series ids stay unset: the choice under test goes by the chapter id and the status.
records::DownloadRecord download_row(const std::string& chapter, DownloadStatus status) {
  records::DownloadRecord row;
  row.chapter_id = {chapter};
  row.status = status;
  return row;
}

// Only a complete download or a read mark keeps a chapter out; a download that waits, is paused
// or failed counts as none.
TEST(ChaptersToDownload, LeaveOutReadAndCompletelyDownloadedChaptersOnly) {
  records::SeriesState state;
  // c1 is only read, c2 only complete, c6 both, and c7 has neither a mark nor a row. The ids are
  // listed from c7 down, so the result also shows that the list's order is kept and not sorted.
  state.read = {records::ChapterId{"c1"}, records::ChapterId{"c6"}};
  state.downloads = {download_row("c2", DownloadStatus::Complete),
                     download_row("c3", DownloadStatus::Failed),
                     download_row("c4", DownloadStatus::Paused),
                     download_row("c5", DownloadStatus::Queued),
                     download_row("c6", DownloadStatus::Complete)};
  EXPECT_EQ(chapters_to_download(chapters_of({"c7", "c6", "c5", "c4", "c3", "c2", "c1"}), state),
            (std::vector<std::string>{"c7", "c5", "c4", "c3"}));
  EXPECT_TRUE(chapters_to_download({}, state).empty());
}

TEST_F(DownloadQueueTest, DownloadUnreadQueuesTheChaptersNeitherReadNorDownloaded) {
  install();
  save_series(5);
  // c2 is the first chapter queued; holding it keeps c2 running and c4 waiting while the snapshot
  // is checked.
  hold("c2");
  records::SeriesState series;
  // Leaves c2 and c4: c1 and c5 are read and c3 is complete. These marks exist only in the state
  // passed in, not in the database.
  series.read = {records::ChapterId{"c1"}, records::ChapterId{"c5"}};
  series.downloads = {download_row("c3", DownloadStatus::Complete)};
  std::size_t queued = t.update([&](fw::App& app) {
    return download_unread_chapters(app, "src", "m1", chapters_of({"c1", "c2", "c3", "c4", "c5"}),
                                    series);
  });
  EXPECT_EQ(queued, 2u);
  EXPECT_EQ(state().current, key("c2"));
  EXPECT_EQ(state().queued, std::vector<ChapterKey>{key("c4")});
  ASSERT_FALSE(toasts().empty());
  EXPECT_EQ(toasts().back(), std::pair(std::string("Downloading 2 chapters"),
                                       std::string("Follow them in Downloads.")));
  EXPECT_EQ(last_toast_look(), std::pair(std::optional(std::string("i-lucide-download")),
                                         vorl::components::Toast{}.color));
  release("c2");
  ASSERT_TRUE(eventually([&] { return !download_queue_busy(state()); }));
  // The state passed in decides, not the stored rows: c2 has just been downloaded, but this state
  // lists no downloads, so c2 is queued a second time and only the read c1 is left out.
  records::SeriesState first_read;
  first_read.read = {records::ChapterId{"c1"}};
  t.update([&](fw::App& app) {
    download_unread_chapters(app, "src", "m1", chapters_of({"c1", "c2"}), first_read);
  });
  EXPECT_EQ(toasts().back().first, "Downloading 1 chapters");
  ASSERT_TRUE(eventually([&] { return !download_queue_busy(state()); }));
}

// Status rows are written inside the update that asks for them, in call order, each on its own
// (a row that cannot be saved loses no other), built from the manifest when the series' rows do
// not read, and none for a chapter that no manifest lists.
TEST_F(DownloadQueueTest, StatusRowsLandInCallOrderAndAFailingRowLosesNoOther) {
  install();
  save_series(5);
  // The text 'many' in a number column makes the row of c4 unreadable, and the trigger refuses any
  // insert for c2. The two faults show up separately in the log: one when rows are read, the other
  // when a row is saved.
  storage::testing::exec(
      *db,
      "INSERT INTO downloads (source_id, manga_id, chapter_id, manga_title, chapter_title, status, "
      "downloaded_pages, page_count, updated_at) "
      "VALUES ('src', 'm1', 'c4', 'Series', 'Chapter 4', 'paused', 'many', 2, 1);"
      "CREATE TRIGGER refuse_c2 BEFORE INSERT ON downloads WHEN NEW.chapter_id = 'c2' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  vorl::testing::LogCapture log;
  t.update([&](fw::App& app) {
    global_queue(app)->update(app, [&](DownloadQueue& q, fw::Context<DownloadQueue>& cx) {
      // Calls `record_status` directly, without queueing anything, so no job or pump adds rows or
      // log lines to the ones counted below.
      auto write = [&](const ChapterKey& k, DownloadStatus s, std::optional<std::string> e = {}) {
        record_status(q, QueuedDownload{k, std::nullopt}, s, std::move(e), cx.app());
      };
      write(key("c1"), DownloadStatus::Queued);
      write(key("c2"), DownloadStatus::Queued);
      write(key("c1"), DownloadStatus::Paused);
      write(key("c3"), DownloadStatus::Failed, "broke");
      write(key("c4"), DownloadStatus::Queued);
      write(key("c9"), DownloadStatus::Queued);
      write(key("c1", "m2"), DownloadStatus::Queued);
    });
  });
  // Read straight after the update with nothing run in between: the later "paused" has replaced
  // the earlier "queued", so the writes were made in call order.
  EXPECT_EQ(status("c1"), DownloadStatus::Paused);
  EXPECT_EQ(status("c2"), std::nullopt);
  EXPECT_EQ(status("c3"), DownloadStatus::Failed);
  EXPECT_EQ(row("c3")->error, "broke");
  ASSERT_TRUE(row("c4"));
  EXPECT_EQ(row("c4")->status, DownloadStatus::Queued);
  // The old row could not be read, so the new one is built from the manifest and starts again with
  // no downloaded pages.
  EXPECT_EQ(row("c4")->downloaded_pages, 0u);
  EXPECT_EQ(status("c9"), std::nullopt);
  EXPECT_EQ(row("c1", "m2"), std::nullopt);
  // The five failed reads belong to the writes of c1, c2, c1, c3 and c4. The write of c9 comes
  // after c4 has been replaced and reads m1 without trouble, and the last write asks for m2.
  std::size_t unsaved = 0, unread = 0;
  for (const auto& message : log.messages()) {
    if (message.find("could not save the download") != std::string::npos) ++unsaved;
    if (message.find("could not read the downloads") != std::string::npos) ++unread;
  }
  EXPECT_EQ(unsaved, 1u);
  // c4's unreadable row spoils the listing of m1 for every write until c4 is written anew.
  EXPECT_EQ(unread, 5u);
}

}  // namespace
}  // namespace velpra::ui::services

namespace velpra::ui::services {
namespace {

// A device that refuses every keep-running request with its own text.
struct RefusingDevice final : vorl::use::DeviceAdapter {
  std::string text;
  explicit RefusingDevice(std::string t) : text(std::move(t)) {}
  // Any returned text is a refusal, so the queue never gets its request accepted and asks again at
  // the next pump that still has work.
  std::optional<std::string> keep_running(const vorl::use::KeepRunningRequest&) override {
    return text;
  }
};

// Every pump tells the syncs, even one that changes nothing, and logs each refusal of the device,
// whatever its text.
TEST_F(DownloadQueueTest, EveryPumpNoticesTheSyncsAndEveryRefusalIsLogged) {
  install();
  save_series(5);
  // This prefix matches all five chapters, so none can finish, and the notices and refusals come
  // only from the calls made below.
  served.hold("/c");
  int notices = 0;
  t.update([&](fw::App& app) {
    set_sync_change_listener(app, SyncListener::ListServer, [&](fw::App&) { ++notices; });
  });
  for (const char* refusal : {"no service", "the device is busy"}) {
    SCOPED_TRACE(refusal);
    // Replaces the fixture's recording device for this round; the second round uses another text
    // to show that a refusal is logged whatever it says.
    vorl::use::set_device_adapter(std::make_shared<RefusingDevice>(refusal));
    vorl::testing::LogCapture log;
    notices = 0;
    t.update([&](fw::App& app) {
      resume_all_downloads(app, {key("c1"), key("c2"), key("c3"), key("c4"), key("c5")});
      pause_all_downloads(app, {key("c1"), key("c2"), key("c3"), key("c4"), key("c5")});
    });
    EXPECT_EQ(notices, 10);  // five enqueues and five pauses
    std::size_t refusals = 0;
    // Pausing runs from c5 down to c1: after c5, c4, c3 and c2 the running c1 is still work, so
    // the device is asked four more times. Pausing c1 leaves nothing to keep running and asks
    // nothing, so 5 + 4 = 9.
    for (const auto& message : log.messages()) {
      if (message.find("could not keep the downloads running") != std::string::npos) ++refusals;
    }
    EXPECT_EQ(refusals, 9u);  // every refusal: five enqueues and four pauses with work left
    // The row of c1 waits for its stopped job. The next round starts only once it has landed, so
    // that both rounds begin with the queue at rest.
    ASSERT_TRUE(eventually([&] { return status("c1") == DownloadStatus::Paused; }));
  }
  // Removing a chapter that is not queued writes nothing and still tells the syncs, but wakes
  // nobody who follows the snapshot.
  int recomputed = 0;
  auto follower = t.update([&](fw::App& app) {
    auto queue_state = *download_queue_state_signal(app);
    auto followed = vorl::use::Signal<std::size_t>::computed(
        [queue_state, &recomputed](fw::App& a) {
          ++recomputed;
          return queue_state.get(a).queued.size();
        },
        app);
    // The first read computes the value once and makes it follow the queue's state; that is the
    // single count expected at the end.
    static_cast<void>(followed.get(app));
    return followed;
  });
  notices = 0;
  auto removed = t.update([&](fw::App& app) {
    return global_queue(app)->update(app, [&](DownloadQueue& q, fw::Context<DownloadQueue>& cx) {
      return remove(q, key("c9"), cx.app());
    });
  });
  // The notice is sent within the update itself; the task that `remove` returned has not been
  // awaited.
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(status("c9"), std::nullopt);
  // Reading again gives a changed snapshot its chance to recompute the value. The count stays at
  // 1, because the snapshot after the removal equals the one before.
  t.update([&](fw::App& app) { static_cast<void>(follower.get(app)); });
  EXPECT_EQ(recomputed, 1);
}

TEST(DownloadQueueHolds, TheRunningJobOrAWaitingOneWithAllThreeIds) {
  // The second and third cases each differ from this key in a single id, first the chapter, then
  // the series, so a comparison that skipped either one would wrongly report a match. The last two
  // find the key in the running slot and behind another waiting chapter.
  const ChapterKey wanted{"mangadex", "m1", "c2"};
  struct Case {
    const char* name;
    DownloadQueueState state;
    bool holds;
  };
  const Case cases[] = {
      {"empty", {}, false},
      {"another chapter waits", {.queued = {{"mangadex", "m1", "c3"}}}, false},
      {"another series' chapter waits", {.queued = {{"mangadex", "m2", "c2"}}}, false},
      {"only the running job", {.queued = {{"mangadex", "m1", "c3"}}, .current = wanted}, true},
      {"waits behind others", {.queued = {{"mangadex", "m1", "c1"}, wanted}}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(download_queue_holds(c.state, wanted), c.holds) << c.name;
}

}  // namespace
}  // namespace velpra::ui::services
