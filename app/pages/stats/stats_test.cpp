/*
 * Tests the statistics page through its query cache entry and the accessibility tree of the drawn
 * window, over reading rows written straight into the test database. The route test follows the
 * shared entry from its first fetch until it goes stale and counts its observers. The other tests
 * share a fixture that sets the app's clock, dates rows back from it with read_on, then builds and
 * draws the page with show. Rows are written before show because the page fetches them once it is
 * built. The expected texts are sums over those rows, so changing a row changes several
 * expectations.
 */
#include "app/pages/stats/stats.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "app/pages/stats/stats_model.h"
#include "app/pages/testing/page_fixture.h"
#include "app/pages/testing/routed_page_fixture.h"
#include "src/records/time.h"
#include "src/storage/manifests.h"
#include "ui-library/query/client.h"
#include "ui-library/query/entry.h"

namespace velpra::ui::pages::stats {
namespace {

TEST(StatsRoute, ThePageObservesTheOneStatisticsEntryAndDrawsUnderItsTitle) {
  testing::PageFixture f;
  const RouteContext route{f.router_at("/stats"), {}};
  // Looks the entry up again at each call, so the first check after the page is shown proves that
  // the page itself put it into the cache.
  auto entry = [&] {
    return f.t.update([](fw::App& app) {
      return vorl::query::find_entry<data::StatsKey, records::Stats, std::string>(
          *vorl::query::query_client(app), data::StatsKey{});
    });
  };
  const auto page = f.show(stats_route_handler, route);
  EXPECT_EQ(page.type_name(), "velpra::ui::pages::stats::Stats");
  EXPECT_EQ(f.heading(), "Stats");
  ASSERT_TRUE(entry());
  f.t.run_until_parked();
  EXPECT_TRUE(entry()->data_untracked(f.t.app())) << "a first page fetches at once";
  // The two steps stand on either side of the limit: 59 s is still fresh, 59 + 2 = 61 s is stale.
  f.t.advance_clock(std::chrono::seconds(59));
  auto stale = [&] { return f.t.update([&](fw::App& app) { return entry()->is_stale(app); }); };
  EXPECT_FALSE(stale()) << "fresh for 60 s";
  f.t.advance_clock(std::chrono::seconds(2));
  EXPECT_TRUE(stale());

  // Built but not drawn: building the view is enough to count as an observer, and dropping the
  // test's handle to it takes the count back to 1.
  auto other_window = std::optional<fw::AnyView>(f.build(stats_route_handler, route));
  EXPECT_EQ(entry()->enabled_observers(), 2u) << "every statistics page shares one entry";
  other_window.reset();
  EXPECT_EQ(entry()->enabled_observers(), 1u);
}

class StatsPageTest : public ::testing::Test {
 protected:
  // A day years from the real one, so only the app's clock can make it today.
  StatsPageTest() {
    // Day 20000 since 1970 at 01:00 UTC, a Friday. Each later step of 24 hours moves the day
    // number by exactly one.
    f.t.set_wall_clock(fw::WallTime(std::chrono::seconds(20'000 * 86'400 + 3'600)));
  }
  // Reading time `days_ago` before the day the statistics fetch counts as today.
  void read_on(std::string_view manga, std::int64_t days_ago, std::int64_t seconds,
               std::int64_t chapters, std::string_view device = "") {
    // Integer division drops the hour past midnight: 1728003600 / 86400 = 20000, so a row 3 days
    // ago is stored under day 19997.
    const std::int64_t today = records::unix_seconds(f.t.app().wall_now()) / 86400;
    // The fixed 3 is the row's page count, so three rows add up to 9 pages. An empty device name
    // stands for this device.
    storage::testing::exec(
        *f.db, fmt::format("INSERT INTO reading_time VALUES ('md', '{}', {}, {}, 3, {}, '{}')",
                           manga, today - days_ago, seconds, chapters, device));
  }
  // The window is 48 px wider than the content, so 1200 gives a window of 1248 px. Settling comes
  // before the draws so that the fetch has finished and the last frame holds its result.
  void show(float content_width) {
    f.win.resize({content_width + 48, 900});
    f.shown = f.build(stats_route_handler, f.route());
    f.settle();
    f.win.refresh();
    f.win.refresh();
  }
  // The pointer leads into the tree member, which the next call of node_named or has_text
  // replaces. Use the node before calling either again.
  const fw::accessibility::Node* node_named(std::string_view name) {
    tree = f.win.window().accessibility_tree();
    for (const auto& node : tree.nodes) {
      if (node.name == name) return &node;
    }
    return nullptr;
  }
  // Matches one whole text, not a part of it.
  bool has_text(std::string_view text) {
    tree = f.win.window().accessibility_tree();
    return std::find(tree.texts.begin(), tree.texts.end(), text) != tree.texts.end();
  }

  ui::testing::RoutedPageFixture f;
  fw::accessibility::Tree tree;
};

// The stored row has 3 pages but 0 seconds and 0 chapters. The frame of the page still has to be
// drawn around the empty state, without tiles or calendar.
TEST_F(StatsPageTest, NothingReadShowsTheEmptyStateLinkingToExplore) {
  // Pages and a read mark alone count for nothing.
  read_on("a", 0, 0, 0);
  show(900);
  EXPECT_TRUE(f.win.find(fw::ElementId("stats-navbar")));
  EXPECT_TRUE(f.win.find(fw::ElementId("stats-header")));
  EXPECT_TRUE(f.win.find(fw::ElementId("stats-sections")));
  EXPECT_TRUE(has_text("Nothing read yet"));
  EXPECT_TRUE(f.win.find(fw::ElementId("stats-explore")));
  EXPECT_FALSE(f.win.find(fw::ElementId("stats-calendar")));
  EXPECT_FALSE(f.win.find(fw::ElementId("stats-tile", 0)));
}

TEST_F(StatsPageTest, TilesCalendarChartAndListsFromTheStoredReading) {
  auto stored = storage::testing::manifest("md", "a", {{"c1", "1"}});
  stored.manga.title = "Alpha";
  ASSERT_TRUE(storage::save_series_manifest(*f.db, stored, 100));
  // Time is 1800 + 1860 + 600 = 4260 s, or 1 h 11 min, and chapters are 2 + 1 + 0 = 3. Today and
  // yesterday make a streak of 2 days; the row three days back cannot join it because the day
  // between has no reading.
  read_on("a", 0, 1800, 2);
  read_on("a", 1, 1860, 1, "phone");
  read_on("b", 3, 600, 0);  // here too; no stored series: left out of the top list

  show(1200);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(f.win.find(fw::ElementId("stats-tile", i))) << i;
  for (const char* text :
       {"Time reading", "1 h 11 min", "9 pages", "Chapters read", "3", "In 2 series", "Streak",
        "2 days", "In a row, up to today", "Longest streak", "Your best run"}) {
    EXPECT_TRUE(has_text(text)) << text;
  }

  // Wide: the calendar is fitted to half the width and reaches back over the whole window.
  const auto* calendar = node_named("Minutes read each day of the last six months");
  ASSERT_TRUE(calendar);
  EXPECT_EQ(calendar->role, fw::accessibility::Role::Figure);
  // Compares only the start, since the number of columns at this width is not fixed by the test.
  EXPECT_EQ(calendar->properties.description.rfind("Heatmap, 7 rows, ", 0), 0u)
      << calendar->properties.description;
  EXPECT_TRUE(has_text("The last six months"));
  const auto first_tile = f.win.find(fw::ElementId("stats-tile", 0));
  const auto top_list = f.win.find(fw::ElementId("stats-top"));
  ASSERT_TRUE(first_tile && top_list);
  // Half the 1,200 px for the calendar, the 16 px gap, then the lists' card: border and padding.
  EXPECT_FLOAT_EQ(top_list->origin.x - first_tile->origin.x, 600 + 16 + 1 + 16);
  EXPECT_TRUE(f.win.find(fw::ElementId("stats-weekly")));
  const auto* chart = node_named("Bar chart");
  ASSERT_TRUE(chart);
  EXPECT_EQ(chart->role, fw::accessibility::Role::Figure);
  EXPECT_TRUE(has_text("Chapters a week"));
  EXPECT_TRUE(has_text("Read on"));
  // The phone has 1860 s, which is 31 min; this device has 1800 + 600 = 2400 s, which is 40 min.
  EXPECT_TRUE(node_named("Another device: 31 min"));
  bool this_device = false;
  // Goes through the tree that node_named has just read. The device's own name comes first and is
  // not set by this test, so only the rest is compared.
  for (const auto& node : tree.nodes) {
    if (node.name.find(" (this device): 40 min") != std::string::npos) this_device = true;
  }
  EXPECT_TRUE(this_device);
  // A series' time is summed over the devices: 1800 + 1860 = 3660 s.
  const auto* alpha = node_named("Alpha: 1 h 1 min");
  ASSERT_TRUE(alpha);
  EXPECT_EQ(alpha->role, fw::accessibility::Role::Link);
  EXPECT_FALSE(node_named("b: 10 min"));

  // Narrow: the lists move under the chart and the calendar shows the weeks that fit.
  f.win.resize({300 + 32, 900});  // 300 px inside the panel's 16 px padding
  f.win.refresh();
  f.win.refresh();
  // Redraws until the calendar has taken up the new width, rather than relying on a fixed number
  // of frames.
  ASSERT_TRUE(f.t.run_until([&] {
    f.win.refresh();
    return node_named("Minutes read each day of the last 15 weeks") != nullptr;
  }));
  EXPECT_EQ(node_named("Minutes read each day of the last 15 weeks")->properties.description,
            "Heatmap, 7 rows, 15 columns");
  EXPECT_TRUE(has_text("The last 15 weeks"));

  // Its cells read out from the keyboard: End goes to this week's Monday.
  const auto calendar_focused = [&] {
    const auto* node = node_named("Minutes read each day of the last 15 weeks");
    return node && node->focused;
  };
  // At most 12 tabs, so a calendar that cannot take the focus fails the check below instead of
  // looping for ever.
  for (int i = 0; i < 12 && !calendar_focused(); ++i) {
    f.win.keystroke("tab");
    f.win.refresh();
  }
  ASSERT_TRUE(calendar_focused());
  f.win.keystroke("end");
  f.win.refresh();
  // The weekday counts from Monday as 0, so it is also the number of days since Monday. On this
  // Friday it is 4, a day without a row, hence 0 min; the other cases match the rows stored 0, 1
  // and 3 days ago.
  const int monday_ago = stats_weekday(records::unix_seconds(f.t.app().wall_now()) / 86400);
  const char* monday = monday_ago == 0   ? "30 min"
                       : monday_ago == 1 ? "31 min"
                       : monday_ago == 3 ? "10 min"
                                         : "0 min";
  const auto read = node_named("Minutes read each day of the last 15 weeks")->properties.value_text;
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->ends_with(std::string("Mon, ") + monday)) << *read;
}

TEST_F(StatsPageTest, TheStreakEndsOnTheAppsDayNotTheSystemOne) {
  read_on("a", 0, 600, 1);
  read_on("a", 1, 600, 1);
  // Drops the old page and draws a frame without it, so that show starts from a new page. The rows
  // keep days 20000 and 19999 while the clock moves on, and a day is far past the entry's 60 s of
  // freshness.
  const auto show_again = [&] {
    f.shown.reset();
    f.win.refresh();
    show(700);
  };
  show(700);
  EXPECT_TRUE(has_text("2 days"));
  EXPECT_TRUE(has_text("In a row, up to today"));

  // A day later the run still reaches yesterday; a day after that it is over.
  f.t.advance_clock(std::chrono::hours(24));
  show_again();
  EXPECT_TRUE(has_text("In a row, up to today"));
  f.t.advance_clock(std::chrono::hours(24));
  show_again();
  EXPECT_TRUE(has_text("Read today to start one"));
  EXPECT_TRUE(has_text("2 days")) << "the longest run stays";
}

// One row from two days ago gives no current streak and only one device. Its series has no stored
// manifest, so the top list keeps its title but has no rows.
TEST_F(StatsPageTest, OneDeviceHasNoReadOnCard) {
  read_on("a", 2, 120, 0);
  show(700);
  EXPECT_TRUE(has_text("Read today to start one"));
  EXPECT_TRUE(has_text("Read the longest")) << "the top list shows even with no rows";
  EXPECT_FALSE(has_text("Read on"));
  EXPECT_FALSE(f.win.find(fw::ElementId("stats-devices")));
}

}  // namespace
}  // namespace velpra::ui::pages::stats
