#include "app/start/entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velpra::ui::start {
namespace {

using vorl::use::HandedOver;
using vorl::use::InstanceRole;
using vorl::use::Unguarded;

TEST(Entry, RestartCountsOnlyAsTheWholeCaseSensitiveArgument) {
  struct Case {
    std::vector<const char*> arguments;
    bool restart;
  };
  const Case cases[] = {
      {{"/usr/bin/velpra"}, false},
      {{"/usr/bin/velpra", "--restart"}, true},
      {{"/usr/bin/velpra", "book.cbz", "--restart", "velpra://library"}, true},
      {{"--restart"}, true},  // the program path is scanned too
      {{"/usr/bin/velpra", "--Restart"}, false},
      {{"/usr/bin/velpra", "--restart=1"}, false},
      {{"/usr/bin/velpra", "--restart "}, false},
      {{"/usr/bin/velpra", "-restart"}, false},
      {{"/usr/bin/velpra", "--rest\xff"}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(has_restart_flag(c.arguments), c.restart)
        << (c.arguments.size() > 1 ? c.arguments[1] : c.arguments[0]);
  }
}

// A guard stand-in on a clock the test moves: each sleep advances it.
struct FakeGuard {
  int handed_over_until_try = 0;  // tries before this one answer HandedOver
  int argument_tries = 0;
  int empty_tries = 0;
  std::vector<std::chrono::milliseconds> sleeps;
  std::chrono::steady_clock::time_point clock{};

  GuardCalls calls() {
    return {
        .hand_over_arguments = [this]() -> InstanceRole {
          ++argument_tries;
          return HandedOver{};
        },
        .hand_over_nothing = [this]() -> InstanceRole {
          ++empty_tries;
          if (empty_tries < handed_over_until_try) return HandedOver{};
          return Unguarded{};
        },
        .now = [this] { return clock; },
        .sleep =
            [this](std::chrono::milliseconds pause) {
              sleeps.push_back(pause);
              clock += pause;
            },
    };
  }
};

TEST(Entry, ANormalStartTriesTheGuardOnceWithItsArguments) {
  FakeGuard guard;
  EXPECT_TRUE(std::holds_alternative<HandedOver>(settle_instance_guard(false, guard.calls())));
  EXPECT_EQ(guard.argument_tries, 1);
  EXPECT_EQ(guard.empty_tries, 0);
  EXPECT_TRUE(guard.sleeps.empty());
}

TEST(Entry, ARestartWithNoOtherInstanceProceedsAtOnce) {
  FakeGuard guard;
  EXPECT_TRUE(std::holds_alternative<Unguarded>(settle_instance_guard(true, guard.calls())));
  EXPECT_EQ(guard.empty_tries, 1);
  EXPECT_EQ(guard.argument_tries, 0);
  EXPECT_TRUE(guard.sleeps.empty());
}

TEST(Entry, ARestartWaitsForTheOldInstanceEvery250Ms) {
  FakeGuard guard{.handed_over_until_try = 5};
  EXPECT_TRUE(std::holds_alternative<Unguarded>(settle_instance_guard(true, guard.calls())));
  EXPECT_EQ(guard.empty_tries, 5);
  EXPECT_EQ(guard.sleeps, std::vector<std::chrono::milliseconds>(4, kRestartRetry));
}

TEST(Entry, ARestartGivesUpFifteenSecondsAfterTheFirstTry) {
  FakeGuard guard{.handed_over_until_try = 1'000};
  EXPECT_TRUE(std::holds_alternative<HandedOver>(settle_instance_guard(true, guard.calls())));
  // 60 pauses of 250 ms reach the deadline; the try after the last pause is the 61st.
  EXPECT_EQ(guard.sleeps.size(), 60u);
  EXPECT_EQ(guard.empty_tries, 61);
  EXPECT_EQ(guard.argument_tries, 0);
}

}  // namespace
}  // namespace velpra::ui::start
