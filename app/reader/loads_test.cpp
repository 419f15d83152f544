/*
 * Drives a reader through routes, settings, load answers and a test clock, and checks which pages
 * it loads and what it shows. Most tests open a route, answer held loads by page index, run the
 * pending tasks and then look at the reader's state inside `with`. The order of those steps
 * matters: a result takes effect once the tasks have run, and timers move when the clock is
 * advanced. The tests that need a new page list replace the pages query through
 * `answer_pages_with`.
 */
#include "app/reader/loads.h"

#include <gtest/gtest.h>

#include "app/reader/results.h"
#include "app/reader/saving.h"
#include "app/reader/testing/reader_fixture.h"
#include "app/reader/timers.h"
#include "app/settings/persisted.h"
#include "src/storage/links/linked_history.h"
#include "src/storage/library.h"

namespace velpra::ui::reader {
namespace {

using namespace std::chrono_literals;
using testing::decoded;
using velpra::settings::ReaderMode;
using velpra::settings::SpreadMode;
using List = std::vector<std::uint32_t>;

// The helpers are inherited as protected, which still lets a test body pass itself as the fixture
// to `answer_pages_with`.
class ReaderLoadsTest : public ::testing::Test, protected testing::OpenReaderFixture {};

TEST_F(ReaderLoadsTest, TheRoutesPageOrTheSavedPositionChoosesTheStart) {
  struct Case {
    std::string location;
    std::string chapter;
    std::uint32_t start;
  };
  // The route counts pages from 1 and the reader from 0. Page 0 means the last page, and 99 is
  // held to the last of 20, so both start at 19. Without a page, c2 starts at its saved index 4,
  // while c1 and c3 have no saved place and start at 0.
  const Case cases[] = {
      {"/read?source=mangadex&manga=m1&chapter=c1&page=0", "c1", 19},
      {"/read?source=mangadex&manga=m1&chapter=c1&page=1", "c1", 0},
      {"/read?source=mangadex&manga=m1&chapter=c1&page=99", "c1", 19},
      {"/read?source=mangadex&manga=m1&chapter=c2", "c2", 4},
      {"/read?source=mangadex&manga=m1&chapter=c3", "c3", 0},
      // The chapter id twice: the first of them opens.
      {"/read?source=mangadex&manga=m1&chapter=c1", "c1", 0},
  };
  std::int64_t stored_at = 4'000'000'000;
  for (const Case& c : cases) {
    // Each reader writes its place when it goes: the saved place is put back, dated later.
    ASSERT_TRUE(storage::upsert_reading_progress(
        *f.database, {.source_id = records::SourceId{"mangadex"},
                      .manga_id = records::MangaId{"m1"},
                      .chapter_id = records::ChapterId{"c2"},
                      .page_index = 4,
                      .page_count = 6,
                      .updated_at_unix = ++stored_at}));
    auto reader = open_at(c.location);
    with(reader, [&](Reader& r, fw::Context<Reader>&) {
      // Checked by hand and left with a return value, because a fatal assertion returns nothing
      // and cannot be used in a lambda that returns an int.
      if (!r.open || !r.open->page_list) {
        ADD_FAILURE() << "nothing opened for " << c.location;
        return 0;
      }
      EXPECT_EQ(r.open->chapter.id.text, c.chapter) << c.location;
      EXPECT_EQ(r.current_page, c.start) << c.location;
      EXPECT_EQ(r.open->page_list->pages.size(), c.chapter == "c1" ? 20u : c.chapter == "c2" ? 6u : 5u);
      return 0;
    });
  }
}

// Steps through route changes on one living reader: page alone, group, an unknown chapter, then a
// known chapter with an unknown group.
TEST_F(ReaderLoadsTest, RouteChangesMoveBetweenChaptersAndGroups) {
  auto reader = open_at("/read?source=mangadex&manga=m1&chapter=c2&group=H&page=3");
  with(reader, [](Reader& r, fw::Context<Reader>&) {
    EXPECT_EQ(r.open->group, "H");
    EXPECT_EQ(r.current_page, 2u);
    // Moves the reader away from the route's page, so the checks below can tell a kept place from
    // one read again out of the route.
    r.current_page = 1;
    return 0;
  });

  navigate("/read?source=mangadex&manga=m1&chapter=c2&group=H&page=1");
  render(reader);
  // The route's page 1 would be index 0; staying at index 1 shows the route's page was not
  // applied.
  EXPECT_EQ(with(reader, [](Reader& r, fw::Context<Reader>&) { return r.current_page; }), 1u)
      << "a change of the page alone moves nothing";

  navigate("/read?source=mangadex&manga=m1&chapter=c2&group=G");
  render(reader);
  with(reader, [](Reader& r, fw::Context<Reader>&) {
    EXPECT_EQ(r.open->group, "G");
    EXPECT_EQ(r.current_page, 1u) << "a group change keeps the index";
    return 0;
  });

  navigate("/read?source=mangadex&manga=m1&chapter=nope");
  render(reader);
  with(reader, [](Reader& r, fw::Context<Reader>&) {
    // An unknown chapter is noted by its id, and the chapter that was open stays usable.
    EXPECT_EQ(r.missing_chapter, "nope");
    EXPECT_EQ(r.open->pages_key.chapter, "c2") << "the open chapter stays";
    return 0;
  });

  navigate("/read?source=mangadex&manga=m1&chapter=c3&group=Z");
  render(reader);
  with(reader, [](Reader& r, fw::Context<Reader>&) {
    // Opening a known chapter clears the note left by the unknown one.
    EXPECT_FALSE(r.missing_chapter);
    EXPECT_EQ(r.open->group, "G") << "a group the chapter does not list falls back";
    return 0;
  });
}

TEST_F(ReaderLoadsTest, HistoryIsRecordedOncePerChapterAndNotInIncognito) {
  // Set before the reader opens, so the visit to c1 falls under incognito.
  f.t.update([](fw::App& app) { settings::incognito_setting(app).set(true, app); });
  auto reader = open_at("/read?source=mangadex&manga=m1&chapter=c1");
  auto visits = [&] {
    // A failed read gives 99, which cannot pass for an empty history.
    auto history = storage::list_history(*f.database, 100);
    return history ? history->size() : 99u;
  };
  EXPECT_EQ(visits(), 0u) << "incognito";
  with(reader, [](Reader& r, fw::Context<Reader>&) {
    // Changes the reader's own flag, so the openings from here on are recorded.
    r.incognito = false;
    return 0;
  });
  navigate("/read?source=mangadex&manga=m1&chapter=c2");
  render(reader);
  navigate("/read?source=mangadex&manga=m1&chapter=c3");
  render(reader);
  navigate("/read?source=mangadex&manga=m1&chapter=c2");
  render(reader);
  auto history = storage::list_history(*f.database, 100);
  ASSERT_TRUE(history);
  ASSERT_EQ(history->size(), 1u) << "one row per series";
  // Had the second opening of c2 been written, the series' single row would name c2.
  EXPECT_EQ(history->front().chapter_id.text, "c3") << "c2's second opening is not recorded";
  // The two are c2 and c3; c1 was opened while incognito was on.
  EXPECT_EQ(with(reader, [](Reader& r, fw::Context<Reader>&) { return r.recorded_history.size(); }),
            2u);
  // Each visit is followed by a notice, and so is each position written meanwhile.
  EXPECT_GE(sync->notices, 2);
}

// Both database calls of an opening are done when the opening returns: no frame shows the chapter
// at its first page before the saved place arrives, and the visit is there for the next reader.
TEST_F(ReaderLoadsTest, OpeningAChapterReadsThePlaceAndWritesTheVisitAtOnce) {
  f.t.update([](fw::App& app) { settings::incognito_setting(app).set(true, app); });
  auto reader = open_at("/read?source=mangadex&manga=m1&chapter=c1");
  // Written after the reader has opened c1, so what c2 starts from must be read from the database
  // at the moment c2 opens.
  ASSERT_TRUE(storage::upsert_reading_progress(
      *f.database, {.source_id = records::SourceId{"mangadex"},
                    .manga_id = records::MangaId{"m1"},
                    .chapter_id = records::ChapterId{"c2"},
                    .page_index = 4,
                    .page_count = 6,
                    .updated_at_unix = 4'000'000'000}));
  navigate("/read?source=mangadex&manga=m1&chapter=c2");
  with(reader, [&](Reader& r, fw::Context<Reader>& cx) {
    // Called directly, and checked before the update returns, so no pending task or frame has had
    // a chance to supply the place later.
    open_chapter(r, cx);
    EXPECT_EQ(r.open->chapter.id.text, "c2");
    EXPECT_EQ(r.open->start_page, 4u);
    // Turned off after c2 has opened, which leaves c3 as the one visit the history may hold.
    r.incognito = false;
    return 0;
  });
  navigate("/read?source=mangadex&manga=m1&chapter=c3");
  with(reader, [&](Reader& r, fw::Context<Reader>& cx) {
    open_chapter(r, cx);
    const auto history = storage::list_history(*f.database, 100);
    EXPECT_TRUE(history && history->size() == 1 && history->front().chapter_id.text == "c3");
    return 0;
  });
}

TEST_F(ReaderLoadsTest, SpreadsPairPagesUnlessWide) {
  auto reader = open_at("/read?source=mangadex&manga=m1&chapter=c3&page=1");
  // Starts from default settings rather than the reader's, so a case depends on the two values
  // given here and on the defaults.
  auto spreads_with = [&](SpreadMode mode, bool detect) {
    return with(reader, [&](Reader& r, fw::Context<Reader>&) {
      ReaderSettings s;
      s.spread = mode;
      s.detect_wide_pages = detect;
      std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
      for (const Spread& spread : compute_spreads(r, s)) out.emplace_back(spread.start, spread.end);
      return out;
    });
  };
  using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
  // The offset leaves page 0 alone, then pairs 1 with 2 and 3 with 4.
  EXPECT_EQ(spreads_with(SpreadMode::DoubleOffset, true), (Pairs{{0, 1}, {1, 3}, {3, 5}}));
  EXPECT_EQ(spreads_with(SpreadMode::Single, true), (Pairs{{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}}));

  with(reader, [](Reader& r, fw::Context<Reader>&) {
    // 2000 × 1000 is past the wide ratio, so page 2 must stand alone.
    pages(r).slots[2].state = PageSlot::Ready{decoded(2000, 1000)};
    // A remote page named as wide counts before it loads; a local one only by its size.
    pages(r).pages[3].image.value = records::PageImage::Remote{*url::parse("https://x.example/a/p_w.jpg")};
    pages(r).pages[0].image.value = records::PageImage::Local{"/pages/p_w.jpg"};
    return 0;
  });
  // Page 0 pairs with page 1 because a local file's name does not count. Page 2 is wide by size
  // and page 3 by name, and page 4 is left without a partner.
  EXPECT_EQ(spreads_with(SpreadMode::Double, true), (Pairs{{0, 2}, {2, 3}, {3, 4}, {4, 5}}));
  EXPECT_EQ(spreads_with(SpreadMode::Double, false), (Pairs{{0, 2}, {2, 4}, {4, 5}}))
      << "detection off: nothing is wide";

  with(reader, [](Reader& r, fw::Context<Reader>&) {
    // Takes back both wide pages, so the next result depends on the pair marks alone.
    pages(r).slots[2].state = PageSlot::NotLoaded{};
    pages(r).pages[3] = pages(r).pages[4];
    // Shorter than the five pages: page 1 is marked, and the pages beyond the end count as
    // unmarked.
    r.open->pair_marks.marks = {0, 1};
    return 0;
  });
  EXPECT_EQ(spreads_with(SpreadMode::Auto, true), (Pairs{{0, 1}, {1, 3}, {3, 5}}))
      << "the mark at page 1 keeps it from joining page 0";

  with(reader, [](Reader& r, fw::Context<Reader>&) {
    // Single pages on a portrait stage also need pairing only while wide, which the default
    // settings supply here.
    r.responsive = true;
    r.viewport.viewport_size = {400, 800};
    return 0;
  });
  EXPECT_EQ(spreads_with(SpreadMode::Double, true).size(), 5u) << "portrait stage: single pages";
}

TEST_F(ReaderLoadsTest, AStripBeforeItsFirstLayoutShowsOnlyPageZero) {
  auto reader = open_at("/read?source=mangadex&manga=m1&chapter=c1&page=1");
  with(reader, [](Reader& r, fw::Context<Reader>& cx) {
    ReaderSettings s;
    s.mode = ReaderMode::Webtoon;
    // No page tops exist yet, so the range does not depend on the scroll offset.
    EXPECT_EQ(visible_page_range(r, s), (std::pair<std::uint32_t, std::uint32_t>{0, 1}));
    r.zoom.page_tops = {0, 1000, 2000, 3000};
    r.viewport.viewport_size = {800, 1200};
    // The stage now covers 1500 to 2700. The last top at or above 1500 belongs to page 1 and the
    // last at or above 2700 to page 2; the end is exclusive.
    r.scroll.set_offset({0, -1500});
    EXPECT_EQ(visible_page_range(r, s), (std::pair<std::uint32_t, std::uint32_t>{1, 3}));
    static_cast<void>(cx);
    return 0;
  });
}

TEST_F(ReaderLoadsTest, NoMoreThanFourLoadsRunAndEachResultTopsUp) {
  auto reader = open_at("/read?source=mangadex&manga=m1&chapter=c1&page=6");
  // Route page 6 is index 5: the visible page comes first, then the three pages ahead of it.
  EXPECT_EQ(loads.started, (List{5, 6, 7, 8})) << "the wanted list's first four";
  with(reader, [](Reader& r, fw::Context<Reader>& cx) {
    // The two pages behind the current one come last and wait for a free place.
    EXPECT_EQ(pages(r).wanted, (List{5, 6, 7, 8, 4, 3}));
    schedule_page_loads(r, cx);
    return 0;
  });
  f.t.run_until_parked();
  EXPECT_EQ(loads.started.size(), 4u) << "four running: scheduling starts nothing";

  // Answered out of order on purpose: the place freed by page 6 goes to page 4, the next wanted
  // page that has not started.
  loads.answer(6, decoded(800, 1200));
  f.t.run_until_parked();
  EXPECT_EQ(loads.started, (List{5, 6, 7, 8, 4}));
  with(reader, [](Reader& r, fw::Context<Reader>&) {
    EXPECT_EQ(pages(r).loads.size(), 4u);
    EXPECT_EQ(pages(r).slots[6], PageSlot{PageSlot::Ready{decoded(800, 1200)}});
    EXPECT_EQ(pages(r).slots[4].state.index(), 1u) << "loading";
    return 0;
  });

  // A failure settles a page just as a success does: it counts in `settled_count` and frees a
  // place for page 3, the last one wanted.
  loads.answer(5, std::unexpected(std::string("The page could not be loaded: 404")));
  f.t.run_until_parked();
  with(reader, [](Reader& r, fw::Context<Reader>&) {
    EXPECT_EQ(pages(r).slots[5], PageSlot{PageSlot::Failed{"The page could not be loaded: 404"}});
    EXPECT_EQ(pages(r).settled_count, 2u);
    return 0;
  });
  EXPECT_EQ(loads.started, (List{5, 6, 7, 8, 4, 3}));
}

// Slot states are checked by their index in the variant: 1 is loading, 2 is ready and 3 is failed.
TEST_F(ReaderLoadsTest, TurningTrimOnReloadsEveryPageAndKeepsReadyOnesShown) {
  auto reader = open_at("/read?source=mangadex&manga=m1&chapter=c3&page=1");
  EXPECT_EQ(loads.started, (List{0, 1, 2, 3}));
  // Leaves the list with one page of each kind before the change: 0 ready, 1 failed, 2 and 3 still
  // loading.
  loads.answer(0, decoded(800, 1200));
  loads.answer(1, std::unexpected(std::string("broken")));
  f.t.run_until_parked();
  loads.started.clear();

  with(reader, [](Reader& r, fw::Context<Reader>& cx) {
    auto s = r.settings.get_untracked(cx);
    s.trim_margins = true;
    r.settings.set(s, cx);
    schedule_page_loads(r, cx);
    // The mark is what gets the ready page requested again while its slot keeps the old picture.
    EXPECT_TRUE(pages(r).reload_marks[0]);
    EXPECT_EQ(pages(r).slots[0].state.index(), 2u) << "still shown";
    return 0;
  });
  f.t.run_until_parked();
  // The four start for different reasons: page 0 is marked for reload, the failed page 1 was
  // reset, and pages 2 and 3 lost their running loads.
  EXPECT_EQ(loads.started, (List{0, 1, 2, 3})) << "the running loads were cancelled and restarted";
  ASSERT_EQ(loads.live().size(), 4u);
  // The two loads begun without trim are no longer live, so none with the old flag can still
  // deliver a page.
  for (const auto& held : loads.live()) EXPECT_TRUE(held.options.trim);

  loads.started.clear();
  with(reader, [](Reader& r, fw::Context<Reader>& cx) {
    auto s = r.settings.get_untracked(cx);
    // Automatic pairing needs edge samples, so the first scheduling restarts the four loads. The
    // switch to single pages follows in the same update and finds them running: it drops the flag
    // without cancelling or adding a load.
    s.spread = SpreadMode::Auto;
    r.settings.set(s, cx);
    schedule_page_loads(r, cx);
    s.spread = SpreadMode::Single;
    r.settings.set(s, cx);
    schedule_page_loads(r, cx);
    EXPECT_FALSE(pages(r).load_edges);
    return 0;
  });
  f.t.run_until_parked();
  EXPECT_EQ(loads.started, (List{0, 1, 2, 3})) << "edges on reloads; edges off adds nothing";
}

TEST_F(ReaderLoadsTest, AResultForAnotherChapterOrAReleasedReaderChangesNothing) {
  auto reader = open_at("/read?source=mangadex&manga=m1&chapter=c3&page=1");
  with(reader, [](Reader& r, fw::Context<Reader>& cx) {
    // The key names c2 while c3 is open. Applied by index alone, the result would land in c3's
    // slot 0, which is still loading.
    apply_page_result(r, {"mangadex", "m1", "c2", "G"}, 0, decoded(1, 1), cx);
    EXPECT_EQ(pages(r).slots[0].state.index(), 1u);
    EXPECT_EQ(pages(r).settled_count, 0u);
    return 0;
  });
  navigate("/read?source=mangadex&manga=m1&chapter=c2");
  render(reader);
  // Four loads from c3 and four from c2 have been handed out in total, of which c2's remain live.
  EXPECT_EQ(loads.held.size(), 8u);
  EXPECT_EQ(loads.live().size(), 4u) << "the old chapter's loads were cancelled with it";

  {
    // Moves the handle into a local whose scope ends at once, which releases the reader while its
    // loads are still unanswered.
    auto released = std::move(reader);
  }
  f.t.run_until_parked();
  for (auto& held : loads.held) EXPECT_TRUE(held.answer->is_closed()) << "every load cancelled";
}

TEST_F(ReaderLoadsTest, RetriesLoadTheChosenPageFirstAndClearTheListLater) {
  auto reader = open_at("/read?source=mangadex&manga=m1&chapter=c3&page=1");
  for (std::uint32_t i : {0u, 1u, 2u, 3u}) loads.answer(i, std::unexpected(std::string("x")));
  f.t.run_until_parked();
  // Pages 0 to 3 failed; 4 is not wanted at page 1.
  loads.started.clear();
  with(reader, [](Reader& r, fw::Context<Reader>& cx) {
    retry_page(r, 2, cx);
    return 0;
  });
  f.t.run_until_parked();
  // Retrying one page leaves the other failed pages as they are.
  EXPECT_EQ(loads.started, (List{2}));
  loads.answer(2, std::unexpected(std::string("x")));
  f.t.run_until_parked();

  loads.started.clear();
  with(reader, [](Reader& r, fw::Context<Reader>& cx) {
    retry_failed_pages(r, cx);
    // The list keeps the retried pages even after their slots have left the failed state, so the
    // outcome of the whole retry can be followed.
    EXPECT_EQ(pages(r).retry, (List{0, 1, 2, 3}));
    return 0;
  });
  f.t.run_until_parked();
  EXPECT_EQ(loads.started, (List{0, 1, 2, 3}));
  loads.answer(0, decoded(800, 1200));
  loads.answer(1, decoded(800, 1200));
  loads.answer(2, decoded(800, 1200));
  // Page 3 fails again while the other three succeed, which must hold back the clearing for the
  // entire list.
  loads.answer(3, std::unexpected(std::string("again")));
  f.t.run_until_parked();
  // Longer than the 3.5 s delay, so a wrongly started clearing would have run by now.
  f.t.advance_clock(4s);
  EXPECT_EQ(with(reader, [](Reader& r, fw::Context<Reader>&) { return pages(r).retry.size(); }), 4u)
      << "one failed again: the list stays";

  with(reader, [](Reader& r, fw::Context<Reader>& cx) {
    // The single retry completes the earlier one: once page 3 is ready, no page of the kept list
    // is failed and the wait can begin.
    retry_page(r, 3, cx);
    return 0;
  });
  f.t.run_until_parked();
  loads.answer(3, decoded(800, 1200));
  f.t.run_until_parked();
  // 3.4 s leaves the list in place and the next 0.1 s empties it, which pins the delay from both
  // sides.
  f.t.advance_clock(3400ms);
  EXPECT_EQ(with(reader, [](Reader& r, fw::Context<Reader>&) { return pages(r).retry.size(); }), 4u);
  f.t.advance_clock(100ms);
  EXPECT_TRUE(with(reader, [](Reader& r, fw::Context<Reader>&) { return pages(r).retry.empty(); }))
      << "3.5 s after the last";

  // The separator is kept even when there is no message to follow it.
  EXPECT_EQ(failure_suffix(""), ": ");
  EXPECT_EQ(failure_suffix("gone"), ": gone");
}

// The clearing of a retry list belongs to its chapter: one due after a chapter switch leaves the
// new chapter's list alone.
TEST_F(ReaderLoadsTest, AChapterSwitchKeepsTheNewChaptersRetryListFromTheOldClearing) {
  auto reader = open_at("/read?source=mangadex&manga=m1&chapter=c3&page=1");
  const auto retry_all = [&] {
    with(reader, [](Reader& r, fw::Context<Reader>& cx) {
      retry_failed_pages(r, cx);
      return 0;
    });
    f.t.run_until_parked();
  };
  loads.answer(0, std::unexpected(std::string("x")));
  f.t.run_until_parked();
  retry_all();
  loads.answer(0, decoded(800, 1200));
  f.t.run_until_parked();  // every retried page is back: its list empties 3.5 s later

  navigate("/read?source=mangadex&manga=m1&chapter=c1&page=1");
  render(reader);
  f.t.run_until_parked();
  loads.answer(0, std::unexpected(std::string("x")));
  f.t.run_until_parked();
  retry_all();
  // Page 0 of c1 fails again, so its own list is not due for clearing. If the list were empty
  // after 4 s, the clearing begun for c3 must have done it.
  loads.answer(0, std::unexpected(std::string("again")));
  f.t.run_until_parked();
  f.t.advance_clock(4s);
  EXPECT_EQ(with(reader, [](Reader& r, fw::Context<Reader>&) { return pages(r).retry; }),
            (List{0}));
}

// Declared here and defined in the second unnamed namespace below; within one source file both are
// the same namespace.
void answer_pages_with(testing::OpenReaderFixture& t, const fw::Entity<Reader>& reader,
                       std::size_t count, const std::string& tag);

TEST_F(ReaderLoadsTest, DismissingRemembersTheFailedCountUntilANewPageList) {
  auto reader = open_at("/read?source=mangadex&manga=m1&chapter=c3&page=1");
  loads.answer(0, std::unexpected(std::string("x")));
  loads.answer(1, std::unexpected(std::string("y")));
  f.t.run_until_parked();
  with(reader, [](Reader& r, fw::Context<Reader>& cx) {
    // The two pages fail, are retried and fail again, so a retry list exists when the card is
    // dismissed.
    retry_failed_pages(r, cx);
    return 0;
  });
  f.t.run_until_parked();
  loads.answer(0, std::unexpected(std::string("x")));
  loads.answer(1, std::unexpected(std::string("y")));
  f.t.run_until_parked();
  with(reader, [](Reader& r, fw::Context<Reader>& cx) {
    dismiss_retry_card(r, cx);
    EXPECT_EQ(pages(r).dismissed_failures, 2u);
    EXPECT_TRUE(pages(r).retry.empty());
    return 0;
  });

  // Seven pages instead of five force a new page list, and with it a fresh count.
  answer_pages_with(*this, reader, 7, "other-count");
  const std::size_t dismissed = with(
      reader, [](Reader& r, fw::Context<Reader>&) { return pages(r).dismissed_failures; });
  EXPECT_EQ(dismissed, 0u) << "the count belongs to the page list it was taken from";
}

TEST_F(ReaderLoadsTest, TheNextChaptersListIsFetchedNearTheEndAndTakenOver) {
  // Route page 17 is index 16. With 20 pages and a distance of 3, fetching ahead starts at index
  // 17.
  auto reader = open_at("/read?source=mangadex&manga=m1&chapter=c1&page=17");
  with(reader, [](Reader& r, fw::Context<Reader>& cx) {
    prefetch_next_chapter_page_list(r, cx);
    EXPECT_FALSE(r.next_pages_query) << "index 16 of 20";
    r.current_page = 17;
    prefetch_next_chapter_page_list(r, cx);
    EXPECT_TRUE(r.next_pages_query) << "index 17 of 20";
    return 0;
  });
  // Cleared so that the list below holds the warming loads and nothing from the open chapter.
  loads.started.clear();
  render(reader);  // the list answers and its first pages warm
  EXPECT_EQ(with(reader, [](Reader& r, fw::Context<Reader>&) { return r.next_preloads.size(); }),
            3u)
      << "preload_ahead 3 of 6 pages";
  // These start although the open chapter's loads have not been answered: preloads do not wait for
  // a place among the four.
  EXPECT_EQ(loads.started, (List{0, 1, 2}));
  loads.started.clear();

  // Keeps the observer to compare with later: the new chapter must use this very one instead of
  // asking for its list again.
  auto taken = with(reader, [](Reader& r, fw::Context<Reader>&) { return r.next_pages_query; });
  navigate("/read?source=mangadex&manga=m1&chapter=c2");
  render(reader);
  with(reader, [&](Reader& r, fw::Context<Reader>&) {
    EXPECT_EQ(r.open->pages_query, taken) << "the list fetched ahead is taken over";
    EXPECT_TRUE(r.next_preloads.empty());
    return 0;
  });
  // Pages 0 to 2 start a second time as ordinary loads, now with slots in the open chapter to
  // fill.
  EXPECT_EQ(loads.started, (List{0, 1, 2, 3})) << "the warming loads were cancelled";
}

TEST_F(ReaderLoadsTest, TheControlsHideAfterAPauseAndAClickTogglesThemLater) {
  auto reader = open_at("/read?source=mangadex&manga=m1&chapter=c3");
  auto visible = [&] {
    return with(reader, [](Reader& r, fw::Context<Reader>&) { return r.controls_visible; });
  };
  // Opening the reader starts the wait by itself: 2.1 s is just short of it and the next 0.1 s
  // completes it.
  f.t.advance_clock(2100ms);
  EXPECT_TRUE(visible());
  f.t.advance_clock(100ms);
  EXPECT_FALSE(visible()) << "2.2 s";

  with(reader, [](Reader& r, fw::Context<Reader>& cx) {
    r.controls_visible = true;
    // Set before the timer restarts; the 3 s that follow exceed the wait, so the controls stay
    // because of the pointer and not for lack of time.
    r.pointer_over_controls = true;
    restart_controls_hide_timer(r, cx);
    return 0;
  });
  f.t.advance_clock(3s);
  EXPECT_TRUE(visible()) << "the pointer rests on them";

  with(reader, [](Reader& r, fw::Context<Reader>& cx) {
    r.pointer_over_controls = false;
    // Takes the pointer away and opens the settings in one step, so the open overlay is the single
    // reason left to keep the controls.
    r.settings_open.set(true, cx);
    restart_controls_hide_timer(r, cx);
    return 0;
  });
  f.t.advance_clock(3s);
  EXPECT_TRUE(visible()) << "an overlay is open";

  with(reader, [](Reader& r, fw::Context<Reader>& cx) {
    r.settings_open.set(false, cx);
    restart_controls_hide_timer(r, cx);
    // Both timers now run. The click is due at 0.25 s, long before the 2.2 s hide, so the controls
    // vanishing at 0.25 s must come from the click.
    start_single_click_timer(r, cx);
    return 0;
  });
  f.t.advance_clock(240ms);
  EXPECT_TRUE(visible());
  f.t.advance_clock(10ms);
  EXPECT_FALSE(visible()) << "a single click hides them 0.25 s later";
  // The pending hide has to go as well: left running, it could hide controls that a later click
  // has just shown.
  EXPECT_FALSE(with(reader, [](Reader& r, fw::Context<Reader>&) {
    return r.controls_task.valid();
  })) << "and cancels the pending hide";

  with(reader, [](Reader& r, fw::Context<Reader>& cx) {
    start_single_click_timer(r, cx);
    // The second click of a pair cancels the first one's timer before it is due, so hidden
    // controls stay hidden.
    cancel_single_click(r);
    return 0;
  });
  f.t.advance_clock(1s);
  EXPECT_FALSE(visible()) << "a double click toggles nothing";

  with(reader, [](Reader& r, fw::Context<Reader>& cx) {
    start_single_click_timer(r, cx);
    return 0;
  });
  f.t.advance_clock(250ms);
  EXPECT_TRUE(visible()) << "a single click shows them";
  // Counted from the moment the click took effect, not from the click itself: 2.1 s still shows
  // the controls, 2.2 s does not.
  f.t.advance_clock(2100ms);
  EXPECT_TRUE(visible());
  f.t.advance_clock(100ms);
  EXPECT_FALSE(visible()) << "and starts a fresh 2.2 s wait";
}

}  // namespace
}  // namespace velpra::ui::reader

namespace velpra::ui::reader {
namespace {

// A pages answer the test chooses, under a key of its own: the reader sees a new answer.
void answer_pages_with(testing::OpenReaderFixture& t, const fw::Entity<Reader>& reader,
                       std::size_t count, const std::string& tag) {
  records::ChapterPages answer;
  for (std::size_t i = 0; i < count; ++i) {
    answer.pages.push_back({records::PageImage{records::PageImage::Remote{
                                *url::parse("https://img.example/" + tag + "/" + std::to_string(i))}},
                            std::nullopt});
  }
  t.with(reader, [&](Reader& r, fw::Context<Reader>& cx) {
    auto options =
        std::make_shared<vorl::query::QueryOptions<data::PagesKey, records::ChapterPages, std::string>>();
    // Captures the answer by value, since the fetch may run after this function has returned.
    options->fetch_background = [answer](std::shared_ptr<const data::PagesKey>,
                                         vorl::query::FetcherContext) {
      return fw::Task<std::expected<records::ChapterPages, std::string>>::ready(answer);
    };
    // The tag in the key sets one call's query apart from another's. The reader's own `pages_key`
    // is left alone, so the chapter stays the same and just its page list is new.
    r.open->pages_query = PagesObserver::observe({data::PagesKey{"test", "test", "test", tag}, options}, cx);
    return 0;
  });
  // The new answer reaches the reader during this render; callers can check the state straight
  // after.
  t.render(reader);
}

TEST_F(ReaderLoadsTest, ANewPagesAnswerKeepsThePlaceWhenTheCountStays) {
  auto reader = open_at("/read?source=mangadex&manga=m1&chapter=c3&page=3");
  // One page ready and one failed, because a new answer treats the two differently.
  loads.answer(2, decoded(800, 1200));
  loads.answer(3, std::unexpected(std::string("x")));
  f.t.run_until_parked();
  with(reader, [](Reader& r, fw::Context<Reader>& cx) {
    // Moves off the start page (index 2), so that a kept place and a reset one give different
    // numbers below.
    note_page_changed(r, 4, cx);
    return 0;
  });

  answer_pages_with(*this, reader, 5, "same-count");
  with(reader, [](Reader& r, fw::Context<Reader>&) {
    EXPECT_EQ(r.current_page, 4u) << "the place stays";
    EXPECT_EQ(pages(r).slots[2].state.index(), 2u) << "ready pages stay";
    // Checks that the page is no longer failed, without fixing whether it is waiting or already
    // loading.
    EXPECT_NE(pages(r).slots[3].state.index(), 3u) << "failed pages load again";
    // The ready slots are kept, but the page entries themselves come from the new answer.
    EXPECT_EQ(std::get<records::PageImage::Remote>(pages(r).pages[0].image.value).url.href(),
              "https://img.example/same-count/0");
    return 0;
  });

  // With another count the old indices mean nothing, so place, slots and counts start over.
  answer_pages_with(*this, reader, 7, "other-count");
  with(reader, [](Reader& r, fw::Context<Reader>&) {
    EXPECT_EQ(pages(r).pages.size(), 7u);
    EXPECT_EQ(r.current_page, 2u) << "back at the chapter's start page";
    EXPECT_EQ(pages(r).settled_count, 0u);
    return 0;
  });
}

TEST_F(ReaderLoadsTest, AChapterWithoutPagesStaysAtZeroUnreadAndLoadsNothing) {
  // Added before the reader opens, because the route looks the chapter up in the series.
  series.manifest.chapters.push_back(testing::chapter_of("c9", "9", {{"G", 0}}));
  auto reader = open_at("/read?source=mangadex&manga=m1&chapter=c9");
  answer_pages_with(*this, reader, 0, "no-pages");
  with(reader, [](Reader& r, fw::Context<Reader>&) {
    // An empty page list is still a page list: it must be present with no slots, which differs
    // from one that has not arrived.
    if (!r.open || !r.open->page_list) {
      ADD_FAILURE() << "the empty page list did not arrive";
      return 0;
    }
    EXPECT_TRUE(pages(r).slots.empty());
    EXPECT_EQ(r.current_page, 0u);
    EXPECT_TRUE(pages(r).loads.empty()) << "nothing to load";
    // With no pages, index 0 could be mistaken for the last page and the chapter counted as read.
    EXPECT_FALSE(r.counted_reads.contains("c9")) << "a chapter without pages is not read";
    return 0;
  });
}

TEST_F(ReaderLoadsTest, TheSeriesFormatAdaptsTheSettingsOnceAndNeverATitlesOwn) {
  series.manifest.manga.format = records::MangaFormat::Manga;
  auto reader = open_at("/read?source=mangadex&manga=m1&chapter=c3&page=1");
  with(reader, [](Reader& r, fw::Context<Reader>& cx) {
    EXPECT_EQ(r.settings.get_untracked(cx).direction,
              velpra::settings::ReadingDirection::RightToLeft);
    EXPECT_EQ(*r.series_format, records::MangaFormat::Manga);
    auto s = r.settings.get_untracked(cx);
    // Goes against the series' format by hand, so a second adaptation would show as a switch back
    // to right to left.
    s.direction = velpra::settings::ReadingDirection::LeftToRight;
    r.settings.set(s, cx);
    open_chapter(r, cx);
    EXPECT_EQ(r.settings.get_untracked(cx).direction,
              velpra::settings::ReadingDirection::LeftToRight)
        << "at most once per reader";
    return 0;
  });

  auto own = with(reader, [](Reader& r, fw::Context<Reader>& cx) {
    return r.settings.get_untracked(cx);
  });
  {
    // The first reader has to be gone before the second opens, so the settings compared below come
    // from what was stored for the title.
    auto released = std::move(reader);
  }
  auto again = open_at("/read?source=mangadex&manga=m1&chapter=c3&page=1");
  with(again, [&](Reader& r, fw::Context<Reader>& cx) {
    EXPECT_EQ(r.settings.get_untracked(cx), own) << "the title's entry holds";
    // Two levels of optional: the outer one is set because the question is settled, and the inner
    // one is empty because a title with its own settings does not take the format.
    EXPECT_FALSE(r.series_format->has_value()) << "never learnt for a title of its own";
    return 0;
  });

  // Its baseline is the defaults as they are: the defaults as adapted to the series keep the
  // entry, the defaults themselves give it up.
  const auto key = velpra::settings::title_settings_key("mangadex", "m1");
  const auto has_entry = [&] {
    return with(again, [&](Reader&, fw::Context<Reader>& cx) {
      return settings::persisted_reader_settings_by_title(cx).get_untracked(cx).contains(key);
    });
  };
  EXPECT_TRUE(has_entry());
  with(again, [&](Reader& r, fw::Context<Reader>& cx) {
    // What the format would have produced is here an ordinary choice: it is compared with the
    // plain defaults, differs in direction, and so keeps the entry.
    r.settings.set(velpra::settings::adjust_for_series(r.default_settings.get_untracked(cx),
                                                       records::MangaFormat::Manga),
                   cx);
    return 0;
  });
  EXPECT_TRUE(has_entry()) << "right to left differs from the defaults";
  with(again, [&](Reader& r, fw::Context<Reader>& cx) {
    // Equal to the baseline, the settings leave nothing of the title's own to store, so the entry
    // is removed.
    r.settings.set(r.default_settings.get_untracked(cx), cx);
    return 0;
  });
  EXPECT_FALSE(has_entry());
}

}  // namespace
}  // namespace velpra::ui::reader
