/*
 * Drives a reader in a test app, with a clock moved by hand, and checks what page turns, pauses,
 * chapter changes and closes leave in the database, the toasts, the log and the sync notices. A
 * typical test opens a reader from an address, turns pages through note_page_changed, advances the
 * clock and settles before it reads the tables back. Some tests read before settling, to prove
 * that a write was made inside the call itself. Refused writes are produced by SQLite triggers
 * that abort the statement. Addresses count pages from 1 and the stored index counts from 0, so
 * page=3 is saved as 2.
 */
#include "app/reader/saving.h"

#include <gtest/gtest.h>

#include <future>
#include <latch>
#include <thread>

#include "app/data/fetchers.h"
#include "app/reader/marks.h"
#include "app/reader/navigation.h"
#include "app/reader/testing/reader_fixture.h"
#include "app/settings/persisted.h"
#include "framework/testing/fake_clipboard.h"
#include "src/storage/library.h"
#include "src/storage/reading_time.h"
#include "ui-library/components/scroll_spring.h"
#include "ui-library/components/toasts/store.h"
#include "ui-library/testing/scratch.h"
#include "ui-library/use/system.h"

namespace velpra::ui::reader {
namespace {

using namespace std::chrono_literals;

class ReaderSavingTest : public ::testing::Test, protected testing::OpenReaderFixture {
 protected:
  // The stored position of the one series these tests open. A failed read and a missing row both
  // come back as nullopt, but the failed read also fails the test, so EXPECT_FALSE(saved()) cannot
  // pass quietly on a storage error.
  std::optional<records::ReadingProgress> saved() {
    auto got = storage::get_reading_progress(
        *f.database, {records::SourceId{"mangadex"}, records::MangaId{"m1"}});
    EXPECT_TRUE(got.has_value());
    return got ? *got : std::nullopt;
  }
  std::optional<std::uint32_t> saved_page() {
    auto at = saved();
    return at ? std::optional(at->page_index) : std::nullopt;
  }
  // One row per day that has reading time. A failed read fails the test and gives an empty list,
  // so callers can count rows without checking for an error themselves.
  std::vector<velpra::sync::StatRow> time_rows() {
    auto rows = storage::list_own_reading_time(*f.database);
    EXPECT_TRUE(rows.has_value());
    return rows ? *rows : std::vector<velpra::sync::StatRow>{};
  }
  // Goes through the entry for page changes instead of setting current_page, so the reading span,
  // the save timer and the last-page handling run as they do for a user's turn. The page is the
  // zero-based index.
  void turn(const fw::Entity<Reader>& reader, std::uint32_t page) {
    with(reader, [&](Reader& r, fw::Context<Reader>& cx) {
      note_page_changed(r, page, cx);
      return 0;
    });
  }
  // Reads the read marks and bookmarks straight from the database, not from the reader's own
  // query, so a test sees what was stored and not what the reader believes.
  data::DataResult<records::SeriesState> series_state() {
    return data::fetch_series_state(*f.database,
                                    {records::SourceId{"mangadex"}, records::MangaId{"m1"}}, 0);
  }
  // Lets the queued writes land and their answers come back: the reader's database queue and
  // the queries run on the test app's one thread, so once it is parked they have.
  void settle() { f.t.run_until_parked(); }
  // Returns a copy of the list, so a test can keep it, press an action in it and then fetch a
  // newer list to compare.
  std::vector<vorl::components::Toast> toasts() {
    return f.t.update(
        [](fw::App& app) { return vorl::components::toast_store(app).get_untracked(app).toasts; });
  }
};

// Follows one reader through the ways a position gets written: the first report, the timer, a
// direct save with a page out of range, and the teardown. The steps build on each other, since
// each one depends on which page was saved last.
TEST_F(ReaderSavingTest, TurnsAreSavedOnce1500MsAfterTheLastAndAtTheClose) {
  auto reader = open_at("/read?source=mangadex&manga=m1&chapter=c1&page=3");
  f.t.advance_clock(1600ms);
  settle();
  EXPECT_EQ(saved_page(), 2u) << "the first report after opening writes once";

  // Ten turns 100 ms apart, to pages 4 to 13. Each restarts the 1.5 s wait, so none of them may
  // write. The last turn is already 100 ms old when the loop ends; 1300 ms more makes 1.4 s, and
  // the final 100 ms reaches the limit.
  for (std::uint32_t page = 4; page < 14; ++page) {
    turn(reader, page);
    f.t.advance_clock(100ms);
  }
  f.t.advance_clock(1300ms);
  settle();
  EXPECT_EQ(saved_page(), 2u) << "1.4 s after the last turn";
  f.t.advance_clock(100ms);
  settle();
  EXPECT_EQ(saved_page(), 13u);

  // Page 13 is both the current page and the one written last, so there is nothing to write and no
  // timer should be pending.
  turn(reader, 13);
  EXPECT_FALSE(with(reader, [](Reader& r, fw::Context<Reader>&) { return r.save_task.valid(); }))
      << "re-reporting the saved page starts no timer";

  with(reader, [](Reader& r, fw::Context<Reader>& cx) {
    // Sets the field directly to get past the turn's own handling. The chapter has 20 pages, so
    // index 50 has to be brought down to 19 when it is written.
    r.current_page = 50;
    save_reading_progress(r, cx);
    return 0;
  });
  settle();
  EXPECT_EQ(saved_page(), 19u) << "beyond the list: the last page";

  // Leaves page 7 waiting for its timer. The notices are counted after the turn, so a difference
  // later can only come from the teardown.
  turn(reader, 7);
  const int notices = sync->notices;
  {
    // Moving the handle into a block ends its life at the closing brace, which tears the reader
    // down at a known point. The moved-from handle must not be used afterwards.
    auto closing = std::move(reader);
  }
  settle();
  EXPECT_EQ(saved_page(), 7u) << "the teardown writes without waiting for the timer";
  EXPECT_EQ(sync->notices, notices) << "and tells no sync service";
}

// Checks the length of a span at both sides of the five-minute limit, then the rounding to whole
// seconds at its edges.
TEST_F(ReaderSavingTest, ReadingTimeCountsShortPausesAndRoundsHalfUp) {
  struct Case {
    std::chrono::nanoseconds gap;
    float added;
  };
  // 299.9 s is still reading, while exactly 300 s is already a pause and adds nothing at all, not
  // a capped 300. Short gaps are kept as fractions here, because rounding happens only when the
  // time is written.
  const Case cases[] = {{299'900ms, 299.9f}, {300s, 0.0f}, {400ms, 0.4f}, {0ns, 0.0f}};
  auto reader = open_at("/read?source=mangadex&manga=m1&chapter=c1&page=1");
  for (const Case& c : cases) {
    with(reader, [&](Reader& r, fw::Context<Reader>&) {
      // Each case starts with no earlier event. Without the reset, the first call would measure
      // from the previous case's instant and the check that it adds nothing would fail.
      r.last_activity_at.reset();
      r.reading_seconds = 0;
      const fw::Instant start{};
      close_reading_span(r, start);
      EXPECT_EQ(r.reading_seconds, 0.0f) << "the first event only starts the clock";
      close_reading_span(r, start + c.gap);
      EXPECT_NEAR(r.reading_seconds, c.added, 0.001f) << c.gap.count();
      return 0;
    });
  }
  EXPECT_EQ(whole_reading_seconds(0.4f), 0u);
  EXPECT_EQ(whole_reading_seconds(0.5f), 1u);
  // The result is unsigned, so a negative sum has to become 0 before it is converted, and a sum
  // too large for 32 bits stops at the highest value instead of wrapping round.
  EXPECT_EQ(whole_reading_seconds(-3.0f), 0u);
  EXPECT_EQ(whole_reading_seconds(1e12f), 4'294'967'295u);
}

TEST_F(ReaderSavingTest, ReadingTimeIsWrittenForTheUtcDayOfTheWallClock) {
  // 86,000 s into day 20,000, so 400 s remain until midnight UTC. The few seconds this test takes
  // stay within that day, and a day worked out from a local zone ahead of UTC could already be the
  // next one.
  f.t.set_wall_clock(fw::WallTime(std::chrono::seconds(86'400 * 20'000 + 86'000)));
  auto reader = open_at("/read?source=mangadex&manga=m1&chapter=c1&page=1");
  f.t.advance_clock(2s);
  settle();
  // Closes the running span with a half turn and then saves, which isolates the time from the page
  // count. No scroll reset is asked for.
  auto half_turn_and_save = [&](bool second) {
    with(reader, [&](Reader& r, fw::Context<Reader>& cx) {
      show_wide_page_half(r, second, false, cx);  // time, no page
      save_reading_progress(r, cx);
      return 0;
    });
    settle();
  };
  half_turn_and_save(true);
  auto seconds = [&] {
    const auto rows = time_rows();
    // 999 stands for no row or several rows. It differs from every expected value, so a wrong
    // number of rows fails the comparison without indexing into an empty list.
    return rows.size() == 1 ? rows[0].seconds : 999u;
  };
  EXPECT_EQ(seconds(), 2u) << "the two seconds since the chapter opened";
  // Each save rounds what it has gathered by itself: 2 s gives 2, then 0.4 s gives 0, and later
  // 0.5 s gives 1, which makes the final 3.
  f.t.advance_clock(400ms);
  half_turn_and_save(false);
  EXPECT_EQ(seconds(), 2u) << "0.4 s and no page add nothing";

  f.t.advance_clock(500ms);
  half_turn_and_save(true);
  const auto rows = time_rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].day, 20'000);
  EXPECT_EQ(rows[0].seconds, 3u) << "0.5 s rounds to 1 s";
  EXPECT_EQ(rows[0].pages, 0u);
}

// A smooth scroll still running would carry the page away from the top again after a reset, so the
// reset has to drop the animation too. The run without a reset proves that the animation is
// otherwise left alone.
TEST_F(ReaderSavingTest, AHalfTurnThatResetsTheScrollStopsTheStagesSmoothScroll) {
  auto reader = open_at("/read?source=mangadex&manga=m1&chapter=c1&page=1");
  for (const bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "reset" : "kept");
    const bool spring_left = with(reader, [&](Reader& r, fw::Context<Reader>& cx) {
      // Puts a scroll animation in progress by hand, bound to the reader's own scroll handle. The
      // offset of -300 and the 40 in the wheel accumulator are there so that a reset has something
      // to clear.
      auto& spring = vorl::components::scroll_animations(cx.app()).spring.emplace();
      spring.handle = r.scroll;
      spring.handle_bounds = r.scroll.bounds();
      spring.target = 900;
      r.scroll.set_offset({0, -300});
      r.wheel_accumulator = 40;
      show_wide_page_half(r, true, reset, cx);
      EXPECT_EQ(r.scroll.offset().y, reset ? 0.0f : -300.0f);
      EXPECT_EQ(r.wheel_accumulator, reset ? 0.0f : 40.0f);
      return vorl::components::scroll_animations(cx.app()).spring.has_value();
    });
    EXPECT_EQ(spring_left, !reset);
  }
}

// Closes the reader long after its position was saved. Only the time since the last turn is still
// unwritten, so the teardown must add that and leave the position's row untouched.
TEST_F(ReaderSavingTest, ClosingFlushesTheTimeSinceTheLastTurnAndSkipsAnUnchangedPosition) {
  struct Case {
    std::chrono::milliseconds since_turn;
    std::uint32_t added;
  };
  // 12.5 s rounds half up; ten minutes away count as time away.
  const Case cases[] = {{12'500ms, 13u}, {600s, 0u}};
  // Both cases use the same database, so the day totals of the first are still there in the
  // second. That is why the seconds are compared as a difference.
  for (const Case& c : cases) {
    auto reader = open_at("/read?source=mangadex&manga=m1&chapter=c1&page=1");
    f.t.advance_clock(1600ms);
    settle();
    turn(reader, 4);
    // The timer save happens here, 1.5 s into the span that began with the turn. It writes time
    // already gathered and does not cut the running span, which is why the first case expects 12.5
    // s rounded to 13 and not the 11 s that follow the save.
    f.t.advance_clock(1500ms);
    settle();
    const auto before = saved();
    ASSERT_TRUE(before && before->page_index == 4u);
    std::uint32_t seconds_before = 0;
    for (const auto& row : time_rows()) seconds_before += row.seconds;

    // 1.5 s of the pause has already passed in waiting for the save, so only the rest is added: 11
    // s in the first case.
    f.t.advance_clock(c.since_turn - 1500ms);
    // Moves the wall clock an hour on, so that a second write of the same page would carry another
    // updated_at_unix and break the equality below. It can also cross into a new day, hence the
    // sums over all rows.
    f.t.set_wall_clock(fw::WallTime(std::chrono::seconds(before->updated_at_unix + 3600)));
    {
      auto closing = std::move(reader);
    }
    settle();
    std::uint32_t seconds_after = 0;
    for (const auto& row : time_rows()) seconds_after += row.seconds;
    EXPECT_EQ(seconds_after - seconds_before, c.added) << c.since_turn.count();
    EXPECT_EQ(saved(), before) << "the saved place is not written again";
  }
}

// With no page list there is no page count to store or to limit the page by. The clock is not
// advanced, so no timer save can get in before the teardown.
TEST_F(ReaderSavingTest, ClosingBeforeAnyPagesWritesNoPosition) {
  auto reader = open_at("/read?source=mangadex&manga=m1&chapter=c1&page=1");
  with(reader, [](Reader& r, fw::Context<Reader>&) {
    r.open->page_list.reset();  // the page list never came
    return 0;
  });
  {
    auto closing = std::move(reader);
  }
  settle();
  EXPECT_FALSE(saved());
}

TEST_F(ReaderSavingTest, IncognitoWritesNothingButBookmarks) {
  // Incognito is switched on before the reader opens, so the opening, the turns and the teardown
  // all run under it.
  f.t.update([](fw::App& app) { settings::incognito_setting(app).set(true, app); });
  auto reader = open_at("/read?source=mangadex&manga=m1&chapter=c3&page=1");
  // Ten seconds of reading, a turn to the last page and a wait longer than the save delay would
  // otherwise leave time, a position and a read mark behind.
  f.t.advance_clock(10s);
  turn(reader, 4);  // the last page: the chapter would be read
  f.t.advance_clock(2s);
  with(reader, [](Reader& r, fw::Context<Reader>& cx) {
    toggle_page_bookmark(r, cx);
    return 0;
  });
  {
    auto closing = std::move(reader);
  }
  settle();
  EXPECT_FALSE(saved());
  EXPECT_TRUE(time_rows().empty());
  auto state = series_state();
  ASSERT_TRUE(state);
  EXPECT_TRUE(state->read.empty());
  // A bookmark is something the user asked to keep, so it is stored even here. Index 4 is the last
  // page of c3.
  ASSERT_EQ(state->bookmarks.size(), 1u);
  EXPECT_EQ(state->bookmarks[0].page, 4u);
}

TEST_F(ReaderSavingTest, TheLastPageCountsAndMarksTheChapterOnceAndOffersOnce) {
  // Two pages in each chapter make index 1 the last page, so a single turn finishes a chapter. The
  // list is replaced before opening because the reader takes its chapters from it.
  series.manifest.chapters = {testing::chapter_of("c1", "1", {{"G", 2}}),
                              testing::chapter_of("c2", "2", {{"G", 2}}),
                              testing::chapter_of("c3", "3", {{"G", 2}})};
  auto reader = open_at("/read?source=mangadex&manga=m1&chapter=c3&page=1");
  settle();
  turn(reader, 1);
  settle();
  // Leaves the last page and comes back to it. The second arrival must not count the chapter
  // again.
  turn(reader, 0);
  turn(reader, 1);
  settle();
  auto state = series_state();
  ASSERT_TRUE(state);
  EXPECT_EQ(state->read, (std::unordered_set<records::ChapterId>{records::ChapterId{"c3"}}));
  const auto rows = time_rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].chapters, 1u) << "counted once";

  auto offers = toasts();
  ASSERT_EQ(offers.size(), 1u);
  EXPECT_EQ(offers[0].id, "reader-mark-earlier");
  EXPECT_EQ(offers[0].duration, 12'000u);
  EXPECT_EQ(vorl::components::toast_plain_text(*offers[0].description),
            "2 chapters before this one are unread.");
  ASSERT_EQ(offers[0].actions.size(), 1u);
  EXPECT_EQ(offers[0].actions[0].label, "Mark read");
  // Calls the action's handler directly, as a press on the button would. It marks c1 and c2, which
  // together with c3 makes the three read chapters.
  f.t.update([&](fw::App& app) { (*offers[0].actions[0].on_click)(f.win.window(), app); });
  settle();
  state = series_state();
  EXPECT_EQ(state->read.size(), 3u) << "the earlier chapters in one go";

  // The same reader moves to another chapter. It has to be rendered to take up the new address
  // before the turn is reported, or the turn would still belong to c3.
  navigate("/read?source=mangadex&manga=m1&chapter=c2&page=1");
  render(reader);
  turn(reader, 1);
  settle();
  EXPECT_EQ(toasts().size(), 1u) << "a reader offers once in its life";

  // Read already: a new reader counts the chapter again and writes no mark.
  auto again = open_at("/read?source=mangadex&manga=m1&chapter=c3&page=1");
  settle();
  // A read mark that is written tells the sync service, so an unchanged number of notices shows
  // that none was. The chapter count still rises, since it records reading and not marks.
  const int notices = sync->notices;
  turn(again, 1);
  settle();
  const auto counted = time_rows();
  ASSERT_EQ(counted.size(), 1u);
  EXPECT_EQ(counted[0].chapters, 3u) << "c3 twice and c2";
  EXPECT_EQ(sync->notices, notices) << "no mark written";
}

// Checks the choice of chapters without a reader. The number is the position of the current
// chapter, so 4 means c5 and the candidates are c1 to c4, returned in list order. If the chapter
// directly before is read, nothing is offered, even with older gaps.
TEST(ReaderMarks, TheOfferListsTheUnreadChaptersBeforeWhenTheOneJustBeforeIsUnread) {
  std::vector<records::Chapter> chapters;
  for (int i = 1; i <= 6; ++i) chapters.push_back(testing::chapter_of("c" + std::to_string(i), "", {}));
  using Ids = std::vector<records::ChapterId>;
  auto ids = [](std::initializer_list<const char*> names) {
    Ids out;
    for (const char* name : names) out.push_back(records::ChapterId{name});
    return out;
  };
  auto read_of = [&](std::initializer_list<const char*> names) {
    std::unordered_set<records::ChapterId> out;
    for (const char* name : names) out.insert(records::ChapterId{name});
    return out;
  };
  EXPECT_EQ(earlier_unread_chapters(chapters, 4, read_of({})), ids({"c1", "c2", "c3", "c4"}));
  EXPECT_EQ(earlier_unread_chapters(chapters, 4, read_of({"c1", "c2", "c3"})), ids({"c4"}));
  EXPECT_EQ(earlier_unread_chapters(chapters, 4, read_of({"c4"})), Ids{})
      << "the chapter just before is read";
  EXPECT_EQ(earlier_unread_chapters(chapters, 0, read_of({})), Ids{}) << "the first chapter";
  // A position past the end is limited to the length of the list: all six chapters are candidates,
  // c1 is read, and five remain.
  EXPECT_EQ(earlier_unread_chapters(chapters, 99, read_of({"c1"})).size(), 5u);
  EXPECT_EQ(mark_earlier_description(4), "4 chapters before this one are unread.");
  EXPECT_EQ(mark_earlier_description(1), "1 chapter before this one is unread.");
}

// The read mark, the day's count and the bookmark are in the database when the call returns, with
// their toasts shown: nothing waits for a later turn of the loop.
TEST_F(ReaderSavingTest, MarksAndBookmarksAreWrittenBeforeTheCallReturns) {
  // c1 stays unread and sits directly before c2, so marking c2 also brings up the offer that makes
  // the second toast.
  series.manifest.chapters = {testing::chapter_of("c1", "1", {{"G", 2}}),
                              testing::chapter_of("c2", "2", {{"G", 2}})};
  auto reader = open_at("/read?source=mangadex&manga=m1&chapter=c2&page=1");
  settle();
  with(reader, [&](Reader& r, fw::Context<Reader>& cx) {
    toggle_page_bookmark(r, cx);
    mark_chapter_read(r, cx);
    // Read inside the callback, before the test loop can run anything queued. A write left for
    // later would be missing here.
    const auto state = series_state();
    EXPECT_TRUE(state && state->bookmarks.size() == 1 && state->read.size() == 1);
    const auto rows = time_rows();
    EXPECT_TRUE(rows.size() == 1 && rows[0].chapters == 1u);
    EXPECT_EQ(vorl::components::toast_store(cx).get_untracked(cx).toasts.size(), 2u)
        << "the bookmark's toast and the earlier-chapters offer";
    return 0;
  });
}

// The second press must see the bookmark that the first one stored. Settling after each press lets
// the reader's series state be fetched again, so the toggle decides from fresh data.
TEST_F(ReaderSavingTest, ABookmarkToggledTwiceWithARefetchBetweenIsAddedThenRemoved) {
  series.manifest.chapters[2].number = "3";
  auto reader = open_at("/read?source=mangadex&manga=m1&chapter=c3&page=1");
  settle();
  auto press = [&] {
    with(reader, [](Reader& r, fw::Context<Reader>& cx) {
      toggle_page_bookmark(r, cx);
      return 0;
    });
    settle();
  };
  press();
  press();  // the state has been fetched again meanwhile
  auto shown = toasts();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(vorl::components::toast_plain_text(*shown[0].title), "Page bookmarked");
  // The toast counts pages from 1, so the stored index 0 is shown as page 1.
  EXPECT_EQ(vorl::components::toast_plain_text(*shown[0].description), "Ch. 3, page 1");
  EXPECT_EQ(shown[0].icon, "i-lucide-bookmark-check");
  EXPECT_EQ(vorl::components::toast_plain_text(*shown[1].title), "Bookmark removed");
  auto state = series_state();
  EXPECT_TRUE(state->bookmarks.empty());
}

// Holds the database from a second thread during a turn to show that turning only starts the
// timer. Then the chapter is switched before that timer runs out, and the pending page has to be
// stored under the old chapter.
TEST_F(ReaderSavingTest, AHeldDatabaseHoldsUpNoTurnAndAChapterSwitchWritesTheTurnFirst) {
  auto reader = open_at("/read?source=mangadex&manga=m1&chapter=c1&page=3");
  f.t.advance_clock(1600ms);
  settle();
  ASSERT_EQ(saved_page(), 2u);

  // Another writer holds the database (a bulk write, a backup) until the test lets it go; a
  // reader's call that waited for it would wait out the bound and be seen.
  std::promise<void> release;
  std::latch held(1);
  bool waited_out = false;
  std::jthread writer([&, let_go = release.get_future()] {
    (void)f.database->with_connection(
        [&](storage::Connection&) -> std::expected<void, storage::StorageError> {
          // Signals from inside the database call, so the main thread goes on only once the
          // connection is really held. The wait is bounded: a turn that blocked on the database
          // would end after 10 s with waited_out set, not hang the test.
          held.count_down();
          waited_out = let_go.wait_for(10s) == std::future_status::timeout;
          return {};
        });
  });
  held.wait();
  turn(reader, 9);
  release.set_value();
  // The join comes before waited_out is read. The flag is a plain bool written by the other
  // thread, and the join is what makes that write visible here.
  writer.join();
  EXPECT_FALSE(waited_out) << "a turn waited for the database";
  with(reader, [](Reader& r, fw::Context<Reader>& cx) {
    toggle_page_bookmark(r, cx);
    return 0;
  });

  with(reader, [](Reader& r, fw::Context<Reader>& cx) {
    open_chapter_at(r, 1, false, cx);  // the next chapter
    return 0;
  });
  // No settle before this, so the write must have happened inside open_chapter_at. The timestamp
  // is borrowed from the stored row itself, which leaves chapter c1, page 9 and the count of 20 as
  // the values really compared.
  EXPECT_EQ(saved(),
            (records::ReadingProgress{records::SourceId{"mangadex"}, records::MangaId{"m1"},
                                      records::ChapterId{"c1"}, 9, 20, saved()->updated_at_unix}))
      << "the turn's page, written as the chapter changes";
  settle();
  render(reader);
  auto state = series_state();
  ASSERT_TRUE(state);
  ASSERT_EQ(state->bookmarks.size(), 1u);
  EXPECT_EQ(state->bookmarks[0].page, 9u);
  // After the switch, saving has to go on under the new chapter, so a normal turn and timer save
  // must store c2.
  turn(reader, 1);
  f.t.advance_clock(1600ms);
  settle();
  ASSERT_TRUE(saved());
  EXPECT_EQ(saved()->chapter_id.text, "c2");
}

// The close action writes the place at once; the teardown that follows it finds it written.
TEST_F(ReaderSavingTest, ClosingWritesThePlaceAtOnceAndTheTeardownDoesNotWriteItAgain) {
  // Temporary triggers log the page of each insert and update. Comparing the final row would not
  // reveal a second write of the same page, but the log would show it as another entry. Both kinds
  // are needed because a later save changes the existing row.
  storage::testing::exec(*f.database,
                         "CREATE TEMP TABLE progress_writes (page INTEGER);"
                         "CREATE TEMP TRIGGER count_inserts AFTER INSERT ON reading_progress "
                         "BEGIN INSERT INTO progress_writes VALUES (NEW.page_index); END;"
                         "CREATE TEMP TRIGGER count_updates AFTER UPDATE ON reading_progress "
                         "BEGIN INSERT INTO progress_writes VALUES (NEW.page_index); END;");
  auto writes = [&] {
    return storage::testing::rows(*f.database, "SELECT page FROM progress_writes");
  };
  auto reader = open_at("/read?source=mangadex&manga=m1&chapter=c1&page=3");
  f.t.advance_clock(1600ms);
  settle();
  ASSERT_EQ(writes(), std::vector<std::string>{"2"});
  turn(reader, 6);
  const int notices = sync->notices;
  with(reader, [](Reader& r, fw::Context<Reader>& cx) {
    close_reader(r, cx);
    return 0;
  });
  // Checked without settling or moving the clock, so neither the timer nor a queued write can be
  // the one that stored page 6.
  EXPECT_EQ(writes(), (std::vector<std::string>{"2", "6"})) << "written by the close itself";
  EXPECT_GT(sync->notices, notices);
  {
    auto closing = std::move(reader);
  }
  settle();
  EXPECT_EQ(writes(), (std::vector<std::string>{"2", "6"})) << "the teardown wrote it again";
}

// The table covers when a link to the reading site can be built and when the series' own address
// is used instead. The chapter number is trimmed and must not be blank. For a proxy source, the
// part after the colon must be present and match the prefix of the series id, with a slug after
// it.
TEST(ReaderPageLink, CubariLinksForMangaDexAndTheProxyElseTheSeriesAddress) {
  records::Attribution own;
  own.original_url = *url::parse("https://example.org/series/9");
  auto chapter_numbered = [](std::string number) {
    records::Chapter c;
    c.number = std::move(number);
    return c;
  };
  struct Case {
    std::string source;
    std::string manga;
    std::string number;
    std::string link;
  };
  const Case cases[] = {
      {"mangadex", "abc", " 12.5 ", "https://cubari.moe/read/mangadex/abc/12.5/3/"},
      {"cubari-proxy:mk", "mk:slug", "4", "https://cubari.moe/read/mk/slug/4/3/"},
      {"mangadex", "abc", "  ", "https://example.org/series/9"},
      {"cubari-proxy:mk", "mk:", "4", "https://example.org/series/9"},
      {"cubari-proxy:mk", "other:slug", "4", "https://example.org/series/9"},
      {"cubari-proxy:", "mk:slug", "4", "https://example.org/series/9"},
      {"weebcentral", "abc", "4", "https://example.org/series/9"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(page_link(c.source, c.manga, chapter_numbered(c.number), 3, own), c.link)
        << c.source << " " << c.manga;
  }
}

TEST_F(ReaderSavingTest, CopyingThePageLinkSaysWhichPage) {
  auto clipboard = std::make_shared<fw::testing::FakeClipboard>();
  // Replaces the clipboard before the copy, so the text can be read back and the system's
  // clipboard is not touched.
  f.t.update([&](fw::App& app) { vorl::use::set_clipboard(app, clipboard); });
  auto reader = open_at("/read?source=mangadex&manga=m1&chapter=c1&page=3");
  with(reader, [](Reader& r, fw::Context<Reader>& cx) {
    copy_page_link(r, cx);
    return 0;
  });
  EXPECT_EQ(clipboard->text(), "https://cubari.moe/read/mangadex/m1/1/3/");
  const auto shown = toasts();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(vorl::components::toast_plain_text(*shown[0].title), "Link copied");
  EXPECT_EQ(vorl::components::toast_plain_text(*shown[0].description), "Page 3 of 20");
}

}  // namespace
}  // namespace velpra::ui::reader

namespace velpra::ui::reader {
namespace {

// A place the database refused is not taken as saved: the next save writes it, also when the
// page has not changed since. The user hears of a refusal once, until a write goes through.
TEST_F(ReaderSavingTest, APlaceTheDatabaseRefusedIsWrittenByTheNextSaveOnTheSamePage) {
  // Gathers the descriptions of just those toasts that report an unsaved position. Their number
  // shows how often the user was told, and other toasts do not disturb it.
  const auto unsaved = [&] {
    std::vector<std::string> said;
    for (const auto& toast : toasts()) {
      if (!toast.title || vorl::components::toast_plain_text(*toast.title) !=
                              "Couldn't save your place") {
        continue;
      }
      said.push_back(toast.description ? vorl::components::toast_plain_text(*toast.description)
                                       : std::string());
    }
    return said;
  };
  storage::testing::exec(*f.database,
                         "CREATE TEMP TRIGGER refuse_places BEFORE INSERT ON reading_progress "
                         "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  auto reader = open_at("/read?source=mangadex&manga=m1&chapter=c1&page=3");
  f.t.advance_clock(1600ms);
  settle();
  EXPECT_FALSE(saved()) << "the write failed";
  ASSERT_EQ(unsaved().size(), 1u);
  EXPECT_NE(unsaved()[0].find("refused"), std::string::npos) << unsaved()[0];

  storage::testing::exec(*f.database, "DROP TRIGGER refuse_places");
  // Reports the page that is already current. After a save that went through this would start no
  // timer, so a pending one proves that the refused page was not remembered as written.
  turn(reader, 2);
  EXPECT_TRUE(with(reader, [](Reader& r, fw::Context<Reader>&) { return r.save_task.valid(); }))
      << "nothing saved yet: the same page starts the timer";
  f.t.advance_clock(1600ms);
  settle();
  EXPECT_EQ(saved_page(), 2u);

  // A refusal after a write that went through is told again, and only once.
  storage::testing::exec(*f.database,
                         "CREATE TEMP TRIGGER refuse_moves BEFORE UPDATE ON reading_progress "
                         "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  // The row exists by now, so saves change it and meet the update trigger. Two pages are refused
  // but only one new toast appears, which together with the first refusal's toast makes two.
  for (std::uint32_t page : {4u, 5u}) {
    turn(reader, page);
    f.t.advance_clock(1600ms);
    settle();
  }
  EXPECT_EQ(saved_page(), 2u);
  EXPECT_EQ(unsaved().size(), 2u);
}

TEST_F(ReaderSavingTest, ATeardownWriteTheDatabaseRefusesIsLoggedOnceAndTheTimeIsStillWritten) {
  auto reader = open_at("/read?source=mangadex&manga=m1&chapter=c1&page=3");
  f.t.advance_clock(1600ms);
  settle();
  ASSERT_EQ(saved_page(), 2u);
  turn(reader, 5);
  f.t.advance_clock(1000ms);  // before the timer: the teardown is the one to write page 5
  std::uint32_t seconds_before = 0;
  for (const auto& row : time_rows()) seconds_before += row.seconds;

  // Both triggers are set, so the write is refused whether the database treats it as a new row or
  // as a change. They are created after page 2 was saved, leaving only the teardown to run into
  // them.
  storage::testing::exec(*f.database,
                         "CREATE TEMP TRIGGER refuse_new BEFORE INSERT ON reading_progress "
                         "BEGIN SELECT RAISE(ABORT, 'refused'); END;"
                         "CREATE TEMP TRIGGER refuse_moved BEFORE UPDATE ON reading_progress "
                         "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  // Capturing starts just before the teardown, so a message from earlier saves cannot be counted.
  // A teardown refusal is looked for in the log and not among the toasts.
  vorl::testing::LogCapture log;
  {
    auto closing = std::move(reader);
  }
  settle();
  std::vector<std::string> refused;
  for (const auto& message : log.messages()) {
    if (message.starts_with("could not save the reading progress")) refused.push_back(message);
  }
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_NE(refused[0].find("refused"), std::string::npos) << refused[0];
  EXPECT_EQ(saved_page(), 2u);
  std::uint32_t seconds_after = 0;
  for (const auto& row : time_rows()) seconds_after += row.seconds;
  // At least the second since the turn is still unwritten, which is above the half needed to round
  // up. The time must therefore grow although the position is refused.
  EXPECT_GT(seconds_after, seconds_before) << "the reading time is written all the same";
}

TEST_F(ReaderSavingTest, AReadMarkTheDatabaseRefusedIsLeftToTheNextReader) {
  series.manifest.chapters = {testing::chapter_of("c1", "1", {{"G", 2}})};
  storage::testing::exec(*f.database,
                         "CREATE TEMP TRIGGER refuse_reads BEFORE INSERT ON read_chapters "
                         "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  auto reader = open_at("/read?source=mangadex&manga=m1&chapter=c1&page=1");
  turn(reader, 1);
  settle();
  EXPECT_TRUE(series_state()->read.empty()) << "the mark failed";

  storage::testing::exec(*f.database, "DROP TRIGGER refuse_reads");
  // The trigger is gone, so a second attempt would succeed. The mark staying absent shows that the
  // reader remembers having handled this chapter, whatever the database answered.
  turn(reader, 0);
  turn(reader, 1);
  settle();
  EXPECT_TRUE(series_state()->read.empty()) << "this reader does not try again";
  auto rows = time_rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].chapters, 1u) << "and counts the chapter once";

  auto again = open_at("/read?source=mangadex&manga=m1&chapter=c1&page=1");
  turn(again, 1);
  settle();
  EXPECT_EQ(series_state()->read.size(), 1u) << "a new reader writes the mark";
}

// Each refused write of the reader reaches the user; the day's reading time only once, since
// every save would refuse it again.
TEST_F(ReaderSavingTest, RefusedMarksBookmarksAndReadingTimeAreTold) {
  series.manifest.chapters = {testing::chapter_of("c1", "1", {{"G", 2}})};
  // Refuses marks, bookmarks and reading time but not positions, so no toast about the place joins
  // the list. Reading time needs both triggers, since a day's row is inserted first and updated
  // later.
  storage::testing::exec(*f.database,
                         "CREATE TEMP TRIGGER refuse_reads BEFORE INSERT ON read_chapters "
                         "BEGIN SELECT RAISE(ABORT, 'refused'); END;"
                         "CREATE TEMP TRIGGER refuse_marks BEFORE INSERT ON page_bookmarks "
                         "BEGIN SELECT RAISE(ABORT, 'refused'); END;"
                         "CREATE TEMP TRIGGER refuse_time BEFORE INSERT ON reading_time "
                         "BEGIN SELECT RAISE(ABORT, 'refused'); END;"
                         "CREATE TEMP TRIGGER refuse_more_time BEFORE UPDATE ON reading_time "
                         "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  auto reader = open_at("/read?source=mangadex&manga=m1&chapter=c1&page=1");
  turn(reader, 1);
  with(reader, [](Reader& r, fw::Context<Reader>& cx) {
    toggle_page_bookmark(r, cx);
    return 0;
  });
  // Lets the timer save run, which meets the reading time refusal a second time. The titles below
  // still contain that message once.
  f.t.advance_clock(1600ms);
  settle();
  std::vector<std::string> titles;
  for (const auto& toast : toasts()) {
    ASSERT_TRUE(toast.title && toast.description);
    titles.push_back(vorl::components::toast_plain_text(*toast.title));
    EXPECT_NE(vorl::components::toast_plain_text(*toast.description).find("refused"),
              std::string::npos)
        << titles.back();
    EXPECT_EQ(toast.color, vorl::theme::ColorRole::Error) << titles.back();
  }
  // The order is part of the check. Finishing the chapter tries the day's count first, which
  // shares its message with the reading time, then the read mark. The bookmark is pressed after
  // that.
  EXPECT_EQ(titles, (std::vector<std::string>{"Couldn't save your reading time",
                                              "Couldn't mark the chapter read",
                                              "Couldn't bookmark the page"}));
}

TEST_F(ReaderSavingTest, ARefusedMarkOfTheEarlierChaptersIsTold) {
  series.manifest.chapters = {testing::chapter_of("c1", "1", {{"G", 2}}),
                              testing::chapter_of("c2", "2", {{"G", 2}})};
  // Only c1 is refused. The mark for c2 must go through for the offer to appear, and pressing the
  // offer then runs into the refusal.
  storage::testing::exec(*f.database,
                         "CREATE TEMP TRIGGER refuse_earlier BEFORE INSERT ON read_chapters "
                         "WHEN NEW.chapter_id = 'c1' BEGIN SELECT RAISE(ABORT, 'refused'); END");
  auto reader = open_at("/read?source=mangadex&manga=m1&chapter=c2&page=1");
  settle();
  turn(reader, 1);
  settle();
  auto shown = toasts();
  ASSERT_EQ(shown.size(), 1u);
  ASSERT_EQ(shown[0].actions.size(), 1u);
  f.t.update([&](fw::App& app) { (*shown[0].actions[0].on_click)(f.win.window(), app); });
  settle();
  // The press was refused, so c1 stays unread, and the error comes as a new toast after the offer.
  EXPECT_FALSE(series_state()->read.contains(records::ChapterId{"c1"}));
  shown = toasts();
  ASSERT_EQ(shown.size(), 2u);
  ASSERT_TRUE(shown[1].title && shown[1].description);
  EXPECT_EQ(vorl::components::toast_plain_text(*shown[1].title), "Couldn't mark the chapters read");
  EXPECT_NE(vorl::components::toast_plain_text(*shown[1].description).find("refused"),
            std::string::npos);
}

}  // namespace
}  // namespace velpra::ui::reader
