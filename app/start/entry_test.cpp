/*
 * Checks the first steps of a start with a fake guard that answers from counters and a sleep that
 * moves a clock held in the test, so a 15 s wait takes no real time. The lock tests take real
 * locks in scratch folders and use the fake only for its clock and its record of pauses. The
 * message test passes in its own notifier and captures standard error. Retry behaviour is read
 * from the number of tries and pauses, not from elapsed time.
 */
#include "app/start/entry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "ui-library/testing/scratch.h"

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
  // The refused rows differ from the flag by one thing each, such as case, a suffix or a missing
  // dash. The last ends in a byte that is not valid UTF-8 and must simply compare as unequal.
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
    // The program path is the same in most rows, so a failure names the second argument; the size
    // check keeps the one-argument rows from reading past their end.
    EXPECT_EQ(has_restart_flag(c.arguments), c.restart)
        << (c.arguments.size() > 1 ? c.arguments[1] : c.arguments[0]);
  }
}

// A guard stand-in on a clock the test moves: each sleep advances it.
struct FakeGuard {
  // Counts from 1, as empty_tries goes up before it is compared: with 5, tries 1 to 4 answer
  // HandedOver and the 5th Unguarded. With 0 the first try already passes. Tries with arguments
  // ignore it.
  int handed_over_until_try = 0;  // tries before this one answer HandedOver
  int argument_tries = 0;
  int empty_tries = 0;
  std::vector<std::chrono::milliseconds> sleeps;
  std::chrono::steady_clock::time_point clock{};

  // The callbacks hold `this`, so the fake must stay in place and outlive them; copies of the
  // result still count into the same fields.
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
              // Moves time on by exactly the pause, which is what brings a waiting restart to its
              // deadline.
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
  // Four refusals mean four pauses; the fifth try passes and is not followed by one.
  EXPECT_EQ(guard.sleeps, std::vector<std::chrono::milliseconds>(4, kRestartRetry));
}

TEST(Entry, ARestartGivesUpFifteenSecondsAfterTheFirstTry) {
  vorl::testing::LogCapture log;
  // Far more refusals than the 61 tries that fit into 15 s, so the deadline ends the wait and not
  // the fake giving in.
  FakeGuard guard{.handed_over_until_try = 1'000};
  EXPECT_TRUE(std::holds_alternative<HandedOver>(settle_instance_guard(true, guard.calls())));
  // 60 pauses of 250 ms reach the deadline; the try after the last pause is the 61st.
  EXPECT_EQ(guard.sleeps.size(), 60u);
  EXPECT_EQ(guard.empty_tries, 61);
  EXPECT_EQ(guard.argument_tries, 0);
  // Giving up is said; a normal start that hands over is not a failure and says nothing.
  const auto said = [&] {
    return std::ranges::count_if(log.records(), [](const auto& record) {
      return record.level == fw::log::Level::Warn && record.message == kRestartGaveUpMessage;
    });
  };
  EXPECT_EQ(said(), 1);
  FakeGuard running{.handed_over_until_try = 1'000};
  EXPECT_TRUE(std::holds_alternative<HandedOver>(settle_instance_guard(false, running.calls())));
  // The log still holds the first run's record, so an unchanged count of 1 means the normal start
  // added none.
  EXPECT_EQ(said(), 1);
}

using State = DataFolderLock::State;

// One program per data folder: the lock is made with its folder, held while its value lives, and
// refused to a second taker meanwhile; with no data folder (or one that cannot be made) there is
// none to take.
TEST(DataFolderLock, IsHeldByOneAtATimeUntilItsHolderGoes) {
  vorl::testing::ScratchFolder scratch;
  // Neither level exists yet, so taking the lock has to create the parent as well.
  const auto folder = scratch.path() / "data" / "velpra";
  FakeGuard guard;
  // Kept in an optional so that reset() can end the holder's life in the middle of the test.
  std::optional<DataFolderLock> first = claim_data_folder(folder, false, guard.calls());
  EXPECT_EQ(first->state(), State::Held) << first->error();
  EXPECT_TRUE(std::filesystem::is_regular_file(folder / kDataFolderLockName));
  // flock locks belong to the opened file, not to the process, so a second taker here is refused
  // just as another program would be.
  const auto second = claim_data_folder(folder, false, guard.calls());
  EXPECT_EQ(second.state(), State::HeldElsewhere);
  EXPECT_TRUE(guard.sleeps.empty()) << "a normal start does not wait";
  first.reset();
  EXPECT_EQ(claim_data_folder(folder, false, guard.calls()).state(), State::Held);

  const auto none = claim_data_folder(std::nullopt, false, guard.calls());
  EXPECT_EQ(none.state(), State::Unavailable);
  EXPECT_EQ(none.error(), "");
  // The temporary stream closes at once and leaves a regular file where a parent folder is needed,
  // so creating the folder below it fails whatever the user's permissions are.
  std::ofstream(scratch.path() / "a file") << "x";
  const auto unmade = claim_data_folder(scratch.path() / "a file" / "velpra", false, guard.calls());
  EXPECT_EQ(unmade.state(), State::Unavailable);
  EXPECT_NE(unmade.error(), "");
}

// A restart's old instance lets the folder go only as it ends: the restart waits for it, every
// 250 ms, and not past 15 s.
TEST(DataFolderLock, ARestartWaitsForTheOldInstanceToLetItGo) {
  vorl::testing::ScratchFolder scratch;
  const auto folder = scratch.path() / "velpra";
  std::optional<DataFolderLock> old = DataFolderLock::take(folder);
  ASSERT_EQ(old->state(), State::Held);
  FakeGuard guard;
  auto calls = guard.calls();
  // The capture copies the fake's sleep before the assignment replaces it; calling calls.sleep
  // inside would call this lambda again without end. The old lock goes during the third pause, so
  // the fourth try gets it.
  calls.sleep = [&, sleep = calls.sleep](std::chrono::milliseconds pause) {
    sleep(pause);
    if (guard.sleeps.size() == 3) old.reset();
  };
  EXPECT_EQ(claim_data_folder(folder, true, calls).state(), State::Held);
  EXPECT_EQ(guard.sleeps, std::vector<std::chrono::milliseconds>(3, kRestartRetry));

  // The lock claimed above was a temporary, gone at the end of its statement, so the folder is
  // free to be taken again.
  const DataFolderLock stuck = DataFolderLock::take(folder);
  FakeGuard waiting;
  EXPECT_EQ(claim_data_folder(folder, true, waiting.calls()).state(), State::HeldElsewhere);
  EXPECT_EQ(waiting.sleeps.size(), 60u);
}

TEST(DataFolderLock, AStartThatFindsItHeldSaysSoOnStandardErrorAndAsANotification) {
  for (const bool shown : {true, false}) {
    std::vector<fw::platform::DesktopNotification> notifications;
    ::testing::internal::CaptureStderr();
    // The return type is spelled out because the two returns, an unexpected and an empty brace
    // list, give the compiler no common type.
    say_not_answering([&](const fw::platform::DesktopNotification& notification)
                          -> std::expected<void, std::string> {
      notifications.push_back(notification);
      if (!shown) return std::unexpected(std::string("no notification server"));
      return {};
    });
    // Ends the capture before the assertions, so that a failing ASSERT cannot leave standard error
    // redirected.
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_EQ(notifications[0].title, "Velpra is already running but is not answering");
    EXPECT_EQ(notifications[0].app_name, "Velpra");
    EXPECT_EQ(said, shown ? "Velpra is already running but is not answering\n"
                          : "Velpra is already running but is not answering\n"
                            "could not show a notification error=no notification server\n");
  }
}

}  // namespace
}  // namespace velpra::ui::start
