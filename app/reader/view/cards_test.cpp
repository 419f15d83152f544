// The retry card, the webtoon hint and the incognito corner.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "app/reader/navigation.h"
#include "app/reader/pointer.h"
#include "app/reader/view/bars.h"
#include "app/reader/view/overlays.h"
#include "app/reader/view/testing/view_fixture.h"

namespace velpra::ui::testing {
namespace {

using reader::PageSlot;
using reader::ReaderSettings;
using reader::RetryCardState;
using velpra::settings::ReaderMode;

// Opens at index 0 of 20 pages, which leaves the slots from 1 on free for the failures the tests
// put in.
constexpr std::string_view kCardsChapter = "/read?source=mangadex&manga=m1&chapter=c1&page=1";

// These three build slot states directly, so a test can place a page in any state without going
// through a load. The error text matters where the card quotes it.
PageSlot card_failed(std::string text = "timed out") { return PageSlot{PageSlot::Failed{std::move(text)}}; }
// The default size is half again as tall as wide, well short of a strip, so ready pages made
// without a size do not bring up the webtoon hint.
PageSlot card_ready(float w = 800, float h = 1200) { return PageSlot{PageSlot::Ready{decoded(w, h)}}; }
PageSlot card_loading() { return PageSlot{PageSlot::Loading{}}; }

fw::AnyElement card_overlays(Reader& r, const ReaderSettings& s, fw::Window& w,
                        fw::Context<Reader>& cx) {
  // Retry card, hint and corner are drawn together as the reader state allows, so a test for one
  // of them must set up a state that leaves the others out of its way.
  auto root = fw::div().size_full().relative();
  if (auto card = reader::render_retry_card(r, w, cx)) root.child(std::move(*card));
  if (auto hint = reader::render_webtoon_hint(r, s, w, cx)) root.child(std::move(*hint));
  if (auto corner = reader::render_incognito_corner(r, s, w, cx)) root.child(std::move(*corner));
  return fw::AnyElement(std::move(root));
}

class RetryCard : public ::testing::Test, public ReaderViewFixture {};

TEST_F(RetryCard, SaysWhereTheFailedPagesStand) {
  struct Case {
    const char* what;
    // Page index and state for the slots that matter; the loop below sets the rest to ready first.
    std::vector<std::pair<std::uint32_t, PageSlot>> slots;
    // The pages of a running or ended fetch-all batch; empty means that none was started.
    std::vector<std::uint32_t> batch;
    // How many failures there were when the card was last put away. It is a count and not a list
    // of pages: three failed with three dismissed stays quiet, a fourth brings the card back with
    // all four in its title.
    std::size_t dismissed;
    // Nothing here means no card, and the texts and progress of that row are then not looked at.
    std::optional<RetryCardState> state;
    const char* title;
    const char* description;
    float progress;
  };
  // Without a batch it takes two failures to show the card, yet a batch of one page still reports
  // its result. In the batch under way, pages 1 and 2 are ready, 3 and 4 failed and 5 is loading:
  // 4 of 5 tried, 2 back, 4 / 5 * 100 = 80. When a batch ends short, the error quoted is that of
  // its last failed page, "gone" and not "first".
  const std::vector<Case> cases = {
      {"one failed page keeps its own tile", {{1, card_failed()}}, {}, 0, std::nullopt, "", "", 0},
      {"two failed",
       {{1, card_failed()}, {2, card_failed()}},
       {},
       0,
       RetryCardState::Missing,
       "2 pages wandered off",
       "They didn't load. Velpra can go and fetch them all at once.",
       0},
      {"three dismissed", {{1, card_failed()}, {2, card_failed()}, {3, card_failed()}}, {}, 3, std::nullopt, "",
       "", 0},
      {"a fourth after dismissing three",
       {{1, card_failed()}, {2, card_failed()}, {3, card_failed()}, {4, card_failed()}},
       {},
       3,
       RetryCardState::Missing,
       "4 pages wandered off",
       "They didn't load. Velpra can go and fetch them all at once.",
       0},
      {"a batch under way",
       {{1, card_ready()}, {2, card_ready()}, {3, card_failed()}, {4, card_failed()}, {5, card_loading()}},
       {1, 2, 3, 4, 5},
       0,
       RetryCardState::Fetching,
       "Fetching 5 pages\u2026",
       "2 back so far \u00b7 4 of 5 tried",
       80},
      {"nothing back yet",
       {{1, card_loading()}, {2, card_failed()}},
       {1, 2},
       0,
       RetryCardState::Fetching,
       "Fetching 2 pages\u2026",
       "1 of 2 tried",
       50},
      {"a batch that ended short",
       {{1, card_ready()}, {2, card_ready()}, {3, card_ready()}, {4, card_failed("first")}, {5, card_failed("gone")}},
       {1, 2, 3, 4, 5},
       0,
       RetryCardState::StillFailing,
       "3 of 5 came back",
       "2 pages still won't load: gone",
       0},
      {"one page failing again",
       {{1, card_failed("404")}},
       {1},
       0,
       RetryCardState::StillFailing,
       "That page is still hiding",
       "1 page still won't load: 404",
       0},
      {"two failing again",
       {{1, card_failed("x")}, {2, card_failed("y")}},
       {1, 2},
       0,
       RetryCardState::StillFailing,
       "Those pages are still hiding",
       "2 pages still won't load: y",
       0},
      {"both back",
       {{1, card_ready()}, {2, card_ready()}},
       {1, 2},
       0,
       RetryCardState::AllBack,
       "Both pages are back",
       "Happy reading!",
       0},
  };
  show(kCardsChapter, card_overlays);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The content is worked out inside change and handed back, so each row checks the function's
    // own answer and not what happens to be drawn.
    const auto content = change([&](Reader& r, fw::Context<Reader>&) {
      auto& list = pages(r);
      // Wipes the slots of the row before; otherwise its failures would be counted into this one.
      for (auto& slot : list.slots) slot = card_ready();
      for (const auto& [index, slot] : c.slots) list.slots[index] = slot;
      // Setting the batch by hand starts no loads, so a row can hold a moment halfway through a
      // fetch for as long as it needs.
      list.retry = c.batch;
      list.dismissed_failures = c.dismissed;
      return reader::retry_card_content(r);
    });
    // Has to be an ASSERT: the lines below dereference both the content and the expected state,
    // and rely on the two being present or absent together.
    ASSERT_EQ(content.has_value(), c.state.has_value());
    if (!content) continue;
    EXPECT_EQ(content->state, *c.state);
    EXPECT_EQ(content->title, c.title);
    EXPECT_EQ(content->description, c.description);
    EXPECT_FLOAT_EQ(content->progress, c.progress);
  }
}

TEST_F(RetryCard, FetchesTheFailedPagesAndGoesAwayWhenTheyAreBack) {
  show(kCardsChapter, card_overlays);
  // Two pages must fail, as a single one brings up no card. Here the failures come through the
  // loader, unlike in the table above, so the whole way from load to card is run.
  loads.answer(1, std::unexpected(std::string("gone")));
  loads.answer(2, std::unexpected(std::string("gone")));
  settle();
  ASSERT_TRUE(shows_text("2 pages wandered off"));
  // The first offer has the fetch-all button; the button to try again does not belong to this
  // state.
  EXPECT_FALSE(has("reader-retry-again"));
  click("reader-retry-all");
  // The click alone moves the card on to fetching, before any answer has come, and takes away the
  // button that started the batch, so it cannot be started twice from the card.
  EXPECT_TRUE(shows_text("Fetching 2 pages\u2026"));
  EXPECT_TRUE(has("reader-retry-progress"));
  EXPECT_FALSE(has("reader-retry-all"));

  // Answers the same two pages once more, this time with pictures, which ends the batch with
  // nothing failed.
  loads.answer(1, decoded(800, 1200));
  loads.answer(2, decoded(800, 1200));
  settle();
  EXPECT_TRUE(shows_text("Both pages are back"));
  // Once all pages are back there is nothing to put off, so the card has no later button and goes
  // away by itself within 3.5 seconds, without a click.
  EXPECT_FALSE(has("reader-retry-later"));
  f.win.advance_clock(std::chrono::milliseconds(3500));
  settle();
  EXPECT_FALSE(has("reader-retry-card"));
}

TEST_F(RetryCard, NotNowKeepsItAwayUntilMoreFail) {
  show(kCardsChapter, card_overlays);
  change([](Reader& r, fw::Context<Reader>& cx) {
    for (std::uint32_t i : {1u, 2u, 3u}) pages(r).slots[i] = card_failed();
    cx.notify();
  });
  // Dismissing remembers the three failures on screen. One more makes 4, which is above 3, and the
  // card returns.
  click("reader-retry-later");
  EXPECT_FALSE(has("reader-retry-card"));
  change([](Reader& r, fw::Context<Reader>& cx) {
    pages(r).slots[4] = card_failed();
    cx.notify();
  });
  EXPECT_TRUE(shows_text("4 pages wandered off"));

  // What was dismissed in one chapter keeps no card away in the next.
  click("reader-retry-later");
  change([](Reader& r, fw::Context<Reader>& cx) { reader::open_chapter_at(r, 1, false, cx); });
  // Makes sure that the next chapter is really open; otherwise the failures below would go into
  // the old one. Four were dismissed there and two fail here, so a count carried over would keep
  // this card away.
  ASSERT_EQ(with(*shown_reader, [](Reader& r, auto&) { return r.open->chapter.id.text; }), "c2");
  change([](Reader& r, fw::Context<Reader>& cx) {
    for (std::uint32_t i : {0u, 1u}) pages(r).slots[i] = card_failed();
    cx.notify();
  });
  EXPECT_TRUE(shows_text("2 pages wandered off"));
}

class WebtoonHint : public ::testing::Test, public ReaderViewFixture {};

TEST_F(WebtoonHint, ShowsWhenHalfTheDecodedPagesAreStrips) {
  struct Case {
    const char* what;
    // Width and height of each decoded page, filled in from slot 0.
    std::vector<std::pair<float, float>> sizes;
    bool due;
  };
  // A page is a strip when it is more than three times as tall as wide: at width 800, 2400 does
  // not count and 3000 does. Half is enough, as in the second row, where 4000 and 3000 are tall
  // and 2000 and 1200 are not. A single decoded page gives no hint, however tall.
  const std::vector<Case> cases = {
      {"one of three tall", {{800, 4000}, {800, 2000}, {800, 1200}}, false},
      {"two of four tall", {{800, 4000}, {800, 2000}, {800, 1200}, {800, 3000}}, true},
      {"a single page never", {{800, 9000}}, false},
      {"three times the width is not tall", {{800, 2400}, {800, 2400}}, false},
  };
  show(kCardsChapter, card_overlays);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool due = change([&](Reader& r, fw::Context<Reader>& cx) {
      auto& list = pages(r);
      // Empty slots are not decoded and stay out of the share. Were all 20 pages counted, two
      // strips would be 2 of 20 and the second row would not be due.
      for (auto& slot : list.slots) slot = PageSlot{};
      for (std::size_t i = 0; i < c.sizes.size(); ++i)
        list.slots[i] = card_ready(c.sizes[i].first, c.sizes[i].second);
      return reader::webtoon_hint_due(r, r.settings.get_untracked(cx));
    });
    EXPECT_EQ(due, c.due);
  }
}

TEST_F(WebtoonHint, SwitchingKeepsThePageAndNotNowOnlyHidesIt) {
  show("/read?source=mangadex&manga=m1&chapter=c1&page=4", card_overlays);
  auto strips = [](Reader& r, fw::Context<Reader>& cx) {
    // Two strips are the fewest that bring up the hint, as one page alone does not.
    for (std::uint32_t i : {0u, 1u}) pages(r).slots[i] = card_ready(800, 4000);
    cx.notify();
  };
  change(strips);
  ASSERT_TRUE(has("reader-webtoon-hint"));
  click("reader-webtoon-dismiss");
  EXPECT_FALSE(has("reader-webtoon-hint"));
  // Copies both settings, so that the comparison shows that dismissing changed neither the open
  // title nor the defaults. The dismissal lives in the reader's own flag.
  const auto kept = with(*shown_reader, [](Reader& r, fw::Context<Reader>& cx) {
    return std::pair(r.settings.get_untracked(cx), r.default_settings.get_untracked(cx));
  });
  EXPECT_EQ(kept.first.mode, ReaderMode::Paged);
  EXPECT_EQ(kept.first, kept.second);  // nothing stored

  // Clearing the flag by hand is enough to bring the hint back, since the strips are still in
  // their slots.
  change([](Reader& r, fw::Context<Reader>& cx) {
    r.webtoon_hint_dismissed = false;
    cx.notify();
  });
  click("reader-webtoon-switch");
  const auto after = with(*shown_reader, [](Reader& r, fw::Context<Reader>& cx) {
    return std::pair(r.settings.get_untracked(cx).mode, r.current_page);
  });
  EXPECT_EQ(after.first, ReaderMode::Webtoon);
  // The address said page 4, which is index 3. Changing the layout must not send the reader back
  // to the start.
  EXPECT_EQ(after.second, 3u);
  EXPECT_FALSE(has("reader-webtoon-hint"));
}

// In the reader's own view one click acts, also once the controls were away, the pointer brought
// them back and rested on the hint while it was read.
TEST_F(WebtoonHint, OneClickInTheWholeReaderSwitchesOrDismisses) {
  for (const char* button : {"reader-webtoon-dismiss", "reader-webtoon-switch"}) {
    SCOPED_TRACE(button);
    // No render function is given, so the reader draws its whole own view, with its pointer
    // handling and hide timer around the hint.
    show("/read?source=mangadex&manga=m1&chapter=c1&page=4");
    change([](Reader& r, fw::Context<Reader>& cx) {
      for (auto& slot : pages(r).slots) slot = card_ready(600, 4000);
      cx.notify();
    });
    ASSERT_TRUE(has("reader-webtoon-hint"));
    // Taken while the hint is drawn. Once the controls go the hint goes too, and the button could
    // no longer be found.
    const fw::Point at = f.win.center_of(fw::ElementId(button));
    change([](Reader& r, fw::Context<Reader>& cx) {
      r.controls_visible = false;
      cx.notify();
    });
    ASSERT_FALSE(has("reader-webtoon-hint"));
    // Same column as the button but lower down, so the pointer is off the hint when the controls
    // come back and then enters it from outside, as a hand would.
    f.win.move_to({at.x, 400});
    // The pointer brings the controls back, then goes onto the hint.
    change([](Reader& r, fw::Context<Reader>& cx) { reader::reveal_controls(r, cx); });
    ASSERT_TRUE(has("reader-webtoon-hint"));
    f.win.move_to(at);
    settle();
    // Read for longer than the controls stay after the pointer stops.
    f.win.advance_clock(std::chrono::seconds(3));
    settle();
    ASSERT_TRUE(has("reader-webtoon-hint")) << "the hint went away under the pointer";
    // Press and release are sent apart with a settle between them, so the window may draw again
    // halfway. The click must outlive that; a handler that lost the press on a redraw would need a
    // second click.
    f.win.press(at);
    settle();
    f.win.release(at);
    settle();
    EXPECT_FALSE(has("reader-webtoon-hint"));
    const auto mode = with(*shown_reader, [](Reader& r, fw::Context<Reader>& cx) {
      return r.settings.get_untracked(cx).mode;
    });
    // The string_view makes this compare the text; comparing two const char pointers would compare
    // addresses.
    EXPECT_EQ(mode, std::string_view(button) == "reader-webtoon-switch" ? ReaderMode::Webtoon
                                                                        : ReaderMode::Paged);
  }
}

// These buttons answer a question the reader asked; the keyboard focus stays where it was rather
// than going to the reader's root as after a turn or zoom button.
class CardButtons : public ::testing::Test, public ReaderViewFixture {};

TEST_F(CardButtons, LeaveTheKeyboardFocusWhereItIs) {
  auto two_failed = [](Reader& r, fw::Context<Reader>& cx) {
    for (std::uint32_t i : {1u, 2u}) pages(r).slots[i] = card_failed();
    cx.notify();
  };
  auto strips = [](Reader& r, fw::Context<Reader>& cx) {
    for (std::uint32_t i : {0u, 1u}) pages(r).slots[i] = card_ready(800, 4000);
    cx.notify();
  };
  struct Case {
    const char* button;
    // Chooses which state brings the button up: strips for the hint, failed pages for the retry
    // card.
    bool strips;
  };
  const Case cases[] = {
      {"reader-retry-all", false},
      {"reader-retry-later", false},
      {"reader-webtoon-dismiss", true},
      {"reader-webtoon-switch", true},  // last: the title keeps the webtoon layout it switched to
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    show(kCardsChapter, card_overlays);
    if (c.strips) {
      change(strips);
    } else {
      change(two_failed);
    }
    ASSERT_TRUE(has(c.button));
    // This handle belongs to no element of the reader. Focusing it gives the click a focus it
    // could wrongly take away.
    auto elsewhere = f.t.update([](fw::App&) { return fw::FocusHandle(); });
    f.t.update([&](fw::App&) { f.win.window().focus(elsewhere); });
    click(c.button);
    // A button that sends the focus to the root would make the reader's own handle the focused
    // one.
    EXPECT_FALSE(with(*shown_reader, [&](Reader& r, fw::Context<Reader>&) {
      return r.focus.is_focused(f.win.window());
    }));
  }
}

class ReaderOverlays : public ::testing::Test, public ReaderViewFixture {};

TEST_F(ReaderOverlays, StackInTheRootsOrder) {
  show(kCardsChapter, [](Reader& r, const ReaderSettings& s, fw::Window& w,
                         fw::Context<Reader>& cx) {
    auto root = fw::div().size_full().relative();
    // The overlays go into the root in the order they are returned, which is the order being
    // checked, so nothing here may sort or skip them.
    for (auto& overlay : reader::reader_overlays(r, s, w, cx)) root.child(std::move(overlay));
    return fw::AnyElement(std::move(root));
  });
  // Brings up all five at once. Vertical is a strip layout, so auto-scroll can run, yet not the
  // webtoon layout, so the hint is still due. The two strips call for the hint and the two
  // failures for the retry card.
  change([](Reader& r, fw::Context<Reader>& cx) {
    r.settings.update(cx, [](ReaderSettings& s) { s.mode = ReaderMode::Vertical; });
    r.auto_scroll = 0;
    pages(r).slots[0] = card_ready(800, 4000);
    pages(r).slots[1] = card_ready(800, 4000);
    pages(r).slots[2] = card_failed();
    pages(r).slots[3] = card_failed();
  });
  // Gives the place of the first node with that name. A missing one is reported as a failure and
  // counted as 0, so the test carries on and names the others as well.
  auto at = [&](std::string_view name) {
    const auto& nodes = tree().nodes;
    for (std::size_t i = 0; i < nodes.size(); ++i)
      if (nodes[i].name == name) return i;
    ADD_FAILURE() << name;
    return std::size_t{0};
  };
  // From back to front: auto-scroll bar, retry card, top bar, bottom bar, webtoon hint. One
  // control stands for each, as its name is found in just one of them.
  const std::vector<std::size_t> order = {at("Scroll slower"), at("Fetch them all"),
                                          at("Close the reader"), at("Go to a page"),
                                          at("Use webtoon layout")};
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
}

class IncognitoCorner : public ::testing::Test, public ReaderViewFixture {};

TEST_F(IncognitoCorner, KeepsWhatIsWantedWhileTheControlsAreAway) {
  show(kCardsChapter, card_overlays);
  // With the controls shown there is no corner, incognito or not.
  change([](Reader& r, fw::Context<Reader>& cx) {
    r.incognito = true;
    cx.notify();
  });
  EXPECT_FALSE(has("reader-corner"));

  // Incognito is still on from the step before. Turning the page number off leaves the incognito
  // sign alone in the corner, which proves that either one is enough to show it.
  change([](Reader& r, fw::Context<Reader>& cx) {
    r.controls_visible = false;
    r.settings.update(cx, [](ReaderSettings& s) { s.show_page_number = false; });
  });
  EXPECT_TRUE(has("reader-incognito-corner"));
  EXPECT_NE(node_named("Incognito: this reading isn't recorded"), nullptr);
  EXPECT_FALSE(shows_text("1 / 20"));

  // The other way round: the page number alone keeps the corner, without the incognito sign.
  change([](Reader& r, fw::Context<Reader>& cx) {
    r.incognito = false;
    r.settings.update(cx, [](ReaderSettings& s) { s.show_page_number = true; });
  });
  EXPECT_TRUE(shows_text("1 / 20"));
  EXPECT_FALSE(has("reader-incognito-corner"));

  // The page number is still wanted and the controls are still away, so distraction_free alone
  // takes the corner off the screen.
  change([](Reader& r, fw::Context<Reader>& cx) {
    r.distraction_free = true;
    cx.notify();
  });
  EXPECT_FALSE(has("reader-corner"));
}

}  // namespace
}  // namespace velpra::ui::testing
