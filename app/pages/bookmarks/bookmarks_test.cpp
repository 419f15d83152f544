/*
 * Tests the bookmarks page at two levels. The BookmarksParts tests call the pure helpers for row
 * counts and labels directly. The others build the page through its route handler over a test
 * database and read what was drawn, or look into the query client to see which entries are
 * observed. Stored bookmarks, the wall clock and the window size have to be set before the page is
 * shown, because the cards' text and rows follow from them.
 */
#include "app/pages/bookmarks/bookmarks.h"

#include <gtest/gtest.h>

#include <chrono>

#include "app/pages/stats/stats.h"
#include "app/pages/testing/routed_page_fixture.h"
#include "src/storage/bookmarks.h"
#include "src/storage/manifests.h"
#include "ui-library/components/layout/breakpoints.h"
#include "ui-library/query/client.h"
#include "ui-library/query/entry.h"

namespace velpra::ui::pages::bookmarks {
namespace {

// An item of a fixed series and chapter; page is the stored index, counted from 0, and at is in
// Unix seconds.
records::BookmarkItem bookmark_item(std::string chapter, std::uint32_t page, std::int64_t at) {
  records::BookmarkItem item;
  item.manga = storage::testing::manga("md", "s", "Series");
  item.chapter_id = records::ChapterId{"c3"};
  item.chapter = std::move(chapter);
  item.page = page;
  item.created_at = at;
  return item;
}

TEST(BookmarksParts, OneRowPerFullSetOfColumns) {
  struct Case {
    float width;
    std::size_t bookmarks;
    std::size_t rows;
  };
  // 648 px holds four columns of 150 px with 16 px gaps; 647 px three; 100 px not even one.
  const Case cases[] = {{648, 8, 2}, {648, 9, 3}, {647, 8, 3}, {647, 9, 3}, {100, 5, 5},
                        {648, 0, 1}};
  for (const Case& c : cases) {
    // The items are identical copies, as only their number matters: 9 of them in four columns need
    // (9 + 3) / 4 = 3 rows.
    const std::vector<records::BookmarkItem> list(c.bookmarks, bookmark_item("Ch. 3", 0, 0));
    EXPECT_EQ(bookmark_part_count(&list, c.width, false), c.rows) << c.width << " " << c.bookmarks;
  }
}

TEST(BookmarksParts, RowsCountsAndLines) {
  const std::vector<records::BookmarkItem> seven(7, bookmark_item("Ch. 3", 0, 0));
  // 700 px: floor(716 / 166) = 4 columns, so rows of 4 and 3.
  EXPECT_EQ(bookmark_part_count(&seven, 700.0f, false), 2u);
  // Without a width or without a list there is still one part, which holds the placeholder or the
  // empty state.
  EXPECT_EQ(bookmark_part_count(&seven, std::nullopt, false), 1u);
  EXPECT_EQ(bookmark_part_count(nullptr, 700.0f, false), 1u);
  EXPECT_EQ(bookmark_count_label(7), "7 pages");
  EXPECT_EQ(bookmark_count_label(1), "1 page");
  EXPECT_EQ(bookmark_count_label(0), "0 pages");
  const std::int64_t now = 1'700'000'000;
  // Index 11 is shown as page 12, and the difference of 172,800 seconds as 2 days.
  EXPECT_EQ(bookmark_line(bookmark_item("Ch. 3", 11, now - 2 * 86'400), now),
            "Ch. 3 \xC2\xB7 p. 12 \xC2\xB7 2 days ago");
}

class BookmarksPageTest : public ::testing::Test {
 protected:
  // The assertion returns from this helper only; a failure is recorded but the calling test goes
  // on.
  void add(std::uint32_t page, std::int64_t at) {
    ASSERT_TRUE(storage::set_page_bookmark(*f.db, storage::testing::key("md", "s"),
                                           records::ChapterId{"c3"}, page, at, true));
  }
  // Until the width is known the page has one blank part, so a single refresh may not show the
  // rows yet.
  void show() {
    f.shown = f.build(bookmarks_route_handler, f.route());
    f.settle();
    f.win.refresh();
    f.win.refresh();
  }
  ui::testing::RoutedPageFixture f;
};

TEST_F(BookmarksPageTest, CardsOpenTheReaderAtTheirPage) {
  // The ages on the cards come from the app's wall clock, so it is pinned to make "2 days ago"
  // exact.
  f.t.set_wall_clock(std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000)));
  // The manifest supplies the series title and the chapter that the cards are expected to name.
  auto stored = storage::testing::manifest("md", "s", {{"c3", "3"}});
  stored.manga.title = "Series";
  ASSERT_TRUE(storage::save_series_manifest(*f.db, stored, 100));
  // Each further page is one second older, so page index 11 is the newest bookmark and comes
  // first. The extra 0 to 6 seconds do not change the age shown.
  for (std::uint32_t page = 0; page < 7; ++page) add(page + 11, 1'700'000'000 - 2 * 86'400 - page);
  f.win.resize({700 + 48, 600});  // the sections' content is 700 px wide inside their padding
  show();
  // Card 6 is the last of the seven and lies in the second row, so finding it means that both rows
  // were drawn.
  ASSERT_TRUE(f.t.run_until([&] {
    f.win.refresh();
    return f.win.find(fw::ElementId("bookmark-card", 6)).has_value();
  }));
  EXPECT_TRUE(f.win.find(fw::ElementId("bookmarks-navbar")).has_value());
  for (int i = 0; i < 7; ++i) EXPECT_TRUE(f.win.find(fw::ElementId("bookmark-card", i))) << i;
  const auto texts = f.win.window().accessibility_tree().texts;
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Ch. 3 \xC2\xB7 p. 12 \xC2\xB7 2 days ago"),
            texts.end());
  // The first card links to the reader at page 12 (index 11) of its chapter.
  const auto tree = f.win.window().accessibility_tree();
  std::optional<std::string> target;
  for (const auto& node : tree.nodes) {
    // The link is found by its label, the series title and the place without the age.
    if (node.name == "Series, Ch. 3 \xC2\xB7 p. 12") target = node.properties.value;
  }
  ASSERT_TRUE(target);
  // The route counts pages from 1, so the stored index 11 must appear as page=12.
  EXPECT_NE(target->find("/read?source=md&manga=s&chapter=c3&page=12"), std::string::npos)
      << *target;
}

TEST_F(BookmarksPageTest, TheEmptyStateNamesTheReadersKeyUnlessTheLayoutIsResponsive) {
  // Looks for the sentence in the drawn texts, then in the names and descriptions of the
  // accessibility nodes, so the test does not depend on where the empty state exposes it. If it is
  // nowhere, the result is an empty string and the comparison below fails.
  const auto description = [&] {
    const auto tree = f.win.window().accessibility_tree();
    for (const auto& text : tree.texts) {
      if (text.find("Bookmark a page") != std::string::npos) return text;
    }
    for (const auto& node : tree.nodes) {
      if (node.name.find("Bookmark a page") != std::string::npos) return node.name;
      if (node.properties.description.find("Bookmark a page") != std::string::npos) {
        return node.properties.description;
      }
    }
    return std::string();
  };
  // No bookmark was added, so the page settles on its empty state.
  show();
  EXPECT_EQ(description(), bookmarks_empty_description(false));
  EXPECT_NE(bookmarks_empty_description(false).find("in the reader (B)"), std::string::npos);
  EXPECT_NE(bookmarks_empty_description(true).find("the reader's bookmark button"),
            std::string::npos);
}

TEST(BookmarksRoute, ThePageObservesTheBookmarksEntryBesideTheStatisticsOne) {
  testing::PageFixture f;
  const RouteContext route{f.router_at("/bookmarks"), {}};
  // Kept in a variable so that the statistics page, and with it its observer, is still alive when
  // the observers are counted.
  const auto stats = f.build(stats::stats_route_handler, route);
  const auto page = f.show(bookmarks_route_handler, route);
  EXPECT_EQ(page.type_name(), "velpra::ui::pages::bookmarks::Bookmarks");
  f.t.run_until_parked();
  f.t.update([](fw::App& app) {
    auto& client = *vorl::query::query_client(app);
    auto bookmarks = vorl::query::find_entry<data::BookmarksKey, std::vector<records::BookmarkItem>,
                                             std::string>(client, data::BookmarksKey{});
    auto statistics =
        vorl::query::find_entry<data::StatsKey, records::Stats, std::string>(client, {});
    ASSERT_TRUE(bookmarks && statistics);
    // One observer on each entry shows that the two pages use separate keys and that neither
    // observes the other's data.
    EXPECT_EQ(bookmarks->enabled_observers(), 1u);
    EXPECT_EQ(statistics->enabled_observers(), 1u);
    // Data that is present but empty tells a finished query from one still loading, which would
    // have none.
    ASSERT_TRUE(bookmarks->data_untracked(app));
    EXPECT_TRUE(bookmarks->data_untracked(app)->empty());
  });
}

}  // namespace
}  // namespace velpra::ui::pages::bookmarks
