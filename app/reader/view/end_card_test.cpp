/*
 * Checks the end card at two levels: the pure numbers of `end_card_facts` against a table, and the
 * drawn card through a reader opened on a route. Each card test first shapes the fixture's
 * manifest, then calls `show` with a route and a render function, and last reads texts, element
 * ids or accessibility nodes from the result. The chapter named in the route decides which ending
 * is drawn. Tests that click or measure first advance the clock past the card's entry.
 */
#include "app/reader/view/end_card.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/reader/view/testing/view_fixture.h"
#include "app/routes/route_query.h"
#include "app/services/covers.h"
#include "ui-library/components/layout/breakpoints.h"
#include "ui-library/router/links.h"

namespace velpra::ui::testing {
namespace {

using reader::ReaderSettings;

// Index 2 of 20 gives place 3, 17 to go and 3 / 20 = 15 percent. The last two rows guard the
// edges: index 7 of 5 is held at place 5 with nothing to go, where an unsigned subtraction would
// wrap, and an empty list gives 0 percent rather than a division by zero.
TEST(EndCardFacts, PlaceInTheSeries) {
  struct Case {
    std::size_t index, count;
    std::size_t position, to_go;
    bool next;
    float progress;
  };
  for (const Case& c : std::vector<Case>{{0, 1, 1, 0, false, 100},
                                         {19, 20, 20, 0, false, 100},
                                         {2, 20, 3, 17, true, 15},
                                         {18, 20, 19, 1, true, 95},
                                         {7, 5, 5, 0, false, 100},
                                         {0, 0, 1, 0, false, 0}}) {
    const auto facts = reader::end_card_facts(c.index, c.count);
    EXPECT_EQ(facts.position, c.position) << c.index << " of " << c.count;
    EXPECT_EQ(facts.to_go, c.to_go);
    EXPECT_EQ(facts.has_next, c.next);
    EXPECT_FLOAT_EQ(facts.progress, c.progress);
  }
}

// Draws the card without a stage around it. The settings parameter goes unused, but `show` hands
// it to its render function.
fw::AnyElement end_card_only(Reader& r, const ReaderSettings&, fw::Window& w, fw::Context<Reader>& cx) {
  return fw::AnyElement(fw::div().size_full().relative().child(reader::render_end_of_series(r, w, cx)));
}

class EndCard : public ::testing::Test, public ReaderViewFixture {
 protected:
  // Runs before each test body, so the covers service is installed before a reader is shown.
  EndCard() { f.t.update([](fw::App& app) { services::install_covers(app); }); }
  // Twenty chapters, each of one group.
  void twenty_chapters() {
    series.manifest.chapters.clear();
    // The group follows the chapter number's parity: c4 belongs to "Team 0", c3 to "Team 1". Each
    // group has 3 pages. Chapter n sits at index n - 1, which the tests rely on when they edit one
    // entry.
    for (int i = 1; i <= 20; ++i)
      series.manifest.chapters.push_back(chapter_of("c" + std::to_string(i), std::to_string(i),
                                                    {{"Team " + std::to_string(i % 2), 3}}));
  }
};

TEST_F(EndCard, OneChapterSeriesIsCaughtUpWithoutProgress) {
  series.manifest.chapters.resize(1);
  show("/read?source=mangadex&manga=m1&chapter=c1&page=1", end_card_only);
  EXPECT_FALSE(has("end-series-progress"));
  EXPECT_TRUE(shows_text("You're all caught up"));
  EXPECT_TRUE(shows_text("New chapters show up in Updates."));
  EXPECT_TRUE(shows_text("Finished Ch. 1"));
  EXPECT_NE(node_named("Back to the series"), nullptr);
}

TEST_F(EndCard, LastOfTwenty) {
  twenty_chapters();
  // c20 is index 19 of 20, so there is no next chapter and the caught-up ending is drawn.
  show("/read?source=mangadex&manga=m1&chapter=c20&page=1", end_card_only);
  EXPECT_TRUE(shows_text("20 of 20"));
  EXPECT_TRUE(shows_text("That's all 20 chapters so far. New ones show up in Updates."));
  EXPECT_FALSE(has("end-next-chapter"));
}

TEST_F(EndCard, UpNextWithItsMetaAndWhatIsLeft) {
  twenty_chapters();
  // Index 3 is c4, the chapter after the open c3, so this is the one the card announces.
  series.manifest.chapters[3].title = "夜明けの戦い";
  series.manifest.chapters[3].published_at_unix = 0;
  show("/read?source=mangadex&manga=m1&chapter=c3&page=1", end_card_only);
  EXPECT_TRUE(shows_text("3 of 20"));
  EXPECT_TRUE(shows_text("UP NEXT"));
  EXPECT_TRUE(shows_text("Ch. 4 \u00b7 夜明けの戦い"));
  EXPECT_TRUE(shows_text("17 chapters to go"));
  // Asks for the meta line directly, with a `now` of 3600 against a publication time of 0. Zero
  // still counts as a date here, since the age takes its place as the third part.
  const auto meta = with(*shown_reader, [&](Reader& r, fw::Context<Reader>& cx) {
    return reader::end_card_meta(r, series.manifest.chapters[3], 3600, cx);
  });
  // The group (falling back to the chapter's own), the next chapter's page count, its age.
  ASSERT_EQ(meta.size(), 3u);
  EXPECT_EQ(meta[0], "Team 0");
  EXPECT_EQ(meta[1], "3 pages");
  EXPECT_NE(node_named("Read Ch. 4"), nullptr);
}

TEST_F(EndCard, TheMetaLineSaysHowLongAgoAndIsLeftOutWhenEmpty) {
  constexpr std::int64_t kNow = 1'796'126'400;
  // The clock is pinned before the card is drawn, so the age comes out as 3 hours whenever the
  // test runs.
  f.t.set_wall_clock(fw::WallTime(std::chrono::seconds(kNow)));
  twenty_chapters();
  series.manifest.chapters[3].published_at_unix = kNow - 3 * 3600;
  // The sixth chapter has no group to show, so no page list either, and no date.
  series.manifest.chapters[5].groups.clear();
  show("/read?source=mangadex&manga=m1&chapter=c3&page=1", end_card_only);
  EXPECT_TRUE(shows_text("Team 0 \u00b7 3 pages \u00b7 3 hours ago")) << texts();

  // Opening c5 makes c6 the next chapter, the one stripped of its groups above.
  show("/read?source=mangadex&manga=m1&chapter=c5&page=1", end_card_only);
  ASSERT_NE(node_named("Read Ch. 6"), nullptr) << "the card still offers the next chapter";
  EXPECT_FALSE(has("end-card-meta")) << texts();
}

TEST_F(EndCard, SecondToLastHasNoCountBadge) {
  twenty_chapters();
  show("/read?source=mangadex&manga=m1&chapter=c19&page=1", end_card_only);
  // With c19 open one chapter is left: the next-chapter part stays while the badges go.
  EXPECT_TRUE(has("end-next-chapter"));
  EXPECT_FALSE(has("end-card-badges"));
}

// Both endings lead back to the series page as a link: a screen reader hears a link, and the
// router follows it as any other.
TEST_F(EndCard, TheSeriesButtonIsALinkToTheSeriesPage) {
  twenty_chapters();
  // c20 gives the caught-up ending and c3 the one with a next chapter. The button's name differs
  // between them, but its element id is `end-series` in both.
  for (const char* chapter : {"c20", "c3"}) {
    show(std::string("/read?source=mangadex&manga=m1&chapter=") + chapter + "&page=1",
         end_card_only);
    // 400 ms outlasts the 320 ms entry, so the card is at rest when the button is looked up and
    // clicked.
    f.win.advance_clock(std::chrono::milliseconds(400));
    const auto* button =
        node_named(chapter == std::string("c20") ? "Back to the series" : "Series");
    ASSERT_NE(button, nullptr) << chapter << ":\n" << texts();
    EXPECT_EQ(button->role, fw::accessibility::Role::Link) << chapter;
    // The node's value carries the link's target, compared here in the router's own format.
    EXPECT_EQ(button->properties.value,
              vorl::router::fmt_link_target(series_route_path("mangadex", "m1")))
        << chapter;
    // The navigator has to be registered before the click, as it is what ties a followed link to
    // the test's router.
    const vorl::router::WindowId id{0};
    f.t.update([&](fw::App& app) {
      vorl::router::register_link_navigator(id, router->navigator(), std::span(&id, 1), app);
    });
    f.win.click(f.win.center_of(fw::ElementId("end-series")));
    settle();
    EXPECT_EQ(router->location().path, series_route_path("mangadex", "m1").path) << chapter;
  }
}

TEST_F(EndCard, TheEntryPlaysForEachChapterOnly) {
  twenty_chapters();
  show("/read?source=mangadex&manga=m1&chapter=c3&page=1", end_card_only);
  f.win.advance_clock(std::chrono::milliseconds(400));
  // Copies the card's bounds at rest, to compare with those after a redraw.
  const auto rest = *f.win.find(fw::ElementId("end-card"));
  change([](Reader&, fw::Context<Reader>& cx) { cx.notify(); });
  EXPECT_EQ(*f.win.find(fw::ElementId("end-card")), rest);  // a redraw does not replay it
  // The entry element's id carries 2, the index of the open c3.
  EXPECT_TRUE(f.win.find(fw::ElementId("end-card-in", 2)).has_value());
}

TEST_F(EndCard, KeepsThePointerFromTheStage) {
  twenty_chapters();
  int stage_clicks = 0, stage_wheels = 0;
  show("/read?source=mangadex&manga=m1&chapter=c3&page=1",
       [&](Reader& r, const ReaderSettings&, fw::Window& w, fw::Context<Reader>& cx) {
         return fw::AnyElement(
             fw::div()
                 .id("stage")
                 .size_full()
                 .on_mouse_down(fw::MouseButton::Left,
                                [&](const fw::MouseDownEvent&, fw::Window&, fw::App&) {
                                  ++stage_clicks;
                                })
                 .on_scroll_wheel([&](const fw::ScrollWheelEvent&, fw::Window&, fw::App&) {
                   ++stage_wheels;
                 })
                 .child(reader::render_end_of_series(r, w, cx)));
       });
  f.win.advance_clock(std::chrono::milliseconds(400));
  // The title's centre lies inside the card, so a press or wheel there reaches the stage only if
  // the card lets it through.
  const auto centre = f.win.center_of(fw::ElementId("end-card-title"));
  f.win.click(centre);
  f.win.scroll(centre, fw::line_delta(0, -1));
  EXPECT_EQ(stage_clicks, 0);
  EXPECT_EQ(stage_wheels, 0);

  // Under this layout the card lets the wheel pass, so the stage's count goes from 0 to 1. The
  // refresh redraws the card with the new global before the second scroll.
  f.t.update([](fw::App& app) { app.set_global(vorl::components::ResponsiveLayout{1}); });
  f.win.refresh();
  f.win.scroll(centre, fw::line_delta(0, -1));
  EXPECT_EQ(stage_wheels, 1);
}

}  // namespace
}  // namespace velpra::ui::testing
