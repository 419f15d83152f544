#include "app/pages/home/home.h"

#include <gtest/gtest.h>

#include "app/pages/testing/page_fixture.h"
#include "src/storage/history.h"

namespace velpra::ui::pages::home {
namespace {

using storage::testing::key;

class HomeRouteTest : public ::testing::Test {
 protected:
  void visit(std::string_view id, std::int64_t at) {
    ASSERT_TRUE(storage::record_history_visit(*f.database, storage::testing::manga("md", id, id),
                                              records::ChapterId{"c1"}, "Ch. 1", at));
  }
  std::vector<records::HistoryEntry> history(const fw::Entity<Home>& home) {
    f.t.run_until_parked();
    auto data = f.t.update([&](fw::App& app) { return home.read(app).history->peek_data(app); });
    return data ? *data : std::vector<records::HistoryEntry>{};
  }
  template <class V>
  void run(const Write<V>& write, V payload) {
    f.t.update([&](fw::App& app) { vorl::query::mutate(write, std::move(payload), app).detach(); });
  }

  testing::PageFixture f;
  RouteContext route{f.router_at("/"), {}};
};

TEST_F(HomeRouteTest, EachVisitBuildsFreshInputsAndObservesHistoryAndLibrary) {
  const auto page = f.show(home_route_handler, route);
  EXPECT_EQ(page.type_name(), "velpra::ui::pages::home::Home");
  EXPECT_EQ(f.heading(), "Home");

  auto first = f.t.update([&](fw::App& app) { return new_home(route, app); });
  auto second = f.t.update([&](fw::App& app) { return new_home(route, app); });
  f.t.update([&](fw::App& app) {
    const Home& a = first.read(app);
    const Home& b = second.read(app);
    EXPECT_FALSE(a.search == b.search) << "a new search field each time";
    const HomeSearch& search = a.search.read(app);
    EXPECT_EQ(search.router.lock(), route.router);
    EXPECT_EQ(*search.input.read(app).placeholder, "A title, an author\xE2\x80\xA6");
    EXPECT_EQ(*search.input.read(app).text, "");
    EXPECT_EQ(*a.link_input.read(app).placeholder, "Paste a MangaDex, Cubari or gist link");
    EXPECT_EQ(a.history->bound_key(), data::HistoryKey{});
    EXPECT_EQ(a.library->bound_key(), data::LibraryKey{});
  });
}

TEST_F(HomeRouteTest, RemovingAndPinningChangeOneSeriesAndTheListFollows) {
  visit("a", 100);
  visit("b", 200);
  auto home = f.t.update([&](fw::App& app) { return new_home(route, app); });
  ASSERT_EQ(history(home).size(), 2u);

  const auto remove = f.t.update([&](fw::App& app) { return home.read(app).remove; });
  run(remove, key("md", "a"));
  auto left = history(home);
  ASSERT_EQ(left.size(), 1u) << "the observed history fetched again";
  EXPECT_EQ(left[0].manga.id.text, "b");

  const auto pin = f.t.update([&](fw::App& app) { return home.read(app).pin; });
  run(pin, data::HistoryPin{key("md", "b"), true});
  left = history(home);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(left[0].pinned);
}

}  // namespace
}  // namespace velpra::ui::pages::home
