/*
 * Tests the page at three levels. The first fixture drives the write handles against a real test
 * database and looks at what the queries then hold. The second draws the page in a test window
 * with a fixed clock and works it through its accessibility tree, as a user would by clicking and
 * tabbing. The last test runs the pure row functions over a table of entries, checking the detail,
 * progress, route and resume button together so that they cannot drift apart.
 */
#include "app/pages/history/history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <chrono>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/pages/history/continue_target.h"
#include "app/pages/library/library.h"
#include "app/routes/route_query.h"
#include "ui-library/components/providers.h"
#include "ui-library/router/links.h"
#include "app/pages/testing/routed_page_fixture.h"
#include "src/storage/history.h"
#include "src/storage/library.h"
#include "src/testing/storage/test_database.h"

namespace velpra::ui::pages::history {
namespace {

using PageFixture = ui::testing::RoutedPageFixture;
using storage::testing::key;
using storage::testing::exec;
using storage::testing::manga;
using storage::testing::rows;

// Starts with two unpinned series from one source. The visits are recorded before any page exists,
// so a page's first fetch already finds them.
class HistoryTest : public ::testing::Test {
 protected:
  HistoryTest() {
    // "b" read last.
    EXPECT_TRUE(storage::record_history_visit(*f.db, manga("md", "a", "a"),
                                              records::ChapterId{"c1"}, "Ch. 1", 100));
    EXPECT_TRUE(storage::record_history_visit(*f.db, manga("md", "b", "b"),
                                              records::ChapterId{"c1"}, "Ch. 1", 200));
  }
  // Starts the write, lets the pending work finish, and only then reads the outcome. True means
  // that the write succeeded; the refetches it caused have also had their chance to run.
  template <class V>
  bool run(const WriteHandle<V>& write, V payload) {
    auto outcome = f.t.update(
        [&](fw::App& app) { return vorl::query::mutate(write, std::move(payload), app); });
    f.settle();
    return outcome.get().has_value();
  }
  // Gives the ids the page's query holds now, with pinned ones marked. They are sorted, so these
  // tests do not depend on the list's order; no data gives an empty result.
  std::vector<std::string> shown(const fw::Entity<History>& page) {
    std::vector<std::string> out;
    auto list = page.read(f.t.app()).history->peek_data(f.t.app());
    if (!list) return out;
    for (const auto& entry : *list) {
      out.push_back(entry.manga.id.text + (entry.pinned ? " pinned" : ""));
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  PageFixture f;
};

TEST_F(HistoryTest, PinningMarksEveryDbQueryStaleAndTellsTheSyncServices) {
  auto history = f.t.update([&](fw::App& app) { return new_history_page(f.route(), app); });
  auto library =
      f.t.update([&](fw::App& app) { return library::new_library_page(f.route(), app); });
  f.settle();
  ASSERT_EQ(shown(history), (std::vector<std::string>{"a", "b"}));
  // The library must have loaded as empty before the entry is written. Otherwise its first fetch
  // could find the entry, and the size check below would prove nothing about the pin.
  ASSERT_TRUE(library.read(f.t.app()).library->peek_data(f.t.app())->empty());
  // Written behind the cache's back: only the pin's invalidation brings it to the library.
  records::LibraryEntry entry;
  entry.manga = manga("md", "a", "a");
  ASSERT_TRUE(storage::add_to_library(*f.db, entry));
  std::vector<std::string> told;
  // Recording starts after the setup, so the names collected come from the pin.
  f.record_sync(told);

  ASSERT_TRUE(run(history.read(f.t.app()).pin_mutation, data::HistoryPin{key("md", "a"), true}));
  EXPECT_EQ(shown(history), (std::vector<std::string>{"a pinned", "b"}));
  // The history write made the library query fetch again, which is how the entry written directly
  // to storage shows up.
  EXPECT_EQ(library.read(f.t.app()).library->peek_data(f.t.app())->size(), 1u);
  EXPECT_EQ(told, (std::vector<std::string>{"list-server", "cubari"}));
}

TEST_F(HistoryTest, RemoveTakesOneSeriesAndPruneEveryUnpinnedOne) {
  auto history = f.t.update([&](fw::App& app) { return new_history_page(f.route(), app); });
  const History& page = history.read(f.t.app());
  // A new page has no confirmation waiting.
  EXPECT_FALSE(page.clearing);
  ASSERT_TRUE(run(page.pin_mutation, data::HistoryPin{key("md", "b"), true}));
  ASSERT_TRUE(run(page.remove_mutation, key("md", "a")));
  EXPECT_EQ(shown(history), (std::vector<std::string>{"b pinned"}));
  // "c" gives the clear something to remove, while the pinned "b" shows what it must leave.
  ASSERT_TRUE(storage::record_history_visit(*f.db, manga("md", "c", "c"), records::ChapterId{"c1"},
                                            "Ch. 1", 200));
  // Running the handle directly skips the question, which belongs to the navbar button and not to
  // the write.
  ASSERT_TRUE(run(page.clear_mutation, std::monostate{}));
  EXPECT_EQ(shown(history), (std::vector<std::string>{"b pinned"}));
}

// The page shows no write state of its own, so each failed write says so in an error toast.
TEST_F(HistoryTest, EveryFailedWriteSaysSoInAToast) {
  auto history = f.t.update([&](fw::App& app) { return new_history_page(f.route(), app); });
  f.settle();
  // The pin is an update, and remove and clear are both deletes, so two triggers make all three
  // writes fail. They are created after the fixture's visits, which therefore went through.
  for (const char* when : {"UPDATE", "DELETE"}) {
    rows(*f.db, fmt::format("CREATE TRIGGER refuse_{0} BEFORE {0} ON history "
                            "BEGIN SELECT RAISE(ABORT, 'the disk is full'); END",
                            when));
  }
  const History& page = history.read(f.t.app());
  EXPECT_FALSE(run(page.pin_mutation, data::HistoryPin{key("md", "a"), true}));
  EXPECT_FALSE(run(page.remove_mutation, key("md", "a")));
  EXPECT_FALSE(run(page.clear_mutation, std::monostate{}));
  std::vector<std::string> titles;
  // The toasts are expected in the order of the writes, each with the database's own message in
  // its description.
  for (const auto& [title, description] : f.toast_texts()) {
    titles.push_back(title);
    EXPECT_NE(description.find("the disk is full"), std::string::npos) << title;
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"Couldn't change the pin",
                                              "Couldn't remove the series from the history",
                                              "Couldn't clear the history"}));
  // Refused writes leave both entries, still unpinned.
  EXPECT_EQ(shown(history), (std::vector<std::string>{"a", "b"}));
}

}  // namespace

// ---- The page in the test window ----

namespace {

using fw::accessibility::Role;
// Midnight itself, so a visit at this second belongs to today and one a second earlier to
// yesterday.
constexpr std::int64_t kToday = 20'000 * 86'400;  // 00:00:00 UTC

// Shows the page in a test window whose clock stands at 01:00 UTC. Elements are found by role and
// accessible name, which ties the tests to what assistive technology sees and not to the layout.
class HistoryPageTest : public ::testing::Test {
 protected:
  HistoryPageTest() {
    f.t.set_wall_clock(fw::WallTime(std::chrono::seconds(kToday + 3'600)));
    const vorl::router::WindowId id{0};
    f.t.update([&](fw::App& app) {
      // Connects window 0's links to the fixture's router, so that a clicked link changes the
      // location the tests read.
      vorl::router::register_link_navigator(id, f.router->navigator(), std::span(&id, 1), app);
    });
  }
  // Call this before show(): it writes straight to the database, and nothing here tells an open
  // page to fetch again. The title is the id with "T " in front, so "a" is found as "T a".
  void visit(std::string_view id, std::int64_t at, bool pinned = false) {
    ASSERT_TRUE(storage::record_history_visit(*f.db, manga("md", id, std::string("T ") + std::string(id)),
                                              records::ChapterId{"c1"}, "Ch. 1", at));
    if (pinned) {
      // Recording a visit takes no pinned flag, so the column is set afterwards.
      exec(*f.db, fmt::format("UPDATE history SET pinned = 1 WHERE manga_id = '{}'", id));
    }
  }
  fw::Entity<History> show() {
    auto page = f.t.update([&](fw::App& app) { return new_history_page(f.route(), app); });
    f.shown = fw::AnyView(page);
    draw();
    return page;
  }
  // Two rounds are made because drawing can itself start work: the first settles the queries and
  // draws, the second settles what that drawing began and draws its result.
  void draw() {
    f.settle();
    f.win.refresh();
    f.settle();
    f.win.refresh();
  }
  std::vector<std::string> names(Role role) {
    std::vector<std::string> out;
    for (const auto& node : f.win.window().accessibility_tree().nodes) {
      if (node.role == role) out.push_back(node.name);
    }
    return out;
  }
  // Returns the first match in tree order, or nothing when no node has both the role and the name.
  std::optional<fw::Point> centre_of(Role role, std::string_view name) {
    for (const auto& node : f.win.window().accessibility_tree().nodes) {
      if (node.role == role && node.name == name) {
        return fw::Point{node.bounds.origin.x + node.bounds.size.width / 2,
                         node.bounds.origin.y + node.bounds.size.height / 2};
      }
    }
    return std::nullopt;
  }
  void click(Role role, std::string_view name) {
    const auto at = centre_of(role, name);
    // A fatal assertion leaves only this helper, so the calling test goes on to its next line
    // after a failed click.
    ASSERT_TRUE(at) << name;
    f.win.click(*at);
    draw();
  }
  std::size_t overlays() {
    return vorl::components::overlay_store(f.t.app()).read(f.t.app()).entries.size();
  }

  PageFixture f;
};

// "p" is the newest visit and pinned; it stands under "Pinned" and not under "Today".
TEST_F(HistoryPageTest, PinnedFirstThenUtcDaysAndEachRowLinksItsSeries) {
  visit("a", kToday);          // 00:00:00 today
  visit("b", kToday - 1);      // one second before
  visit("p", kToday + 60, true);
  auto page = show();
  // The navbar's title is a heading too, so it comes before the groups.
  EXPECT_EQ(names(Role::Heading),
            (std::vector<std::string>{"History", "Pinned", "Today", "Yesterday"}));
  // The first heading stands the panel's padding clear of the navbar.
  const auto sections = f.win.find(fw::ElementId("history-sections"));
  const auto pinned = centre_of(Role::Heading, "Pinned");
  ASSERT_TRUE(sections && pinned);
  // Measured from the top of the sections to the centre of the heading, so half of the heading's
  // own height is included.
  EXPECT_GT(pinned->y - sections->origin.y, 24.0f);
  EXPECT_LT(pinned->y - sections->origin.y, 40.0f);
  const auto links = names(Role::Link);
  for (const auto* title : {"T a", "T b", "T p"}) {
    EXPECT_NE(std::ranges::find(links, title), links.end()) << title;
  }
  click(Role::Link, "T b");
  // Compared as formatted text, so path and query are both checked.
  EXPECT_EQ(vorl::router::fmt_location(f.router->location()),
            vorl::router::fmt_location(series_route_path("md", "b")));
  static_cast<void>(page);
}

TEST_F(HistoryPageTest, BeforeTheFirstFetchAndWhenEmptyTheEmptyStateShows) {
  auto page = show();
  EXPECT_EQ(names(Role::Heading), (std::vector<std::string>{"History", "No history yet"}));
  // Either role will do, since a button that carries a link may be exposed as one or the other.
  EXPECT_TRUE(centre_of(Role::Link, "Explore") || centre_of(Role::Button, "Explore"));
  static_cast<void>(page);
}

TEST_F(HistoryPageTest, RemovingAsksNothingClearingAsksAndCountsALinkedTitleOnce) {
  // "a" pinned, "b" a linked copy of the same title read later, "c" alone.
  visit("a", kToday + 10, true);
  visit("b", kToday + 20);
  visit("c", kToday + 30);
  visit("d", kToday + 40);
  // "a" and "b" become copies of one title, number 5, with "a" preferred. The list shows that
  // title once, under its pinned copy, which leaves "c" and "d" as the unpinned entries.
  exec(*f.db,
       "INSERT INTO series_links (source_id, manga_id, title_id, preferred) VALUES "
       "('md', 'a', 5, 1), ('md', 'b', 5, 0);");
  auto page = show();
  const auto listed = page.read(f.t.app()).history->peek_data(f.t.app());
  ASSERT_TRUE(listed);
  const std::size_t count = unpinned_count(listed.get());

  // Remove "d" through its menu: no question, the row goes.
  click(Role::Button, "Actions for T d");
  click(Role::MenuItem, "Remove from history");
  // Removing a single series opens no dialog; the database is then read directly to see that the
  // row itself is gone.
  EXPECT_EQ(overlays(), 0u);
  EXPECT_EQ(rows(*f.db, "SELECT manga_id FROM history ORDER BY 1"),
            (std::vector<std::string>{"a", "b", "c"}));

  // Taken again after the removal, because the number to compare is the one the question quotes:
  // now 1, for "c".
  const auto before = page.read(f.t.app()).history->peek_data(f.t.app());
  const std::size_t asked = unpinned_count(before.get());
  click(Role::Button, "Clear history");
  ASSERT_EQ(overlays(), 1u);
  const auto id = vorl::components::overlay_store(f.t.app()).read(f.t.app()).entries[0].id;
  // Answers the dialog through the overlay store, as its confirm button would, which lets the
  // waiting task go on to the write.
  f.t.update([&](fw::App& app) { vorl::components::answer_overlay(app, id, std::any(true)); });
  draw();
  const auto after = page.read(f.t.app()).history->peek_data(f.t.app());
  ASSERT_TRUE(after);
  // Compares the list before and after, so the count promised in the question is checked against
  // the rows that really disappear.
  EXPECT_EQ(before->size() - after->size(), asked) << "the count is what disappears";
  EXPECT_EQ(clear_history_description(asked),
            "This removes 1 entry. Pinned entries and your library stay.");
  // "b" is unpinned in its own row and survives because it shares a title with the pinned "a".
  EXPECT_EQ(rows(*f.db, "SELECT manga_id FROM history ORDER BY 1"),
            (std::vector<std::string>{"a", "b"}))
      << "the linked copy of a pinned title stays";
  // Before "d" was removed the count was 2, one more than the number asked about.
  EXPECT_EQ(count, asked + 1);
}

TEST_F(HistoryPageTest, NarrowRowsShowAnIconOnlyResumeButton) {
  visit("a", kToday);
  show();
  // Looks at the visible texts, not the names: the accessible name "Continue T a" is there in both
  // layouts.
  EXPECT_NE(std::ranges::find(f.win.window().accessibility_tree().texts, "Continue"),
            f.win.window().accessibility_tree().texts.end())
      << "800 px leaves more than 560 px for a row";
  // The page's own padding makes the content narrower than the window, so it falls below the 560
  // px limit.
  f.win.resize({560, 600});
  draw();
  EXPECT_EQ(std::ranges::find(f.win.window().accessibility_tree().texts, "Continue"),
            f.win.window().accessibility_tree().texts.end());
  // The name survives although the text is gone, so the icon alone can still be announced and
  // found.
  EXPECT_TRUE(centre_of(Role::Link, "Continue T a") || centre_of(Role::Button, "Continue T a"));
  EXPECT_TRUE(f.win.find(fw::ElementId("history-resume", 0))) << "the narrow button keeps its id";
}

// Walks the whole focus cycle once and compares positions in it, so other stops in between, such
// as the row links, do not matter.
TEST_F(HistoryPageTest, TabReachesEveryRowsResumeButtonAndMenu) {
  visit("a", kToday + 60);
  visit("b", kToday - 86'400);
  visit("c", kToday + 120, true);
  show();
  std::vector<std::string> stops;
  // The bound ends the loop even if the focus never returns to the first stop.
  for (int i = 0; i < 30; ++i) {
    f.win.keystroke("tab");
    // The focus shows in the accessibility tree only after a redraw.
    f.win.refresh();
    std::string stop;
    for (const auto& node : f.win.window().accessibility_tree().nodes) {
      if (node.focused) stop = node.name;
    }
    // Coming back to the first stop means that the cycle is complete.
    if (!stops.empty() && stop == stops.front()) break;
    if (!stop.empty()) stops.push_back(stop);
  }
  const auto at = [&](std::string_view name) {
    // A name that was not reached gives the size of `stops`, one past the last valid position.
    return std::ranges::find(stops, name) - stops.begin();
  };
  const auto end = static_cast<std::ptrdiff_t>(stops.size());
  // Each row's resume before its menu, the rows in the page's order: pinned, today, yesterday.
  std::ptrdiff_t last = -1;
  for (const char* id : {"c", "a", "b"}) {
    const std::string title = std::string("T ") + id;
    EXPECT_GT(at("Continue " + title), last) << fmt::format("{}", fmt::join(stops, " | "));
    EXPECT_GT(at("Actions for " + title), at("Continue " + title)) << title;
    // A missing menu would pass the comparison above, because its position is the size; this check
    // catches it.
    EXPECT_LT(at("Actions for " + title), end) << title;
    // Carrying the position over makes the next row start after this row's menu, which checks the
    // order between rows as well as within them.
    last = at("Actions for " + title);
  }
}

TEST_F(HistoryPageTest, ClearHistoryIsDisabledWhenEveryEntryIsPinned) {
  visit("a", kToday, true);
  auto page = show();
  // The button is found and clicked at its centre, but being disabled it opens no question.
  click(Role::Button, "Clear history");
  EXPECT_EQ(overlays(), 0u);
  static_cast<void>(page);
}

// Feeds one entry to each of the row functions and checks the results side by side. Each case is
// named, and the name appears in the message of a failure.
TEST(HistoryRows, DetailProgressAndContinueTarget) {
  struct Case {
    const char* what;
    std::uint32_t page_index, page_count;
    bool read;
    std::optional<records::ChapterCounts> chapters;
    std::optional<std::string> next;
    std::string detail;
    std::optional<float> progress;
    std::string caption;
    // The page in the expected route, counted from one; no value means a route without a page.
    std::optional<std::uint32_t> page;
    const char* resume;  // the wide resume button's label
  };
  // The first case gives (3 + 4/20) / 10 = 0.32. Marked as read, the same pages and counts give
  // 3/10 = 0.3. With index 30 of 20 the fraction is capped at 1, though the texts still say 31,
  // and the 0 of 0 counts are printed but not divided by. The one-chapter series gives (0 + 1/1) /
  // 1 = 1.
  const Case cases[] = {
      {"mid-chapter, counts known", 3, 20, false, records::ChapterCounts{3, 10}, std::nullopt,
       "Ch. 12 \u00b7 Part · page 4 of 20 \u00b7 3 of 10 chapters read", 0.32f,
       "Ch. 12 \u00b7 p. 4/20", 4, "Continue"},
      {"read, next by number", 3, 20, true, records::ChapterCounts{3, 10}, " 13 ",
       "Ch. 12 \u00b7 Part · page 4 of 20 \u00b7 3 of 10 chapters read \u00b7 Next: Ch. 13",
       0.3f, "Next: Ch. 13", std::nullopt, "Next chapter"},
      {"read, next not a number", 0, 0, true, std::nullopt, "Extra",
       "Ch. 12 \u00b7 Part \u00b7 read \u00b7 Next: Extra", std::nullopt, "Next: Extra",
       std::nullopt, "Next chapter"},
      {"nothing known", 0, 0, false, std::nullopt, std::nullopt, "Ch. 12 \u00b7 Part",
       std::nullopt, "Ch. 12 \u00b7 Part", std::nullopt, "Continue"},
      {"pages past the count", 30, 20, false, records::ChapterCounts{0, 0}, std::nullopt,
       "Ch. 12 \u00b7 Part \u00b7 page 31 of 20 \u00b7 0 of 0 chapters read", 1.0f,
       "Ch. 12 \u00b7 p. 31/20", 31, "Continue"},
      // The history's pattern has one form: no singular for a one-chapter series.
      {"a one-chapter series", 0, 1, false, records::ChapterCounts{0, 1}, std::nullopt,
       "Ch. 12 \u00b7 Part \u00b7 page 1 of 1 \u00b7 0 of 1 chapters read", 1.0f,
       "Ch. 12 \u00b7 p. 1/1", 1, "Continue"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    records::HistoryEntry entry;
    entry.manga = manga("md", "m", "M");
    entry.chapter_id = records::ChapterId{"c12"};
    // The label contains the separator, so the detail line must keep "Part" while the page caption
    // drops it.
    entry.chapter_label = "Ch. 12 \u00b7 Part";
    entry.page_index = c.page_index;
    entry.page_count = c.page_count;
    entry.chapter_read = c.read;
    entry.chapters = c.chapters;
    if (c.next) entry.next_chapter = records::NextChapter{records::ChapterId{"c13"}, *c.next};
    EXPECT_EQ(history_detail(entry), c.detail);
    const auto progress = history_progress(entry);
    // Fatal on purpose: the line after it dereferences both values.
    ASSERT_EQ(progress.has_value(), c.progress.has_value());
    if (progress) { EXPECT_NEAR(*progress, *c.progress, 1e-6); }
    const auto target = continue_target(entry);
    EXPECT_EQ(target.caption, c.caption);
    EXPECT_EQ(target.route,
              reader_route_path("md", "m", c.next && c.read ? "c13" : "c12", c.page));
    const bool next = std::string_view(c.resume) == "Next chapter";
    const auto wide = resume_look(target, false);
    EXPECT_EQ(wide.label, c.resume);
    EXPECT_STREQ(wide.icon, next ? "i-lucide-skip-forward" : "i-lucide-play");
    // Narrowing takes away the label and must leave the icon as it was.
    const auto narrow = resume_look(target, true);
    EXPECT_EQ(narrow.label, "");
    EXPECT_STREQ(narrow.icon, wide.icon);
  }
}

}  // namespace
}  // namespace velpra::ui::pages::history
