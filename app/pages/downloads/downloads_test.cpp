/*
 * Tests the downloads page at three levels: plain functions on queue states, records and row
 * lists, the page's polling against a clock the test moves, and the drawn window as its
 * accessibility tree and element bounds show it. Tests write records straight into the fixture's
 * database, open the page, and settle or draw before they look, because the page keeps its last
 * fetched list until it refetches. Two tests replace the queue with a signal they set by hand,
 * published before the page opens. One installs the real queue service and then checks the stored
 * records instead of the window.
 */
#include "app/pages/downloads/downloads.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "app/pages/testing/routed_page_fixture.h"
#include "app/services/download_queue.h"
#include "app/services/download_queue_state.h"
#include "src/storage/downloads.h"
#include "ui-library/components/providers.h"

namespace velpra::ui::pages::downloads {
namespace {

using namespace std::chrono_literals;
using PageFixture = ui::testing::RoutedPageFixture;
using services::ChapterKey;
using services::DownloadQueueState;

// The state is a list of waiting chapters followed by the one being downloaded, if there is one.
// Either part alone must make the queue busy, so the cases fill neither, each one alone, and both.
TEST(DownloadQueueBusy, AChapterDownloadingOrWaitingMakesTheQueueBusy) {
  const ChapterKey chapter{"md", "m", "c"};
  struct Case {
    const char* what;
    DownloadQueueState state;
    bool busy;
  };
  const Case cases[] = {
      {"empty", {}, false},
      {"one downloading", {{}, chapter}, true},
      {"downloading and waiting", {{chapter, chapter, chapter}, chapter}, true},
      {"only waiting", {{chapter}, std::nullopt}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(services::download_queue_busy(c.state), c.busy) << c.what;
}

class DownloadsTest : public ::testing::Test {
 protected:
  // Leaves status, titles and page numbers at their defaults, which is enough for tests that only
  // count rows. ASSERT_TRUE returns from this helper only, so a failed save marks the test as
  // failed but the caller runs on.
  void save(std::string_view chapter) {
    records::DownloadRecord record;
    record.source_id = records::SourceId{"md"};
    record.manga_id = records::MangaId{"m"};
    record.chapter_id = records::ChapterId{std::string(chapter)};
    ASSERT_TRUE(storage::save_download_record(*f.db, record));
  }
  // Counts what the page has fetched, not what the database holds; the gap between the two is how
  // the tests see whether a refetch took place. A list that has not arrived counts as 0, the same
  // as an empty one.
  std::size_t shown(const fw::Entity<Downloads>& page) {
    auto list = page.read(f.t.app()).downloads->peek_data(f.t.app());
    return list ? list->size() : 0;
  }
  // Moving the clock only makes timers due; settling afterwards lets the work they start finish,
  // so a refetch that fell due is visible when this returns.
  void wait(fw::Duration d) {
    f.t.advance_clock(d);
    f.settle();
  }
  // Builds the page without putting it in the window, which is enough for tests of its data.
  // show() in the derived fixture adds the drawing.
  fw::Entity<Downloads> open() {
    auto page = f.t.update([&](fw::App& app) { return new_downloads_page(f.route(), app); });
    f.settle();
    return page;
  }

  PageFixture f;
};

TEST_F(DownloadsTest, ABusyQueueRefetchesEvery750MsAndItsEndStopsItOnThePage) {
  // The download queue as a stand-in: only its published state.
  auto queue = f.t.update([](fw::App& app) {
    return vorl::use::Signal<DownloadQueueState>(
        DownloadQueueState{{}, ChapterKey{"md", "m", "c1"}}, app);
  });
  // Has to come before open(), so that the page already finds c1 downloading when it first works
  // out queue_busy.
  f.t.update([&](fw::App& app) { services::set_download_queue_state_signal(app, queue); });
  auto page = open();
  EXPECT_TRUE(page.read(f.t.app()).queue_busy.get_untracked(f.t.app()));
  EXPECT_EQ(shown(page), 0u);

  save("c1");
  // The record is in the database but the page must not know it yet: 700 ms is short of the 750 ms
  // period. The next 60 ms bring the total to 760 ms, just past it.
  wait(700ms);
  EXPECT_EQ(shown(page), 0u);
  wait(60ms);
  EXPECT_EQ(shown(page), 1u);

  // An empty state ends the polling. c2 is saved afterwards, so a refetch in the following 5 s,
  // room for six periods, would raise the count from 1 to 2.
  f.t.update([&](fw::App& app) { queue.set(DownloadQueueState{}, app); });
  f.settle();
  save("c2");
  wait(5s);
  EXPECT_EQ(shown(page), 1u) << "idle: no more polling";

  f.t.update([&](fw::App& app) {
    queue.set(DownloadQueueState{{ChapterKey{"md", "m", "c3"}}, std::nullopt}, app);
  });
  f.settle();
  wait(760ms);
  // The two rows are c1 and c2. c3 exists only in the queue state and has no record, so it adds
  // nothing to the count.
  EXPECT_EQ(shown(page), 2u) << "a waiting chapter starts it again";
}

// With no queue signal published, queue_busy must read false instead of failing, and the saved
// record stays unseen for the whole 5 s.
TEST_F(DownloadsTest, WithoutAQueueThePageNeverPolls) {
  auto page = open();
  EXPECT_FALSE(page.read(f.t.app()).queue_busy.get_untracked(f.t.app()));
  save("c1");
  wait(5s);
  EXPECT_EQ(shown(page), 0u);
}

TEST(DownloadRowText, PagesAndBar) {
  struct Case {
    const char* what;
    DownloadRowState state;
    std::uint32_t done, count;
    std::string text;
    // Empty and 0 are different answers: with no pages known, a queued chapter has no value at all
    // while a downloading one stands at 0.
    std::optional<float> value;
  };
  // The value is a percentage: 5 of 20 gives 25. Pages done are capped at the count in both
  // outputs, so 25 of 20 reads "20 of 20 pages" and 100, not 125.
  const Case cases[] = {
      {"no page list yet", DownloadRowState::Downloading, 0, 0, "Waiting for the page list", 0},
      {"queued without pages", DownloadRowState::Queued, 0, 0, "Waiting for the page list",
       std::nullopt},
      {"queued with pages", DownloadRowState::Queued, 5, 20, "5 of 20 pages", 25},
      {"more pages than the count", DownloadRowState::Downloaded, 25, 20, "20 of 20 pages", 100},
      {"interrupted half way", DownloadRowState::Interrupted, 10, 20, "10 of 20 pages", 50},
      {"a one-page chapter", DownloadRowState::Downloaded, 1, 1, "1 of 1 pages", 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    records::DownloadRecord record;
    record.downloaded_pages = c.done;
    record.page_count = c.count;
    EXPECT_EQ(download_page_text(record), c.text);
    EXPECT_EQ(download_progress_value(record, c.state), c.value);
  }
}

// Two of the four states are Downloaded and two are not, hence 4, 2 and 2. Only rows 1 and 3 are
// shown, so counts taken from the shown rows instead of the states would come out smaller.
TEST(DownloadRowText, TabCountsAreOverAllRecordsAndPartsAreBlocksOfTwelve) {
  DownloadRows rows;
  rows.states = {DownloadRowState::Downloaded, DownloadRowState::Interrupted,
                 DownloadRowState::Downloaded, DownloadRowState::Queued};
  rows.shown = {1, 3};
  EXPECT_EQ(download_tab_counts(rows), (std::array<std::size_t, 3>{4, 2, 2}));
  EXPECT_EQ(downloads_part_count(rows), 1u);
  rows.shown.clear();
  EXPECT_EQ(downloads_part_count(rows), 1u) << "the empty state is a part";
  // Only the number of shown rows matters here; the new entries are zeros. Thirteen rows fill one
  // block of twelve and start a second.
  rows.shown.resize(13);
  EXPECT_EQ(downloads_part_count(rows), 2u);
}

class DownloadsPageTest : public DownloadsTest {
 protected:
  static std::string fmt_texts(const std::vector<std::string>& texts) {
    std::string out;
    for (const auto& t : texts) out += t + "\n";
    return out;
  }
  // A complete record gets 10 of 10 pages and any other status 3 of 10, so the two kinds differ in
  // their page text as well. The caller picks the time, which gives each record a distinct one.
  void save_as(std::string_view chapter, records::DownloadStatus status, std::int64_t at) {
    records::DownloadRecord record;
    record.source_id = records::SourceId{"md"};
    record.manga_id = records::MangaId{"m"};
    record.chapter_id = records::ChapterId{std::string(chapter)};
    record.manga_title = "Kestrel";
    record.chapter_title = "Ch. " + std::string(chapter);
    record.status = status;
    record.page_count = 10;
    record.downloaded_pages = status == records::DownloadStatus::Complete ? 10 : 3;
    record.updated_at_unix = at;
    ASSERT_TRUE(storage::save_download_record(*f.db, record));
  }
  // Makes the page the window's content and draws it. names(), has() and click() read the drawn
  // frame, so they need this first.
  fw::Entity<Downloads> show() {
    auto page = open();
    f.shown = fw::AnyView(page);
    draw();
    return page;
  }
  // Two rounds, because drawing can itself start work or report sizes; the second settle finishes
  // that and the second refresh shows its outcome.
  void draw() {
    f.settle();
    f.win.refresh();
    f.settle();
    f.win.refresh();
  }
  std::vector<std::string> names(fw::accessibility::Role role) {
    std::vector<std::string> out;
    for (const auto& node : f.win.window().accessibility_tree().nodes) {
      if (node.role == role) out.push_back(node.name);
    }
    return out;
  }
  // Compares the whole name, so "Delete Ch. c1" is not found through "Delete Ch. c10".
  bool has(fw::accessibility::Role role, std::string_view name) {
    const auto all = names(role);
    return std::ranges::find(all, name) != all.end();
  }
  // Clicks the middle of the first button with this exact name, as a pointer would, and returns at
  // once because draw() replaces the frame whose nodes the loop is walking. A missing button is
  // recorded as a failure without stopping the test.
  void click(std::string_view name) {
    for (const auto& node : f.win.window().accessibility_tree().nodes) {
      if (node.role == fw::accessibility::Role::Button && node.name == name) {
        f.win.click({node.bounds.origin.x + node.bounds.size.width / 2,
                     node.bounds.origin.y + node.bounds.size.height / 2});
        draw();
        return;
      }
    }
    ADD_FAILURE() << "no button " << name;
  }
  std::size_t overlays() {
    return vorl::components::overlay_store(f.t.app()).read(f.t.app()).entries.size();
  }
  void set_tab(std::size_t tab, const fw::Entity<Downloads>& page) {
    f.t.update([&](fw::App& app) { page.read(app).tab.set(tab, app); });
    draw();
  }
};

// Tells two empty states apart: no records at all, and records of which none belong to the chosen
// tab. The paused chapter is absent from tab 2 but present in tab 0.
TEST_F(DownloadsPageTest, EmptyStatesByTabAndRecords) {
  auto page = show();
  EXPECT_TRUE(has(fw::accessibility::Role::Heading, "No downloads"));
  save_as("c1", records::DownloadStatus::Paused, 100);
  // This only starts the fetch; the draw() inside set_tab() settles it before anything is checked.
  page.read(f.t.app()).downloads->refetch(f.t.app());
  set_tab(2, page);
  EXPECT_TRUE(has(fw::accessibility::Role::Heading, "Nothing here"));
  set_tab(0, page);
  EXPECT_FALSE(has(fw::accessibility::Role::Heading, "Nothing here"));
  EXPECT_TRUE(has(fw::accessibility::Role::Link, "Kestrel \u00b7 Ch. c1"));
}

// The stored statuses disagree with the queue on purpose. c1 is stored as queued and c2 as paused,
// yet both must offer "Pause" because the queue holds them, while c3 is stored as downloading but
// must offer "Resume" because the queue does not.
TEST_F(DownloadsPageTest, ToolbarButtonsFollowTheQueueAndTheRecords) {
  // c1 runs, c2 waits, c3 was left "downloading" by an earlier run, c4 is done.
  save_as("c1", records::DownloadStatus::Queued, 400);
  save_as("c2", records::DownloadStatus::Paused, 300);
  save_as("c3", records::DownloadStatus::Downloading, 200);
  save_as("c4", records::DownloadStatus::Complete, 100);
  auto queue = f.t.update([](fw::App& app) {
    return vorl::use::Signal<DownloadQueueState>(
        DownloadQueueState{{ChapterKey{"md", "m", "c2"}}, ChapterKey{"md", "m", "c1"}}, app);
  });
  f.t.update([&](fw::App& app) { services::set_download_queue_state_signal(app, queue); });
  show();
  EXPECT_TRUE(has(fw::accessibility::Role::Button, "Pause all"));
  EXPECT_TRUE(has(fw::accessibility::Role::Button, "Resume all")) << "c3 is interrupted";
  for (const auto* label : {"Pause Ch. c1", "Pause Ch. c2", "Resume Ch. c3", "Delete Ch. c4",
                            "Export Ch. c4 as CBZ"}) {
    EXPECT_TRUE(has(fw::accessibility::Role::Button, label)) << label;
  }
  EXPECT_TRUE(has(fw::accessibility::Role::Link, "Read Ch. c4"));
  EXPECT_FALSE(has(fw::accessibility::Role::Button, "Export Ch. c3 as CBZ")) << "only when whole";

  // Deleting asks only for a finished chapter.
  click("Delete Ch. c3");
  EXPECT_EQ(overlays(), 0u);
  click("Delete Ch. c4");
  EXPECT_EQ(overlays(), 1u);

  // With the queue empty there is nothing left to pause, although the records themselves have not
  // changed.
  f.t.update([&](fw::App& app) { queue.set(DownloadQueueState{}, app); });
  draw();
  EXPECT_FALSE(has(fw::accessibility::Role::Button, "Pause all"));
}

// "Resume all" resumes every paused, interrupted or failed row, also one a refetch brought in,
// and leaves the finished ones.
TEST_F(DownloadsPageTest, ResumeAllTakesTheRowsAsTheyStandWhenPressed) {
  f.t.update([](fw::App& app) { services::install_download_queue(app); });
  save_as("c1", records::DownloadStatus::Downloading, 300);
  save_as("c2", records::DownloadStatus::Complete, 200);
  auto page = show();
  // Saved after the page was drawn and brought in by the refetch below. A button that kept the
  // list it was drawn with would resume c1 and miss c3.
  save_as("c3", records::DownloadStatus::Paused, 100);
  f.t.update([&](fw::App& app) { page.read(app).downloads->refetch(app); });
  f.settle();
  click("Resume all");
  // Without a network each resumed chapter is tried and fails; the finished one stays.
  const std::pair<const char*, records::DownloadStatus> after[] = {
      {"c1", records::DownloadStatus::Failed},
      {"c2", records::DownloadStatus::Complete},
      {"c3", records::DownloadStatus::Failed},
  };
  for (const auto& [chapter, status] : after) {
    auto record = storage::get_download_record(
        *f.db, {records::SourceId{"md"}, records::MangaId{"m"}}, records::ChapterId{chapter});
    // Two checks in one: the read itself succeeded, and it found a record.
    ASSERT_TRUE(record && *record) << chapter;
    EXPECT_EQ((*record)->status, status) << chapter;
  }
}

// Rows are kept views: after refetches that move one record on, fail another (a taller row) and
// leave the rest, the page shows what a page opened afresh on the same records shows, every row
// where that page has it.
TEST_F(DownloadsPageTest, ARefetchShowsWhatAFreshPageShows) {
  for (int i = 0; i < 14; ++i) {
    save_as("c" + std::to_string(i), records::DownloadStatus::Paused, 1000 - i);
  }
  auto page = show();
  struct Frame {
    std::vector<std::string> texts;
    // A row that was not found in the window has no bounds, which is itself part of what gets
    // compared.
    std::vector<std::optional<fw::Bounds>> rows;
  };
  const auto frame = [&] {
    Frame out{f.win.window().accessibility_tree().texts, {}};
    for (std::int64_t p = 0; p < 14; ++p) {
      out.rows.push_back(f.win.find(fw::ElementId("download-row", p)));
    }
    return out;
  };
  const auto refetch = [&] {
    page.read(f.t.app()).downloads->refetch(f.t.app());
    draw();
  };
  // Reads the stored record and writes it back with three fields changed, so its titles and time
  // go in again as they were.
  const auto change = [&](const char* chapter, records::DownloadStatus status, std::uint32_t done,
                          std::optional<std::string> error) {
    auto record = storage::get_download_record(
        *f.db, {records::SourceId{"md"}, records::MangaId{"m"}}, records::ChapterId{chapter});
    ASSERT_TRUE(record && *record);
    (*record)->status = status;
    (*record)->downloaded_pages = done;
    (*record)->error = std::move(error);
    ASSERT_TRUE(storage::save_download_record(*f.db, **record));
  };
  const std::string before = fmt_texts(frame().texts);
  change("c1", records::DownloadStatus::Paused, 7, std::nullopt);
  refetch();
  const Frame moved = frame();
  // Shows that the refetch reached the screen; without this, the final comparison would not prove
  // that the kept rows follow a change.
  EXPECT_NE(fmt_texts(moved.texts), before);
  EXPECT_NE(fmt_texts(moved.texts).find("7 of 10 pages"), std::string::npos);
  change("c2", records::DownloadStatus::Failed, 3,
         "The server answered 503 for every page of this chapter, three times over");
  // The first refetch brings in the failed row, the second finds nothing new. Both must leave the
  // kept rows in place and correct.
  refetch();
  refetch();
  const Frame kept = frame();

  f.shown = fw::AnyView(open());
  draw();
  const Frame fresh = frame();
  EXPECT_EQ(kept.texts, fresh.texts);
  ASSERT_EQ(kept.rows.size(), fresh.rows.size());
  for (std::size_t p = 0; p < kept.rows.size(); ++p) {
    SCOPED_TRACE(p);
    // Presence is compared first, so that the line below can read both bounds once one of them is
    // known to exist.
    ASSERT_EQ(kept.rows[p].has_value(), fresh.rows[p].has_value());
    if (kept.rows[p]) { EXPECT_EQ(*kept.rows[p], *fresh.rows[p]); }
  }
}

TEST_F(DownloadsPageTest, NarrowRowsPutTheStatusUnderTheChapter) {
  save_as("c1", records::DownloadStatus::Paused, 100);
  show();
  const fw::ElementId bar("download-progress", 0);
  auto wide = f.win.find(bar);
  ASSERT_TRUE(wide);
  EXPECT_FLOAT_EQ(wide->size.width, 220) << "800 px leaves 752 px: the wide row";
  f.win.resize({540, 600});  // 508 px inside the panel's 16 px padding
  draw();
  auto narrow = f.win.find(bar);
  ASSERT_TRUE(narrow);
  EXPECT_GT(narrow->size.width, 400) << "the status block spans the row";
  // Points into the current accessibility tree, so it must be used before the window is drawn
  // again.
  const auto* link = [&]() -> const fw::accessibility::Node* {
    for (const auto& n : f.win.window().accessibility_tree().nodes) {
      if (n.role == fw::accessibility::Role::Link && n.name == "Kestrel \u00b7 Ch. c1") return &n;
    }
    return nullptr;
  }();
  ASSERT_NE(link, nullptr);
  // The bar starts below the link's lower edge, which is what "under the chapter" means in
  // coordinates.
  EXPECT_GT(narrow->origin.y, link->bounds.origin.y + link->bounds.size.height);
}

}  // namespace
}  // namespace velpra::ui::pages::downloads
