/*
 * Tests the debouncer on a test app's virtual clock, so no real time passes. Most cases are rows
 * of a table: a loop replays a row's events in order, records when each value arrives, and
 * compares that with the expected deliveries. Separate tests cover shared handles with deferred
 * work, and the overflowing deadline that stops the program.
 */
#include "ui-library/use/debounce.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "framework/app/test_app.h"

namespace vorl::use {
namespace {

using namespace std::chrono_literals;
using ms = std::chrono::milliseconds;

struct Event {
  enum Kind { Call, Cancel, Drop } kind;
  // Milliseconds since the start of the row, in ascending order, because the loop only moves the
  // clock forward.
  int at_ms;
  int value = 0;
};

struct Delivery {
  int at_ms;
  int value;
  friend bool operator==(const Delivery&, const Delivery&) = default;
  // Lets a failed comparison print as, for example, 3@1000ms.
  friend std::ostream& operator<<(std::ostream& out, const Delivery& d) {
    return out << d.value << "@" << d.at_ms << "ms";
  }
};

struct Timeline {
  const char* name;
  ms delay;
  // The 1000ms row shows the bound: the call at 800 has 200ms left until the deadline at 1000, so
  // 3 arrives then. The call at 1200 opens a burst with its deadline at 2200, where 6 arrives.
  std::optional<ms> max_wait;
  std::vector<Event> events;
  std::vector<Delivery> expected;
  bool callback_calls_again = false;  // the callback calls with value + 1 while it is below 2
};

TEST(Debounced, DeliversOnTheVirtualClockAsTheTimelineSays) {
  const Timeline timelines[] = {
      {"a later call restarts the wait",
       600ms,
       std::nullopt,
       {{Event::Call, 0, 1}, {Event::Call, 500, 2}},
       {{1100, 2}}},
      {"only the last of a burst, once",
       600ms,
       std::nullopt,
       {{Event::Call, 0, 1}, {Event::Call, 100, 2}, {Event::Call, 200, 3}},
       {{800, 3}}},
      {"a maximum wait bounds a steady stream; the next call opens a new burst",
       600ms,
       1000ms,
       {{Event::Call, 0, 1},
        {Event::Call, 400, 2},
        {Event::Call, 800, 3},
        {Event::Call, 1200, 4},
        {Event::Call, 1600, 5},
        {Event::Call, 2000, 6}},
       {{1000, 3}, {2200, 6}}},
      {"a deadline already passed delivers at the next run of the executor",
       600ms,
       0ms,
       {{Event::Call, 0, 1}},
       {{0, 1}}},
      {"cancel drops the value and the burst's start",
       600ms,
       700ms,
       {{Event::Call, 0, 1}, {Event::Cancel, 300}, {Event::Call, 500, 2}},
       {{1100, 2}}},
      {"cancelling an idle debouncer changes nothing",
       600ms,
       std::nullopt,
       {{Event::Cancel, 0}, {Event::Call, 100, 1}},
       {{700, 1}}},
      {"dropping the last handle while waiting delivers nothing",
       600ms,
       std::nullopt,
       {{Event::Call, 0, 1}, {Event::Drop, 300}},
       {}},
      {"a callback that calls again schedules a new delivery",
       600ms,
       std::nullopt,
       {{Event::Call, 0, 0}},
       {{600, 0}, {1200, 1}, {1800, 2}},
       true},
  };
  for (const auto& timeline : timelines) {
    fw::TestApp t;
    const auto start = t.now();
    std::vector<Delivery> delivered;
    // Declared before the callback exists, since the callback captures it by reference to call
    // again, and optional so that a Drop event can destroy the only handle.
    std::optional<Debounced<int>> debounced;
    debounced = debounce_new<int>(timeline.delay, timeline.max_wait, [&](int value, fw::App& app) {
      delivered.push_back({static_cast<int>((app.now() - start) / 1ms), value});
      // The bound ends the chain: 0 leads to 1 and 1 to 2, each 600ms after the last.
      if (timeline.callback_calls_again && value < 2) debounce_call(*debounced, value + 1, app);
    });
    for (const auto& event : timeline.events) {
      t.advance_clock(start + ms(event.at_ms) - t.now());
      switch (event.kind) {
        case Event::Call:
          debounce_call(*debounced, event.value, t.app());
          break;
        case Event::Cancel:
          debounce_cancel(*debounced);
          break;
        case Event::Drop:
          debounced.reset();
          break;
      }
      // Lets a wait of zero deliver while the clock still reads the event's time, as the row
      // expecting a delivery at 0 needs.
      t.run_until_parked();
    }
    // Long enough for every row's remaining deliveries, and for an unwanted extra one to show up.
    t.advance_clock(10s);
    EXPECT_EQ(delivered, timeline.expected) << timeline.name;
  }
}

// Destroying the moved-from first handle's state must not cancel anything, because the second
// still owns the shared cell.
TEST(Debounced, CopiesShareOneDebouncerAndAnEffectQueuedByTheCallbackRunsAfterIt) {
  fw::TestApp t;
  std::vector<std::string> log;
  auto first = debounce_new<std::string>(600ms, std::nullopt, [&](std::string text, fw::App& app) {
    log.push_back("deliver " + text);
    app.defer([&](fw::App&) { log.push_back("deferred"); });
  });
  auto second = first;
  debounce_call(first, std::string("a"), t.app());
  debounce_call(second, std::string("b"), t.app());
  { auto gone = std::move(first); }
  t.advance_clock(600ms);
  EXPECT_EQ(log, (std::vector<std::string>{"deliver b", "deferred"}));
}

TEST(DebouncedDeathTest, AMaximumWaitPastTheClocksRangeStopsTheProgram) {
  EXPECT_DEATH(
      {
        fw::TestApp t;
        t.advance_clock(1ms);
        auto debounced = debounce_new<int>(600ms, fw::Duration::max(), [](int, fw::App&) {});
        debounce_call(debounced, 1, t.app());
      },
      "overflow when adding duration to instant");
}

}  // namespace
}  // namespace vorl::use
