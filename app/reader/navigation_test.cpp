/*
 * Drives the reader's navigation and checks the results in its state, the router's location and
 * the toasts. Most tests open a reader from a route and work on it through `act`, which lets
 * pending work finish before the checks that follow. A chapter change shows first in the location,
 * and `render` then opens that chapter, so tests that go on from the new chapter render in
 * between. Routes count pages from 1, while `current_page` counts from 0. The volume lookup needs
 * no reader and runs on a plain list.
 */
#include "app/reader/navigation.h"

#include <gtest/gtest.h>

#include "app/data/fetchers.h"
#include "app/reader/testing/reader_fixture.h"
#include "app/settings/persisted.h"
#include "ui-library/components/toasts/store.h"
#include "ui-library/router/router.h"

namespace velpra::ui::reader {
namespace {

using namespace std::chrono_literals;
using velpra::settings::SpreadMode;

// Volumes by index: none, "1", " 1 ", "n/a" (no volume), "2", "2", "3".
std::vector<records::Chapter> volume_chapters() {
  // Positions matter, since the case table below names chapters by index. The two "2" entries form
  // a run whose first chapter differs from its last, which tells a volume's start from its nearest
  // chapter.
  const std::vector<std::optional<std::string>> volumes = {
      std::nullopt, "1", " 1 ", "n/a", "2", "2", "3"};
  std::vector<records::Chapter> chapters;
  for (std::size_t i = 0; i < volumes.size(); ++i) {
    records::Chapter chapter;
    chapter.id = records::ChapterId{"c" + std::to_string(i)};
    chapter.volume = volumes[i];
    chapters.push_back(std::move(chapter));
  }
  return chapters;
}

TEST(ReaderVolumes, TheStartOfTheNextOrPreviousVolume) {
  const auto chapters = volume_chapters();
  struct Case {
    std::size_t from;
    bool forward;
    std::optional<std::size_t> start;
  };
  // Forward wants the first later chapter whose volume differs: from 1, chapter 2 still reads as
  // "1", so the answer is 3. Back wants the start of the run before the current one: from 6 ("3")
  // the chapter before is 5 ("2"), and that run starts at 4.
  const Case cases[] = {
      {0, true, 1},              // no volume: the next chapter that has one
      {1, true, 3},              // " 1 " reads as "1"; a placeholder differs from it
      {3, true, 4},              // a placeholder is no volume
      {4, true, 6},
      {6, true, std::nullopt},   // the last volume
      {5, false, 3},             // back over the run of chapters without a volume
      {4, false, 3},
      {6, false, 4},             // the first chapter of the previous volume, not the one before
      {3, false, 1},
      {2, false, 0},             // that run of no volume reaches the list's start
      {0, false, std::nullopt},
      {1, false, 0},
      {7, true, std::nullopt},   // beyond the list
  };
  for (const Case& c : cases) {
    EXPECT_EQ(find_volume_start(chapters, c.from, c.forward), c.start)
        << "from " << c.from << (c.forward ? " forward" : " back");
  }
}

class ReaderNavigationTest : public ::testing::Test, protected testing::OpenReaderFixture {
 protected:
  // Runs `body` inside an update of the reader, then runs the executor until nothing is pending,
  // so router work and effects are done when it returns. Checks inside `body` see the state before
  // that.
  template <class F>
  void act(const fw::Entity<Reader>& reader, F&& body) {
    with(reader, [&](Reader& r, fw::Context<Reader>& cx) {
      body(r, cx);
      return 0;
    });
    f.t.run_until_parked();
  }
  void set_settings(const fw::Entity<Reader>& reader, const std::function<void(ReaderSettings&)>& change) {
    act(reader, [&](Reader& r, fw::Context<Reader>& cx) {
      auto s = r.settings.get_untracked(cx);
      change(s);
      r.settings.set(s, cx);
    });
  }
  std::string location() { return vorl::router::fmt_location(router->location()); }
  std::vector<vorl::components::Toast> toasts() {
    return f.t.update(
        [](fw::App& app) { return vorl::components::toast_store(app).get_untracked(app).toasts; });
  }
  fw::Window& window() { return f.win.window(); }
};

// In double mode the chapter's five pages pair up as 0-1, 2-3 and 4 alone. Forward from page 1
// thus goes to 2, then 4, then the end card, with `current_page` left at 4. From the card, back
// returns to the last spread; two more turns forward show the card again and then leave the
// chapter.
TEST_F(ReaderNavigationTest, PagedTurnsWalkTheSpreadsThenTheEndCardThenTheNextChapter) {
  auto reader = open_at("/read?source=mangadex&manga=m1&chapter=c3&page=1");
  set_settings(reader, [](ReaderSettings& s) { s.spread = SpreadMode::Double; });
  act(reader, [&](Reader& r, fw::Context<Reader>& cx) {
    go_to_page(r, 99, window(), cx);
    EXPECT_EQ(r.current_page, 4u) << "beyond the end: the last page";
    go_to_page(r, 1, window(), cx);
    EXPECT_EQ(r.current_page, 1u) << "the second page of a spread is the current page";
    EXPECT_EQ(visible_page_range(r, r.settings.get_untracked(cx)),
              (std::pair<std::uint32_t, std::uint32_t>{0, 2}))
        << "and the spread shown stays";
    turn_forward(r, window(), cx);
    EXPECT_EQ(r.current_page, 2u);
    turn_forward(r, window(), cx);
    turn_forward(r, window(), cx);
    EXPECT_EQ(r.current_page, 4u);
    EXPECT_TRUE(r.at_chapter_end) << "past the last spread: the end card";
    EXPECT_TRUE(r.counted_reads.contains("c3"));
    turn_back(r, window(), cx);
    EXPECT_FALSE(r.at_chapter_end) << "back shows the last spread again";
    EXPECT_EQ(r.current_page, 4u);
    turn_forward(r, window(), cx);
    turn_forward(r, window(), cx);
  });
  EXPECT_EQ(location(), "/read?source=mangadex&manga=m1&chapter=c1&page=1")
      << "the next chapter in the list (the second \"c1\"), at its first page";
}

TEST_F(ReaderNavigationTest, BackFromTheFirstPageOpensThePreviousChapterAtItsEnd) {
  auto reader = open_at("/read?source=mangadex&manga=m1&chapter=c3&page=1&extra=x");
  act(reader, [&](Reader& r, fw::Context<Reader>& cx) { turn_back(r, window(), cx); });
  EXPECT_EQ(location(), "/read?extra=x&source=mangadex&manga=m1&chapter=c2&page=0");
  // `page=0` in the route stands for the last page. The reader moves there when this render opens
  // c2, whose last page is index 5.
  render(reader);
  EXPECT_EQ(with(reader, [](Reader& r, fw::Context<Reader>&) { return r.current_page; }), 5u);
}

TEST_F(ReaderNavigationTest, WidePagesShowTheirHalvesInSinglePagesOnly) {
  auto reader = open_at("/read?source=mangadex&manga=m1&chapter=c3&page=1");
  set_settings(reader, [](ReaderSettings& s) { s.split_wide = true; });
  act(reader, [&](Reader& r, fw::Context<Reader>& cx) {
    pages(r).slots[0].state = PageSlot::Ready{testing::decoded(2000, 1000)};
    pages(r).slots[1].state = PageSlot::Ready{testing::decoded(2000, 1000)};
    turn_forward(r, window(), cx);
    EXPECT_EQ(r.current_page, 0u);
    EXPECT_TRUE(r.split_second_half) << "the wide page's second half";
    turn_forward(r, window(), cx);
    EXPECT_EQ(r.current_page, 1u);
    EXPECT_FALSE(r.split_second_half);
    turn_back(r, window(), cx);
    EXPECT_EQ(r.current_page, 0u);
    EXPECT_TRUE(r.split_second_half) << "entered from behind: the second half first";
    // The way back mirrors the way forward: first half of 0, second half of 0, page 1, then the
    // second and the first half of 0. `current_page` alone cannot tell the halves apart, so the
    // flag is checked at each stop.
    turn_back(r, window(), cx);
    EXPECT_EQ(r.current_page, 0u);
    EXPECT_FALSE(r.split_second_half);
  });
  set_settings(reader, [](ReaderSettings& s) { s.spread = SpreadMode::Double; });
  act(reader, [&](Reader& r, fw::Context<Reader>& cx) {
    // Pages 0 and 1 are still wide, so the turn lands on 1; ordinary pages would pair as 0-1 and
    // the turn would land on 2.
    turn_forward(r, window(), cx);
    EXPECT_EQ(r.current_page, 1u) << "not split in double";
    EXPECT_FALSE(r.split_second_half);
  });
}

TEST_F(ReaderNavigationTest, TheJumpDialogTakesOnlyPagesOfTheChapter) {
  EXPECT_EQ(parse_page_number("+7"), 7u);
  EXPECT_EQ(parse_page_number(" 7 "), 7u);
  // Refused are trailing letters, a minus sign, input with no digits, a number above the 32-bit
  // maximum of 4294967295, and a digit outside ASCII.
  for (const char* refused : {"7a", "-7", "", "+", "99999999999", "٣"}) {
    EXPECT_FALSE(parse_page_number(refused)) << refused;
  }
  auto reader = open_at("/read?source=mangadex&manga=m1&chapter=c1&page=1");
  auto type_and_submit = [&](const std::string& text) {
    act(reader, [&](Reader& r, fw::Context<Reader>& cx) {
      r.jump_open.set(true, cx);
      vorl::components::update_input_text(r.jump_input, cx, text);
      submit_page_jump(r, window(), cx);
    });
  };
  // The first two fail as text; 0 and 21 are well-formed numbers just outside pages 1 to 20.
  for (const char* refused : {"7a", "-7", "0", "21"}) {
    type_and_submit(refused);
    with(reader, [&](Reader& r, fw::Context<Reader>& cx) {
      EXPECT_TRUE(r.jump_open.get_untracked(cx)) << refused;
      EXPECT_EQ(*r.jump_input.read(cx).text, refused);
      EXPECT_EQ(r.current_page, 0u);
      return 0;
    });
  }
  const auto shown = toasts();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(vorl::components::toast_plain_text(*shown.back().title), "No such page");
  EXPECT_EQ(vorl::components::toast_plain_text(*shown.back().description),
            "This chapter has pages 1 to 20.");
  EXPECT_EQ(shown.back().icon, "i-lucide-circle-alert");
  EXPECT_EQ(shown.back().color, vorl::theme::ColorRole::Error) << "a refused number is a failure";

  type_and_submit(" +7 ");
  with(reader, [&](Reader& r, fw::Context<Reader>& cx) {
    EXPECT_FALSE(r.jump_open.get_untracked(cx));
    EXPECT_EQ(*r.jump_input.read(cx).text, "");
    EXPECT_EQ(r.current_page, 6u);
    return 0;
  });
}

TEST_F(ReaderNavigationTest, ClosingGoesBackOrToTheSeriesPageFromADeepLink) {
  auto reader = open_at("/read?source=mangadex&manga=m1&chapter=c1&page=1");
  // The reader was opened straight from a route, so there is no entry to go back to: closing
  // replaces its entry and the count stays the same.
  const std::size_t entries = router->history().size();
  act(reader, [&](Reader& r, fw::Context<Reader>& cx) { close_reader(r, cx); });
  EXPECT_EQ(location(), "/series?source=mangadex&manga=m1");
  EXPECT_EQ(router->history().size(), entries) << "the series page takes the reader's entry";

  // Now the reader sits above the series page that the first close left, so closing steps back to
  // it instead of writing a route.
  navigate("/read?source=mangadex&manga=m1&chapter=c1&page=1");
  f.t.run_until_parked();
  act(reader, [&](Reader& r, fw::Context<Reader>& cx) { close_reader(r, cx); });
  EXPECT_EQ(location(), "/series?source=mangadex&manga=m1") << "one entry back";
}

// However many chapters the reader goes through, it stays one history entry, so that one
// close goes back to where it was opened from.
TEST_F(ReaderNavigationTest, ChapterChangesReplaceTheReadersHistoryEntry) {
  auto reader = open_at("/read?source=mangadex&manga=m1&chapter=c1&page=1");
  // This first close leaves the series page in the history, and the next navigation puts the
  // reader above it. Without it the last close would have no entry to go back to.
  act(reader, [&](Reader& r, fw::Context<Reader>& cx) { close_reader(r, cx); });
  navigate("/read?source=mangadex&manga=m1&chapter=c1&page=1");
  render(reader);
  const std::size_t entries = router->history().size();
  struct Step {
    const char* what;
    std::function<void(Reader&, fw::Context<Reader>&)> act;
    const char* location;
  };
  const Step steps[] = {
      {"the next chapter", [](Reader& r, fw::Context<Reader>& cx) { open_next_chapter(r, cx); },
       "/read?source=mangadex&manga=m1&chapter=c2&page=1"},
      {"a chapter picked", [](Reader& r, fw::Context<Reader>& cx) { open_chapter_at(r, 2, false, cx); },
       "/read?source=mangadex&manga=m1&chapter=c3&page=1"},
      {"back across the start",
       [this](Reader& r, fw::Context<Reader>& cx) { turn_back(r, window(), cx); },
       "/read?source=mangadex&manga=m1&chapter=c2&page=0"},
  };
  for (const Step& step : steps) {
    // Location and history length are compared before the render, which then opens the routed
    // chapter so that the next step starts from it: c1 to c2, to c3, and back to c2.
    act(reader, step.act);
    EXPECT_EQ(location(), step.location) << step.what;
    EXPECT_EQ(router->history().size(), entries) << step.what << " leaves the history's length";
    render(reader);
  }
  act(reader, [&](Reader& r, fw::Context<Reader>& cx) { close_reader(r, cx); });
  EXPECT_EQ(location(), "/series?source=mangadex&manga=m1") << "one close goes back";
}

TEST_F(ReaderNavigationTest, AtTheLastChapterTheNextOneSaysCaughtUp) {
  auto reader = open_at("/read?source=mangadex&manga=m1&chapter=c1&page=1");
  navigate("/read?source=mangadex&manga=m1&chapter=c3&page=1");
  render(reader);
  act(reader, [&](Reader& r, fw::Context<Reader>& cx) {
    // Set directly, because the id c1 stands both first and last in the list and a route naming it
    // does not tell index 0 from index 3.
    r.open->chapter_index = 3;  // the last of the four chapters
    open_next_chapter(r, cx);
  });
  const auto shown = toasts();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(vorl::components::toast_plain_text(*shown[0].title), "You're caught up");
  EXPECT_EQ(vorl::components::toast_plain_text(*shown[0].description), "This is the latest chapter.");
  EXPECT_EQ(shown[0].icon, "i-lucide-check-check");
}

TEST_F(ReaderNavigationTest, TheComfortToggleRemembersDimAndWarmth) {
  auto reader = open_at("/read?source=mangadex&manga=m1&chapter=c1&page=1");
  // Dim 40 with warmth 0 checks that the pair comes back as it was, the zero included. This call
  // sets the reader's own values; the defaults, the last two numbers of `pair`, reach 40 and 0
  // through the toggle.
  set_settings(reader, [](ReaderSettings& s) {
    s.dim = 40;
    s.warmth = 0;
  });
  auto pair = [&] {
    return with(reader, [](Reader& r, fw::Context<Reader>& cx) {
      const auto s = r.settings.get_untracked(cx);
      const auto d = r.default_settings.get_untracked(cx);
      return std::array<int, 4>{s.dim, s.warmth, d.dim, d.warmth};
    });
  };
  act(reader, [&](Reader& r, fw::Context<Reader>& cx) { toggle_comfort_filters(r, window(), cx); });
  EXPECT_EQ(pair(), (std::array<int, 4>{0, 0, 0, 0}));
  act(reader, [&](Reader& r, fw::Context<Reader>& cx) { toggle_comfort_filters(r, window(), cx); });
  EXPECT_EQ(pair(), (std::array<int, 4>{40, 0, 40, 0}));
}

}  // namespace
}  // namespace velpra::ui::reader
