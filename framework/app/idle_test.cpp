/*
 * Checks the order in which idle work runs and which work is discarded, by having callbacks append
 * to a log and comparing it once the loop has parked. The test clock stands still meanwhile, so
 * slices here end by count or an empty queue, not by time.
 */
#include "framework/app/idle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/app/test_app.h"

namespace fw {
namespace {

using Log = std::vector<std::string>;

// The queue only compares owners, so the number needs no real entity behind it.
IdleKey key(std::uint64_t owner, std::uint32_t lane = 0) {
  return IdleKey{static_cast<EntityId>(owner), lane};
}

// Each piece of idle work posts foreground work, as input or a frame arriving meanwhile would:
// it runs before the next slice, so a slice's size is seen in the log.
TEST(Idle_RunsInSlicesAfterOtherWork, ForegroundWorkGoesFirstAndSlicesAreBounded) {
  TestApp t;
  Log log;
  set_idle_limits(t.app(), IdleLimits{.capacity = 8, .per_slice = 2});
  t.update([&](App& app) {
    for (int i = 0; i < 5; ++i) {
      post_idle(app, key(1, static_cast<std::uint32_t>(i)), [&log, &t, i](App&) {
        log.push_back("idle " + std::to_string(i));
        t.dispatcher().post_foreground([&log, i] { log.push_back("input " + std::to_string(i)); });
      });
    }
  });
  // Posted after the idle work, yet logged first.
  t.dispatcher().post_foreground([&] { log.push_back("frame"); });
  t.run_until_parked();
  // Five pieces at two a slice make slices of 2, 2 and 1, and the input each slice posted runs
  // before the next slice.
  EXPECT_EQ(log, (Log{"frame", "idle 0", "idle 1", "input 0", "input 1", "idle 2", "idle 3",
                      "input 2", "input 3", "idle 4", "input 4"}));
  EXPECT_EQ(idle_pending(t.app()), 0u);
}

TEST(Idle_RunsInSlicesAfterOtherWork, WaitsForDueTimers) {
  TestApp t;
  Log log;
  t.update([&](App& app) { post_idle(app, key(1), [&](App&) { log.push_back("idle"); }); });
  // Already due when the loop starts, so it goes ahead of the idle work queued before it.
  t.dispatcher().post_at(t.now(), [&] { log.push_back("timer"); });
  t.run_until_parked();
  EXPECT_EQ(log, (Log{"timer", "idle"}));
}

// Work asked for again replaces what waits under its key; the queue keeps the newest.
TEST(Idle_KeepsWhatIsStillWanted, StaleAndOverflowingWorkIsDropped) {
  struct Case {
    const char* name;
    std::size_t capacity;
    std::vector<std::pair<IdleKey, std::string>> posts;
    std::vector<IdleKey> dropped;
    Log ran;
  };
  const std::vector<Case> cases = {
      {"a key posted again runs its latest work",
       8,
       {{key(1), "old"}, {key(2), "other"}, {key(1), "new"}},
       {},
       {"other", "new"}},
      {"lanes of one owner are kept apart",
       8,
       {{key(1, 0), "a"}, {key(1, 1), "b"}},
       {},
       {"a", "b"}},
      {"past the capacity the oldest goes",
       3,
       {{key(1), "1"}, {key(2), "2"}, {key(3), "3"}, {key(4), "4"}, {key(5), "5"}},
       {},
       {"3", "4", "5"}},
      {"a dropped key runs nothing", 8, {{key(1), "1"}, {key(2), "2"}}, {key(1)}, {"2"}},
      {"no capacity keeps nothing", 0, {{key(1), "1"}}, {}, {}},
  };
  for (const auto& c : cases) {
    TestApp t;
    Log log;
    set_idle_limits(t.app(), IdleLimits{.capacity = c.capacity});
    // One update holds all the posts, so no slice runs between them. With capacity 3, posting 4
    // evicts 1 and posting 5 evicts 2, leaving 3, 4, 5. A key posted again goes to the back, hence
    // "other" before "new".
    t.update([&](App& app) {
      for (const auto& [k, name] : c.posts) {
        post_idle(app, k, [&log, name = name](App&) { log.push_back(name); });
      }
      // Checked before the drops, so it tests the bound kept by posting alone.
      EXPECT_LE(idle_pending(app), c.capacity) << c.name;
      for (const auto& k : c.dropped) drop_idle(app, k);
    });
    t.run_until_parked();
    EXPECT_EQ(log, c.ran) << c.name;
  }
}

TEST(Idle_KeepsWhatIsStillWanted, WorkQueuedByIdleWorkRunsLater) {
  TestApp t;
  Log log;
  // With one piece a slice, the requeued work has to wait for another turn; under the default of
  // four it would run in the same slice, ahead of "input".
  set_idle_limits(t.app(), IdleLimits{.per_slice = 1});
  t.update([&](App& app) {
    post_idle(app, key(1), [&](App& a) {
      log.push_back("first");
      // The running piece has already left the queue, so reusing its key replaces nothing.
      post_idle(a, key(1), [&](App&) { log.push_back("again"); });
      t.dispatcher().post_foreground([&] { log.push_back("input"); });
    });
  });
  t.run_until_parked();
  EXPECT_EQ(log, (Log{"first", "input", "again"}));
}

}  // namespace
}  // namespace fw
