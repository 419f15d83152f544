// The updates page in the test window: rows per series and day, their buttons and menu, the
// navbar's clear button, and opening the page while another connection holds the database's lock.
#include "app/pages/updates/updates.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>

#include "app/pages/testing/routed_page_fixture.h"
#include "app/pages/updates/updates_page.h"
#include "app/routes/route_query.h"
#include "app/updates/update_checker.h"
#include "src/storage/database.h"
#include "src/storage/library.h"
#include "src/storage/manifests.h"
#include "src/testing/storage/test_database.h"
#include "ui-library/components/layout/breakpoints.h"
#include "ui-library/components/providers.h"
#include "ui-library/components/toasts/store.h"
#include "ui-library/router/links.h"
#include "ui-library/testing/scratch.h"
#include "ui-library/use/relative_time.h"

namespace velpra::ui::pages::updates {
namespace {

using fw::accessibility::Role;
using storage::testing::exec;
using storage::testing::rows;
using Rows = std::vector<std::string>;

constexpr std::int64_t kToday = 20'000 * 86'400;  // 00:00:00 UTC

class UpdatesTest : public ::testing::Test {
 protected:
  // The clock stands at 01:00 UTC on kToday, so found times just below kToday count as yesterday.
  // The navigator of window 0 is bound to the fixture's router, which is how a clicked link shows
  // up in f.router's location. The rows of found() belong to the two library series, "T a" and "T
  // b".
  UpdatesTest() {
    f.t.set_wall_clock(fw::WallTime(std::chrono::seconds(kToday + 3'600)));
    const vorl::router::WindowId id{0};
    f.t.update([&](fw::App& app) {
      vorl::router::register_link_navigator(id, f.router->navigator(), std::span(&id, 1), app);
    });
    for (const auto* series : {"a", "b"}) {
      records::LibraryEntry entry;
      entry.manga = storage::testing::manga("md", series, std::string("T ") + series);
      // EXPECT rather than ASSERT, because ASSERT returns from its function with a value, which a
      // constructor cannot do.
      EXPECT_TRUE(storage::add_to_library(*f.db, entry));
    }
  }
  // Writes a row straight into the table, past the page and its queries, so an open page needs a
  // refetch to see it. The chapter id is "c" plus the number: 12.5 is chapter c12.5. The values go
  // in by column order, so a change to the table's columns must be followed here.
  void found(std::string_view series, std::string_view number, std::int64_t at,
             bool seen = true) {
    exec(*f.db, fmt::format("INSERT INTO chapter_updates VALUES ('md', '{}', 'c{}', '{}', {}, {});",
                            series, number, number, at, seen ? 1 : 0));
  }
  // Builds the page, gives it the fixture's router before the first draw, and draws it. Rows that
  // should be there at the opening have to be inserted before this call.
  fw::Entity<Updates> show() {
    auto page = f.t.update([&](fw::App& app) {
      return app.new_entity<Updates>([&](fw::Context<Updates>& cx) {
        Updates state = new_updates_page(cx);
        state.router = f.route().router;
        return state;
      });
    });
    f.shown = fw::AnyView(page);
    draw();
    return page;
  }
  // Pending work is settled before a refresh, and work that the refresh itself starts is picked up
  // by the next round.
  void draw() {
    for (int i = 0; i < 3; ++i) {
      f.settle();
      f.win.refresh();
    }
  }
  std::vector<std::string> names(Role role) {
    std::vector<std::string> out;
    for (const auto& node : f.win.window().accessibility_tree().nodes) {
      if (node.role == role) out.push_back(node.name);
    }
    return out;
  }
  // Matches a whole text, not a part: "Ch. 12" is not found in "Ch. 12.5".
  bool has_text(std::string_view text) {
    const auto& texts = f.win.window().accessibility_tree().texts;
    return std::ranges::find(texts, text) != texts.end();
  }
  // The first node with that role and name, or null. It points into the window's tree, so tests
  // look a node up again after a draw.
  const fw::accessibility::Node* node(Role role, std::string_view name) {
    for (const auto& n : f.win.window().accessibility_tree().nodes) {
      if (n.role == role && n.name == name) return &n;
    }
    return nullptr;
  }
  // Clicks the middle of the node's bounds, so the node must lie inside the window with nothing
  // over it. A failed ASSERT leaves this helper alone, and the calling test runs on.
  void click(Role role, std::string_view name) {
    const auto* n = node(role, name);
    ASSERT_NE(n, nullptr) << name;
    f.win.click({n->bounds.origin.x + n->bounds.size.width / 2,
                 n->bounds.origin.y + n->bounds.size.height / 2});
    draw();
  }

  ui::testing::RoutedPageFixture f;
};

TEST_F(UpdatesTest, OneRowPerSeriesAndDayReadingFromTheLowestNewChapter) {
  // Today's three arrive out of order to show that label and link go by number: the label runs
  // from 11 to 12.5 and reading starts at 11. Yesterday's, found a second before midnight, gets a
  // row of its own.
  found("a", "11", kToday + 10);
  found("a", "12.5", kToday + 10);
  found("a", "12", kToday + 10);
  found("a", "10", kToday - 1);  // yesterday
  found("b", "12", kToday);
  show();
  EXPECT_EQ(names(Role::Heading), (Rows{"Updates", "Today", "Yesterday"}));
  EXPECT_TRUE(has_text("Ch. 11\u201312.5 \u00b7 3 new"));
  EXPECT_TRUE(has_text("Ch. 12"));
  EXPECT_TRUE(has_text("Ch. 10"));
  // Marked seen on opening, and the lists came after: no "New".
  EXPECT_FALSE(has_text("New"));

  click(Role::Link, "Read T a chapter 11");
  EXPECT_EQ(vorl::router::fmt_location(f.router->location()),
            vorl::router::fmt_location(reader_route_path("md", "a", "c11", std::nullopt)));
}

TEST_F(UpdatesTest, DownloadQueuesLowestFirstAndDismissTakesTheSeriesFromEveryGroup) {
  found("a", "11", kToday + 10);
  found("a", "12.5", kToday + 10);
  found("a", "12", kToday + 10);
  found("a", "10", kToday - 1);
  found("b", "12", kToday);
  auto page = show();
  // The positions in a group have a meaning just for the list they were taken from, so the group
  // is built on the page's own list.
  const auto list = page.read(f.t.app()).updates->peek_data(f.t.app());
  ASSERT_TRUE(list);
  SeriesGroup group;
  for (std::size_t i = 0; i < list->size(); ++i) {
    if ((*list)[i].manga.id.text == "a" && (*list)[i].found_at > kToday) group.push_back(i);
  }
  std::vector<std::string> chapters;
  for (const auto& key : update_download_keys(*list, group)) chapters.push_back(key.chapter_id);
  EXPECT_EQ(chapters, (Rows{"c11", "c12", "c12.5"}));

  click(Role::Button, "Actions for T b");
  EXPECT_NE(node(Role::MenuItem, "Download"), nullptr) << "one chapter: no count";
  f.win.keystroke("escape");
  // A second on the test clock lets a timed closing finish, so that the next lookup finds the menu
  // gone.
  f.t.advance_clock(std::chrono::seconds(1));
  draw();
  EXPECT_EQ(node(Role::MenuItem, "Download"), nullptr) << "closed";
  // Series a has a row under each of the two days; the count of 3 shows that the menu opened is
  // today's.
  click(Role::Button, "Actions for T a");
  EXPECT_NE(node(Role::MenuItem, "Download 3 chapters"), nullptr);
  click(Role::MenuItem, "Dismiss");
  EXPECT_EQ(vorl::components::overlay_store(f.t.app()).read(f.t.app()).entries.size(), 0u);
  // Dismissing from today's row took yesterday's c10 as well, so the Yesterday heading goes too.
  EXPECT_EQ(rows(*f.db, "SELECT manga_id, chapter_id FROM chapter_updates ORDER BY 2"),
            (Rows{"b|c12"}));
  EXPECT_EQ(names(Role::Heading), (Rows{"Updates", "Today"}));
}

TEST_F(UpdatesTest, ANewUpdateShowsNewUntilTheNextOpeningAndClearAllAsksNothing) {
  auto page = show();
  EXPECT_TRUE(node(Role::Heading, "No new chapters"));
  const auto* clear = node(Role::Button, "Clear all");
  ASSERT_NE(clear, nullptr);
  EXPECT_TRUE(clear->properties.disabled) << "nothing to clear";

  // Inserted after the opening has done its marking, so the row stays unseen; the page learns of
  // it through the refetch.
  found("b", "13", kToday + 20, /*seen=*/false);
  page.read(f.t.app()).updates->refetch(f.t.app());
  draw();
  EXPECT_TRUE(has_text("New"));
  clear = node(Role::Button, "Clear all");
  ASSERT_NE(clear, nullptr);
  EXPECT_FALSE(clear->properties.disabled);
  click(Role::Button, "Clear all");
  EXPECT_EQ(rows(*f.db, "SELECT COUNT(*) FROM chapter_updates"), (Rows{"0"}));
  EXPECT_TRUE(node(Role::Heading, "No new chapters"));
}

// A clear the database refuses keeps the rows and says so in an error toast.
TEST_F(UpdatesTest, AFailedClearSaysSoInAnErrorToast) {
  found("b", "13", kToday + 20);
  // The trigger makes SQLite refuse the delete with a known message, which the toast's description
  // has to carry.
  exec(*f.db,
       "CREATE TRIGGER refuse BEFORE DELETE ON chapter_updates "
       "BEGIN SELECT RAISE(ABORT, 'the disk is full'); END;");
  show();
  click(Role::Button, "Clear all");
  EXPECT_EQ(rows(*f.db, "SELECT COUNT(*) FROM chapter_updates"), (Rows{"1"}));
  const auto toasts = f.t.update(
      [](fw::App& app) { return vorl::components::toast_store(app).get_untracked(app).toasts; });
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(vorl::components::toast_plain_text(*toasts[0].title), "Couldn't clear the updates");
  EXPECT_NE(vorl::components::toast_plain_text(*toasts[0].description).find("the disk is full"),
            std::string::npos);
}

TEST_F(UpdatesTest, RhythmSectionsAndTheStalledListOpensInFull) {
  // On the fixture's day, years from the real one: the rhythms count on the app's clock.
  const std::int64_t now = kToday + 3'600;
  // "soon" released 6 days ago weekly; six series quiet for 70 days and more.
  const auto follow = [&](std::string id, std::int64_t last) {
    records::LibraryEntry entry;
    entry.manga = storage::testing::manga("md", id, "S " + id);
    ASSERT_TRUE(storage::add_to_library(*f.db, entry));
    auto manifest =
        storage::testing::manifest("md", id, {{"c1", "1"}, {"c2", "2"}, {"c3", "3"}});
    // i = 0, 1 and 2 give 14, 7 and 0 days before `last`, an even weekly spacing. For "soon" the
    // chapters fall 20, 13 and 6 days ago, so the next is due about a day from now, inside the 7
    // days of "Expected soon".
    for (std::size_t i = 0; i < manifest.chapters.size(); ++i) {
      manifest.chapters[i].published_at_unix =
          last - (14 - 7 * static_cast<std::int64_t>(i)) * 86'400;
    }
    ASSERT_TRUE(storage::save_series_manifest(*f.db, manifest, now));
  };
  follow("soon", now - 6 * 86'400);
  for (int i = 0; i < 6; ++i) follow(fmt::format("q{}", i), now - (70 + i) * 86'400);
  f.win.resize({800, 2'000});  // every part in view, so the button takes the click
  show();
  EXPECT_EQ(names(Role::Heading), (Rows{"Updates", "No new chapters", "Expected soon", "Stalled"}));
  const auto links = names(Role::Link);
  const auto starting = [&](std::string_view prefix) {
    return std::ranges::count_if(links, [&](const auto& n) { return n.starts_with(prefix); });
  };
  EXPECT_EQ(starting("S soon: Usually weekly"), 1);
  // q0 released 70 days ago and q5 75 days ago. The list is latest first, so the cut at five shows
  // q0 to q4 and hides q5.
  EXPECT_EQ(starting("S q"), 5);
  EXPECT_EQ(starting("S q5"), 0) << "the longest quiet one is left out first";
  click(Role::Button, "Show 1 more stalled series");
  EXPECT_EQ(names(Role::Link).size() - links.size(), 1u);
  EXPECT_EQ(node(Role::Button, "Show 1 more stalled series"), nullptr);
}

TEST_F(UpdatesTest, BelowTheNarrowWidthClassTheCheckAndClearButtonsShowOnlyTheirIcons) {
  found("b", "12", kToday);
  // Set before the page is first drawn. The window counts as wide at 800 px and as narrow at 700
  // px, so the boundary lies between the two sizes this test uses.
  f.t.update([](fw::App& app) { app.set_global(vorl::components::ResponsiveLayout{1}); });
  show();
  EXPECT_TRUE(has_text("Clear all")) << "800 px is wide";
  EXPECT_TRUE(has_text("Check now"));
  f.win.resize({700, 600});
  draw();
  EXPECT_FALSE(has_text("Clear all"));
  EXPECT_FALSE(has_text("Check now"));
  EXPECT_NE(node(Role::Button, "Clear all"), nullptr) << "still named for assistive technology";
  EXPECT_NE(node(Role::Button, "Check for new chapters"), nullptr);
}

// The fixture's services have no network stack, so the check button is never enabled; a running
// check shows its progress in every width, the time of the last check only when wide.
TEST_F(UpdatesTest, TheCheckButtonShowsARunningCheckAndTheLastCheckOnlyWhenWide) {
  found("b", "12", kToday);
  f.t.update([](fw::App& app) { app.set_global(vorl::components::ResponsiveLayout{1}); });
  show();
  // Counts the texts that begin with "Checked". "Checking 3/7" does not, so a running check is not
  // taken for the time of the last one.
  const auto checked = [&] {
    const auto& texts = f.win.window().accessibility_tree().texts;
    return std::ranges::count_if(texts,
                                 [](const std::string& t) { return t.starts_with("Checked"); });
  };
  const auto* check = node(Role::Button, "Check for new chapters");
  ASSERT_NE(check, nullptr);
  EXPECT_TRUE(check->properties.disabled) << "without a network stack";
  EXPECT_EQ(checked(), 0) << "never checked";

  // The state is set by hand, as no check can run here. The last check is put at midnight and the
  // clock stands at 01:00, so its age is 3,600 seconds.
  f.t.update([](fw::App& app) {
    ui::updates::update_checker_state(app).set(
        ui::updates::CheckStatus{.state = 1, .done = 3, .total = 7, .last_checked = kToday}, app);
  });
  draw();
  EXPECT_TRUE(has_text("Checking 3/7"));
  EXPECT_FALSE(has_text("Check now"));
  EXPECT_TRUE(has_text("Checked " + vorl::use::format_relative_time(3'600).str()));
  check = node(Role::Button, "Check for new chapters");
  ASSERT_NE(check, nullptr);
  EXPECT_TRUE(check->properties.disabled);

  f.win.resize({700, 600});
  draw();
  EXPECT_TRUE(has_text("Checking 3/7")) << "the progress in any width";
  EXPECT_EQ(checked(), 0);
}

// Another connection (a second process, a backup) holds the database's write lock while the page
// opens: the marking waits for it on the UI thread as long as the connection's busy wait (5 s in
// the program, shortened here), then fails; the page logs it once and opens on the updates as
// stored, and they are fetched once the lock is free.
TEST(UpdatesOpening, AnotherConnectionHoldingTheLockPastTheWaitLeavesTheUpdatesUnseen) {
  // Declared first and so destroyed last, after both connections to the database file inside it.
  storage::testing::TempFolder folder;
  const auto path = folder.path() / "library.sqlite3";
  auto opened = storage::open_database_at(path);
  ASSERT_TRUE(opened);
  auto db = std::make_shared<storage::LibraryDatabase>(std::move(*opened));
  records::LibraryEntry entry;
  entry.manga = storage::testing::manga("md", "a", "T a");
  ASSERT_TRUE(storage::add_to_library(*db, entry));
  exec(*db, "INSERT INTO chapter_updates VALUES ('md', 'a', 'c2', '2', 5, 0);");
  exec(*db, "PRAGMA busy_timeout = 50;");

  ui::testing::PageFixture f;
  ui::testing::install_services_without_network(f.t, db, f.folder.path());
  auto other = storage::open_database_at(path);
  ASSERT_TRUE(other);
  // Takes SQLite's write lock at once, without writing anything, and holds it until the COMMIT
  // below.
  exec(*other, "BEGIN EXCLUSIVE;");

  // Has to listen before the page is made, because the marking runs, and fails, inside
  // new_updates_page.
  vorl::testing::LogCapture log;
  auto page = f.t.update([&](fw::App& app) {
    return app.new_entity<Updates>([](fw::Context<Updates>& cx) { return new_updates_page(cx); });
  });
  std::size_t warned = 0;
  for (const auto& record : log.records()) {
    warned += record.message.starts_with("could not mark updates seen error=");
  }
  EXPECT_EQ(warned, 1u);
  EXPECT_TRUE(page.read(f.t.app()).updates->entry(f.t.app())) << "the page still binds";

  exec(*other, "COMMIT;");
  f.shown = fw::AnyView(page);
  f.t.run_until_parked();
  f.win.refresh();
  // The failed marking is not made up for once the lock is free: the row is still unseen in the
  // database and in the fetched list.
  EXPECT_EQ(rows(*db, "SELECT seen FROM chapter_updates"), (Rows{"0"}));
  const auto list = page.read(f.t.app()).updates->peek_data(f.t.app());
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_FALSE(list->front().seen);
}

}  // namespace
}  // namespace velpra::ui::pages::updates
