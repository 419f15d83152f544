#include "ui-library/query/entry.h"

#include <gtest/gtest.h>

#include "framework/app/test_app.h"
#include "ui-library/query/observer.h"
#include "ui-library/query/testing/fake_source.h"

namespace vorl::query {
namespace {

using testing::FakeSource;
using testing::InspectLog;
using testing::NetKey;
using namespace std::chrono_literals;
using NetObserver = QueryObserver<NetKey, int>;

TEST(QueryFetch, AFailingNetworkQueryRetriesWithBackOffThenGivesUp) {
  fw::TestApp t;
  auto& app = t.app();
  FakeSource source;
  InspectLog log;
  auto client = t.update([](fw::App& a) { return query_client(a); });
  log.install(*client);
  auto observer = t.update([&](fw::App& a) {
    return NetObserver::observe({NetKey{"a"}, testing::options_from<NetKey>(source)}, a);
  });
  t.run_until_parked();
  source.succeed(1);
  t.run_until_parked();
  auto entry = observer->entry(app);
  ASSERT_EQ(*entry->data_untracked(app), 1);

  t.update([&](fw::App& a) { observer->refetch(a); });
  t.run_until_parked();
  const fw::Duration waits[] = {1s, 2s, 4s};
  for (std::uint32_t attempt = 0; attempt < 3; ++attempt) {
    ASSERT_EQ(source.waiting(), 1U);
    EXPECT_EQ(source.front().attempt, attempt);
    source.fail("down");
    t.run_until_parked();
    EXPECT_EQ(entry->fetch_state(), (FetchState{attempt + 1, FetchStatus::Fetching, 0}));
    t.advance_clock(waits[attempt] - 1ms);
    EXPECT_EQ(source.waiting(), 0U) << "attempt " << attempt + 1 << " came early";
    t.advance_clock(1ms);
  }
  ASSERT_EQ(source.waiting(), 1U);
  source.fail("still down");
  t.run_until_parked();

  const auto state = entry->state().get_untracked(app);
  EXPECT_EQ(state.status, QueryStatus::Error);
  EXPECT_EQ(*state.data, 1);
  EXPECT_EQ(*state.error, "still down");
  EXPECT_EQ(state.error_count, 1U);
  EXPECT_EQ(entry->fetch_state(), (FetchState{4, FetchStatus::Idle, 0}));
  ASSERT_EQ(log.count(inspect::kFailed), 1);
  EXPECT_EQ(log.events.back().code, inspect::kFailed);
  EXPECT_EQ(log.events.back().count, 4U);
  EXPECT_EQ(log.count(inspect::kRetryScheduled), 3);
}

}  // namespace
}  // namespace vorl::query
