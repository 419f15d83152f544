#include "app/pages/explore/explore.h"

#include <gtest/gtest.h>

#include <chrono>

#include "app/pages/testing/routed_page_fixture.h"
#include "app/settings/persisted.h"
#include "ui-library/query/entry.h"

namespace velpra::ui::pages::explore {
namespace {

using namespace std::chrono_literals;
using PageFixture = ui::testing::RoutedPageFixture;

class ExploreTest : public ::testing::Test {
 protected:
  fw::Entity<Explore> open() {
    return f.t.update([&](fw::App& app) { return new_explore_page(f.route(), app); });
  }
  const Explore& page(const fw::Entity<Explore>& explore) { return explore.read(f.t.app()); }
  // What each row searches now, as its results are bound.
  std::vector<std::optional<data::SearchKey>> bound(const fw::Entity<Explore>& explore) {
    std::vector<std::optional<data::SearchKey>> keys;
    for (const auto& row : page(explore).rows) keys.push_back(row.results->bound_key());
    return keys;
  }
  void set_prefs(velpra::settings::ProviderPrefs prefs) {
    f.t.update([&](fw::App& app) {
      ui::settings::persisted_search_provider_prefs(app).set(std::move(prefs), app);
    });
  }
  void set_adult(bool adult) {
    f.t.update([&](fw::App& app) { ui::settings::persisted_adult_content(app).set(adult, app); });
  }

  PageFixture f;
};

TEST(ExploreRowKey, CollapsesTheTermAndKeepsNoKeyForAProviderSwitchedOff) {
  const velpra::settings::ProviderPrefs prefs{{}, {"guya"}};
  struct Case {
    std::string_view provider, q;
    bool adult;
    std::optional<data::SearchKey> key;
  };
  const Case cases[] = {
      {"mangadex", "  a   b  ", false, data::SearchKey{"mangadex", "a b", false}},
      {"mangadex", "", true, data::SearchKey{"mangadex", "", true}},
      {"mangadex", "\ta\nB", false, data::SearchKey{"mangadex", "a B", false}},
      {"guya", "a", false, std::nullopt},
      {"Guya", "a", false, data::SearchKey{"Guya", "a", false}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(explore_row_key(c.provider, prefs, c.q, c.adult), c.key) << c.provider << c.q;
  }
}

TEST_F(ExploreTest, RowsStayInCatalogOrderAndAProviderSwitchedOffSearchesNothing) {
  set_prefs({{"mangakatana", "guya", "mangadex"}, {"danke"}});
  auto explore = open();
  const auto& rows = page(explore).rows;
  ASSERT_EQ(rows.size(), 6u);
  const char* catalog[] = {"mangadex",      "guya",        "danke",
                           "assortedscans", "weebcentral", "mangakatana"};
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].provider.key, catalog[i]);
  const auto keys = bound(explore);
  EXPECT_EQ(keys[2], std::nullopt);
  EXPECT_EQ(rows[2].results->entry(f.t.app()), nullptr);
  for (std::size_t i : {0, 1, 3, 4, 5}) {
    EXPECT_EQ(keys[i], (data::SearchKey{catalog[i], "", false})) << catalog[i];
  }
  // Switching it on again gives it the search at once; switching another off takes its away.
  set_prefs({{}, {"mangadex"}});
  const auto after = bound(explore);
  EXPECT_EQ(after[2], (data::SearchKey{"danke", "", false}));
  EXPECT_EQ(after[0], std::nullopt);
}

TEST_F(ExploreTest, TheRoutesTermStartsTheSearchBoxAndEveryRowsSearch) {
  f.navigate("/explore?q=x&q=++a+++b++");
  auto explore = open();
  const auto& state = page(explore);
  const auto& input = state.search_input.read(f.t.app());
  EXPECT_EQ(*input.text, "  a   b  ");
  EXPECT_EQ(*input.placeholder, "Search every source…");
  EXPECT_EQ(input.caret(), input.text->size());
  for (const auto& key : bound(explore)) {
    ASSERT_TRUE(key);
    EXPECT_EQ(key->query, "a b");
  }
  EXPECT_EQ(state.marker, 255);
  EXPECT_FALSE(state.flag);
  EXPECT_TRUE(state.collapsed.empty());
}

TEST_F(ExploreTest, TheAdultSwitchRekeysEveryEnabledRow) {
  set_prefs({{}, {"weebcentral"}});
  f.navigate("/explore?q=a");
  auto explore = open();
  set_adult(true);
  const auto keys = bound(explore);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i == 4) {
      EXPECT_EQ(keys[i], std::nullopt);
      continue;
    }
    ASSERT_TRUE(keys[i]);
    EXPECT_TRUE(keys[i]->adult) << keys[i]->provider;
    EXPECT_EQ(keys[i]->query, "a");
  }
}

TEST_F(ExploreTest, TheSameTermAgainStartsNoSearch) {
  f.navigate("/explore?q=one+piece");
  auto explore = open();
  f.settle();
  f.t.advance_clock(60s);
  f.settle();
  const auto& results = *page(explore).rows[0].results;
  auto entry = results.entry(f.t.app());
  ASSERT_NE(entry, nullptr);
  ASSERT_EQ(entry->fetch_state().status, vorl::query::FetchStatus::Idle);
  const auto errors = entry->state().get_untracked(f.t.app()).error_count;
  ASSERT_GT(errors, 0u) << "the search ran (and failed: no network here)";

  f.navigate("/explore?q=++one+++piece");
  EXPECT_EQ(results.entry(f.t.app()), entry);
  EXPECT_EQ(entry->fetch_state().status, vorl::query::FetchStatus::Idle);
  f.t.advance_clock(60s);
  f.settle();
  EXPECT_EQ(entry->state().get_untracked(f.t.app()).error_count, errors);

  f.navigate("/explore?q=naruto");
  ASSERT_NE(results.entry(f.t.app()), entry);
  EXPECT_EQ(results.bound_key()->query, "naruto");
}

TEST_F(ExploreTest, PagesOfOneWindowShareTheTermsSignal) {
  auto first = open();
  auto second = open();
  EXPECT_EQ(page(first).search, page(second).search);
  f.navigate("/explore?q=z");
  EXPECT_EQ(page(second).search.get_untracked(f.t.app()).q, "z");
}

}  // namespace
}  // namespace velpra::ui::pages::explore
