/*
 * Drives the back claim stack and the back-gesture signal against a fake device that records what
 * it is told and supplies gesture events on request. The claim stack belongs to the thread and
 * outlives a single test, so each fixture test gives back the claims it takes; one left over would
 * keep the next test's device from hearing that a claim is held. The death test uses a thread of
 * its own, because it needs that thread's state to be torn down.
 */
#include "ui-library/use/back.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "framework/app/test_app.h"
#include "ui-library/use/device.h"
#include "ui-library/use/effect.h"

namespace vorl::use {
namespace {

struct BackDevice : DeviceAdapter {
  std::vector<bool> claimed;
  std::optional<fw::Receiver<BackGestureEvent>> events;

  void set_back_claimed(bool value) override { claimed.push_back(value); }
  std::optional<fw::Receiver<BackGestureEvent>> back_gesture_events() override {
    // Hands the receiver over once; a second request finds nothing, as does one in a test that
    // never set it.
    return std::exchange(events, std::nullopt);
  }
};

class BackClaims : public ::testing::Test {
 protected:
  std::shared_ptr<BackDevice> device = std::make_shared<BackDevice>();
  void SetUp() override { set_device_adapter(device); }
  void TearDown() override { set_device_adapter(nullptr); }
};

TEST_F(BackClaims, TheMostRecentClaimStillHeldAnswersABackAction) {
  auto a = push_back_claim();
  auto b = push_back_claim();
  // Compared with the claim before it and not with 0, since the thread's counter runs on from test
  // to test.
  EXPECT_EQ(b.number, a.number + 1);
  EXPECT_TRUE(back_claim_is_top(b));
  EXPECT_FALSE(back_claim_is_top(a));
  release_back_claim(b);
  EXPECT_TRUE(back_claim_is_top(a));

  // Releasing from the middle keeps the order of the rest.
  auto c = push_back_claim();
  release_back_claim(a);
  EXPECT_TRUE(back_claim_is_top(c));
  release_back_claim(c);
  EXPECT_FALSE(back_claim_is_top(c));
}

TEST_F(BackClaims, TheDeviceHearsOnlyOfTheStackTurningEmptyOrNot) {
  auto a = push_back_claim();
  auto b = push_back_claim();
  release_back_claim(a);
  // The first release already took a away and b is still held, so neither this nor the unknown
  // number changes whether a claim is held.
  release_back_claim(a);                           // twice
  release_back_claim(BackClaim{b.number + 1000});  // never taken
  EXPECT_EQ(device->claimed, std::vector<bool>{true});
  release_back_claim(b);
  release_back_claim(b);
  EXPECT_EQ(device->claimed, (std::vector<bool>{true, false}));
  auto c = push_back_claim();
  release_back_claim(c);
  EXPECT_EQ(device->claimed, (std::vector<bool>{true, false, true, false}));
}

// A thread-local made before the stack ends after it; its late release must not stop the program.
TEST(BackClaimsDeathTest, AReleaseAfterTheThreadsStackHasEndedChangesNothing) {
  // Thread-locals end in the reverse order of their making. The holder is made before the first
  // push creates the stack, so its destructor runs when the stack is already gone.
  struct ReleasesAtExit {
    std::optional<BackClaim> claim;
    ~ReleasesAtExit() {
      if (claim) release_back_claim(*claim);
    }
  };
  // Runs in a child process: join returns only after the thread's locals have ended, so exit code
  // 0 shows that the late release did no harm.
  EXPECT_EXIT(
      {
        std::thread([] {
          thread_local ReleasesAtExit holder;
          holder.claim = push_back_claim();
        }).join();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(BackClaims, GestureEventsReachTheBackStateSignalLimitedToZeroToOne) {
  auto [sender, receiver] = fw::unbounded_channel<BackGestureEvent>();
  // Must be in place before the first back_state_signal call, the only one that asks the device
  // for events.
  device->events = std::move(receiver);
  fw::TestApp t;
  auto& app = t.app();
  auto state = back_state_signal(app);
  EXPECT_EQ(back_state_signal(app), state);
  EXPECT_EQ(state.get(app), std::nullopt);
  std::vector<std::optional<BackGesture>> seen;
  auto follower = watch(
      state, [&](const std::optional<BackGesture>& v, fw::App&) { seen.push_back(v); }, app);

  using Kind = BackGestureEventKind;
  const BackGestureEvent events[] = {
      {Kind::Progress, 1.5F, 1},   // held at 1
      {Kind::Progress, 1.0F, 1},   // equal: nobody hears of it
      {Kind::Progress, -0.2F, 0},  // held at 0
      {Kind::Committed, 0, 0},     // over
      {Kind::Cancelled, 0, 0},     // still over: equal
  };
  for (const auto& event : events) {
    ASSERT_TRUE(sender.send(event));
    // Lets the forwarding task handle each event before the next is sent, so every change is seen
    // by itself.
    t.run_until_parked();
  }
  // Five events make three entries, because the second and the last leave the value as it was.
  EXPECT_EQ(seen, (std::vector<std::optional<BackGesture>>{BackGesture{1.0F, 1},
                                                           BackGesture{0.0F, 0}, std::nullopt}));
}

}  // namespace
}  // namespace vorl::use
