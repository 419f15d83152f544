/*
 * Exercises the unbounded and one-shot channels from tasks on a TestApp and from plain threads. A
 * foreground task receives only while the test runs the app, so values sent between two runs pile
 * up, and sending can be checked apart from receiving. Senders and receivers are ended by moving
 * them into a scope that closes at once, which is how a receiving loop comes to its end.
 */
#include "framework/async/channel.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "framework/app/test_app.h"

namespace fw {
namespace {

using namespace std::chrono_literals;

TEST(Channel, BatchReceiveTakesEverythingQueuedInOrderUpToTheCap) {
  TestApp t;
  auto [tx, rx] = unbounded_channel<int>();
  std::vector<std::vector<int>> batches;
  auto task = t.app().foreground().spawn([&, rx = std::move(rx)]() mutable -> Task<void> {
    for (;;) {
      // With five items queued the cap of 3 leaves 4 and 5 behind; the next await finds them ready
      // and does not suspend.
      auto batch = co_await rx.recv_batch(3);
      if (batch.empty()) break;  // every sender is gone
      batches.push_back(std::move(batch));
    }
  });
  // Parks the task inside its first await, so the sends below have a waiting receiver to wake.
  t.run_until_parked();
  EXPECT_TRUE(batches.empty());
  for (int i = 1; i <= 5; ++i) ASSERT_TRUE(tx.send(i).has_value());
  // Sending never runs the receiver inline.
  EXPECT_TRUE(batches.empty());
  t.run_until_parked();
  ASSERT_TRUE(tx.send(6).has_value());
  t.run_until_parked();
  // The 6 was sent after the task had parked again, so it makes a batch of its own.
  EXPECT_EQ(batches, (std::vector<std::vector<int>>{{1, 2, 3}, {4, 5}, {6}}));
  EXPECT_FALSE(task.is_finished());
  { auto last = std::move(tx); }
  t.run_until_parked();
  EXPECT_TRUE(task.is_finished());
}

TEST(Channel, EndsWhenEverySenderIsGoneAfterTheQueueDrains) {
  TestApp t;
  auto [tx, rx] = unbounded_channel<std::string>();
  // The copy raises the sender count to 2, so dropping tx alone must not end the channel.
  auto second = tx;
  std::vector<std::string> got;
  auto task = t.app().foreground().spawn([&, rx = std::move(rx)]() mutable -> Task<int> {
    while (auto item = co_await rx.recv()) got.push_back(*item);
    co_return static_cast<int>(got.size());
  });
  ASSERT_TRUE(tx.send("a").has_value());
  { auto gone = std::move(tx); }
  t.run_until_parked();
  EXPECT_FALSE(task.is_finished());  // one sender is left
  ASSERT_TRUE(second.send("b").has_value());
  { auto gone = std::move(second); }
  t.run_until_parked();
  // The queued "b" is delivered before the end is reported, although its sender was gone before
  // the task ran again.
  EXPECT_EQ(task.get(), 2);
  EXPECT_EQ(got, (std::vector<std::string>{"a", "b"}));
}

TEST(Channel, SendFailsOnceTheReceiverIsGone) {
  auto [tx, rx] = unbounded_channel<int>();
  EXPECT_FALSE(tx.is_closed());
  { auto gone = std::move(rx); }
  EXPECT_TRUE(tx.is_closed());
  auto sent = tx.send(1);
  ASSERT_FALSE(sent.has_value());
  EXPECT_EQ(sent.error(), ChannelError::Closed);
}

TEST(Channel, SendsFromOtherThreadsWakeTheReceiverOnItsOwnThread) {
  TestApp t;
  auto [tx, rx] = unbounded_channel<int>();
  constexpr int kThreads = 4;
  constexpr int kEach = 250;
  int total = 0;
  bool ran_on_ui_thread = true;
  auto task = t.app().foreground().spawn([&, rx = std::move(rx)]() mutable -> Task<void> {
    for (;;) {
      auto batch = co_await rx.recv_batch();
      if (batch.empty()) break;
      ran_on_ui_thread = ran_on_ui_thread && t.dispatcher().is_main_thread();
      for (int v : batch) total += v;
    }
  });
  {
    // The threads join at the end of this block, so all 4 × 250 sends are over before the last
    // sender goes.
    std::vector<std::jthread> producers;
    for (int i = 0; i < kThreads; ++i) {
      producers.emplace_back([sender = tx] {
        for (int j = 0; j < kEach; ++j) static_cast<void>(sender.send(1));
      });
    }
  }
  { auto gone = std::move(tx); }
  ASSERT_TRUE(t.run_until([&] { return task.is_finished(); }));
  EXPECT_EQ(total, kThreads * kEach);
  EXPECT_TRUE(ran_on_ui_thread);
}

TEST(Oneshot, GivesTheValueOrClosed) {
  TestApp t;
  auto fg = t.app().foreground();
  auto [tx, rx] = oneshot<int>();
  auto [dropped_tx, dropped_rx] = oneshot<int>();
  auto task = fg.spawn(
      [&, rx = std::move(rx),
       dropped_rx = std::move(dropped_rx)]() mutable -> Task<std::pair<int, ChannelError>> {
        auto value = co_await rx;
        auto closed = co_await dropped_rx;
        co_return std::make_pair(*value, closed.error());
      });
  t.run_until_parked();
  EXPECT_TRUE(tx.send(42));
  { auto gone = std::move(dropped_tx); }
  // One run covers both awaits: the first resumes with 42, and the second finds its sender already
  // gone.
  t.run_until_parked();
  EXPECT_EQ(task.get(), std::make_pair(42, ChannelError::Closed));
}

TEST(Oneshot, DroppedReceiverIsNotAnError) {
  auto [tx, rx] = oneshot<int>();
  { auto gone = std::move(rx); }
  EXPECT_TRUE(tx.is_closed());
  EXPECT_FALSE(tx.send(1));
}

TEST(Oneshot, BlockingWaitOnPlainThreads) {
  {
    auto [tx, rx] = oneshot<std::string>();
    EXPECT_FALSE(rx.try_recv().has_value());
    // A zero timeout looks once and gives up; the receiver stays usable and gets the value below.
    auto nothing_yet = rx.recv_blocking(0ms);
    ASSERT_FALSE(nothing_yet.has_value());
    EXPECT_EQ(nothing_yet.error(), ChannelError::Timeout);
    std::jthread answer([tx = std::move(tx)]() mutable { tx.send("handshake"); });
    auto value = rx.recv_blocking(10s);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(*value, "handshake");
  }
  {
    auto [tx, rx] = oneshot<std::string>();
    // The thread's closure owns the sender, so its destruction at thread end closes the channel
    // without a value.
    std::jthread give_up([tx = std::move(tx)] {});
    auto closed = rx.recv_blocking(10s);
    ASSERT_FALSE(closed.has_value());
    EXPECT_EQ(closed.error(), ChannelError::Closed);
  }
}

}  // namespace
}  // namespace fw
