#include "app/pages/stats/stats.h"

#include <gtest/gtest.h>

#include "app/pages/testing/page_fixture.h"
#include "ui-library/query/client.h"
#include "ui-library/query/entry.h"

namespace velpra::ui::pages::stats {
namespace {

TEST(StatsRoute, ThePageObservesTheOneStatisticsEntryAndDrawsUnderItsTitle) {
  testing::PageFixture f;
  const RouteContext route{f.router_at("/stats"), {}};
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
  f.t.advance_clock(std::chrono::seconds(59));
  auto stale = [&] { return f.t.update([&](fw::App& app) { return entry()->is_stale(app); }); };
  EXPECT_FALSE(stale()) << "fresh for 60 s";
  f.t.advance_clock(std::chrono::seconds(2));
  EXPECT_TRUE(stale());

  auto other_window = std::optional<fw::AnyView>(f.build(stats_route_handler, route));
  EXPECT_EQ(entry()->enabled_observers(), 2u) << "every statistics page shares one entry";
  other_window.reset();
  EXPECT_EQ(entry()->enabled_observers(), 1u);
}

}  // namespace
}  // namespace velpra::ui::pages::stats
