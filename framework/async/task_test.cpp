/*
 * Checks the life of a task from spawn to its end: order of runs, awaiting, cancelling, detaching,
 * timers, panics and quitting. Tests that need an executor use a `TestApp`, where queued work runs
 * when the test calls `run_until_parked` or moves the virtual clock. Bodies note their steps in
 * local variables, which the test compares afterwards. Handles are kept in named variables where
 * the task must live, because dropping one cancels its task.
 */
#include "framework/async/task.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "framework/app/test_app.h"
#include "framework/async/channel.h"
#include "framework/async/executor.h"

namespace fw {
namespace {

using namespace std::chrono_literals;

// Records its own destruction, to see when a frame goes.
struct DropMark {
  std::vector<std::string>* log;
  std::string name;
  DropMark(std::vector<std::string>* l, std::string n) : log(l), name(std::move(n)) {}
  // A copy would log a second drop and spoil the expected lists.
  DropMark(const DropMark&) = delete;
  ~DropMark() { log->push_back("drop " + name); }
};

// Arguments are taken by value, so they are stored in the frame and stay valid until the body
// starts.
Task<int> add_later(int a, int b) { co_return a + b; }

TEST(Task, NeverRunsInsideSpawnAndRunsInFifoOrder) {
  TestApp t;
  std::vector<int> order;
  auto record = [&](int n) -> Task<void> {
    order.push_back(n);
    co_return;
  };
  auto first = t.app().foreground().spawn([&] { return record(1); });
  auto second = t.app().foreground().spawn([&] { return record(2); });
  // A plain function, wrapped in a task by `call_plain`. It can be expected third because
  // background work shares the single-threaded test scheduler.
  auto third = t.app().background().spawn([&] { order.push_back(3); });
  EXPECT_TRUE(order.empty());
  t.run_until_parked();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(first.is_finished() && second.is_finished() && third.is_finished());
}

TEST(Task, AwaitingGivesValuesFromInlineAndSpawnedTasks) {
  TestApp t;
  auto fg = t.app().foreground();
  auto bg = t.app().background();
  auto task = fg.spawn([bg]() -> Task<int> {
    // Not spawned, so it runs inside the awaiting task's own run.
    int inline_sum = co_await add_later(1, 2);
    int spawned = co_await bg.spawn(add_later(10, 20));
    auto ready = Task<int>::ready(100);
    // The core is Done from the start, so this await does not suspend.
    int already = co_await ready;
    co_return inline_sum + spawned + already;
  });
  t.run_until_parked();
  // 3 from the inline task, 30 from the spawned one and 100 from the ready one.
  EXPECT_EQ(task.get(), 133);
}

TEST(Task, BackgroundResultResumesTheAwaitingTaskOnItsOwnExecutor) {
  TestApp t;
  auto fg = t.app().foreground();
  auto bg = t.app().background();
  detail::Executor* ran_on = nullptr;
  detail::Executor* resumed_on = nullptr;
  auto task = fg.spawn([&]() -> Task<void> {
    co_await bg.spawn([&] { ran_on = detail::current_executor(); });
    // Read after the await: finishing the background task posts the awaiting task to the executor
    // stored in its own core.
    resumed_on = detail::current_executor();
  });
  t.run_until_parked();
  EXPECT_EQ(ran_on, bg.raw().get());
  EXPECT_EQ(resumed_on, fg.raw().get());
}

TEST(Task, DroppingTheHandleCancels) {
  TestApp t;
  auto fg = t.app().foreground();
  std::vector<std::string> log;

  // Not started: never runs.
  {
    auto task = fg.spawn([&]() -> Task<void> {
      log.push_back("ran");
      co_return;
    });
  }
  // Suspended: never resumed; its frame goes on the executor's next turn.
  auto [tx, rx] = unbounded_channel<int>();
  // The receiver moves into the lambda, which the spawned task's frame keeps; destroying that
  // frame therefore closes the channel.
  auto waiting = fg.spawn([&, rx = std::move(rx)]() mutable -> Task<void> {
    DropMark mark(&log, "waiting");
    log.push_back("waiting starts");
    auto item = co_await rx.recv();
    log.push_back(item ? "waiting resumed" : "waiting ended");
  });
  t.run_until_parked();
  EXPECT_EQ(log, (std::vector<std::string>{"waiting starts"}));
  waiting = Task<void>();
  // Dropping the handle only posts a run that will destroy the frame, so nothing new is logged
  // yet.
  EXPECT_EQ(log.size(), 1u);
  t.run_until_parked();
  EXPECT_EQ(log, (std::vector<std::string>{"waiting starts", "drop waiting"}));
  // The receiver went with the frame: the channel is closed.
  EXPECT_FALSE(tx.send(1).has_value());
}

TEST(Task, TaskDroppingItsOwnHandleRunsOnToItsNextSuspension) {
  TestApp t;
  auto fg = t.app().foreground();
  std::vector<std::string> log;
  Task<void> self;
  // The assignment is complete before the body starts, because spawning never runs it; the body
  // then finds its own handle in `self`.
  self = fg.spawn([&]() -> Task<void> {
    DropMark mark(&log, "frame");
    self = Task<void>();  // lets go of its own handle while running
    log.push_back("still running");
    co_await fg.timer(0ms);  // ready at once: no suspension, so no stop
    log.push_back("past a ready timer");
    // The first real suspension. `run_task` sees the cancel flag when the resume returns, and
    // destroys the frame.
    co_await fg.timer(1s);
    log.push_back("never");
  });
  t.run_until_parked();
  EXPECT_EQ(log, (std::vector<std::string>{"still running", "past a ready timer", "drop frame"}));
  // Destroying the frame destroyed the timer it held, which cancelled its entry in the dispatcher.
  EXPECT_EQ(t.dispatcher().pending_timers(), 0u);
}

TEST(Task, TaskDroppingItsOwnHandleAndEndingCompletes) {
  TestApp t;
  auto fg = t.app().foreground();
  bool finished = false;
  Task<void> self;
  self = fg.spawn([&]() -> Task<void> {
    // Sets the cancel flag, but no suspension follows, so the body reaches its end.
    self = Task<void>();
    finished = true;
    co_return;
  });
  t.run_until_parked();
  EXPECT_TRUE(finished);
}

TEST(Task, DetachedTaskRunsToItsEnd) {
  TestApp t;
  auto fg = t.app().foreground();
  std::vector<int> steps;
  fg.spawn([&]() -> Task<void> {
      steps.push_back(1);
      co_await fg.timer(10ms);
      steps.push_back(2);
    }).detach();
  t.run_until_parked();
  EXPECT_EQ(steps, (std::vector<int>{1}));
  // Reaches the deadline exactly and also runs the task it wakes, so no further `run_until_parked`
  // is needed.
  t.advance_clock(10ms);
  EXPECT_EQ(steps, (std::vector<int>{1, 2}));
}

TEST(Task, CancellingAnAwaitingTaskCancelsWhatItOwns) {
  TestApp t;
  auto fg = t.app().foreground();
  auto bg = t.app().background();
  std::vector<std::string> log;
  auto save = fg.spawn([&]() -> Task<void> {
    // The handle lives in the outer task's frame, so destroying that frame cancels the write.
    auto write = bg.spawn([&]() -> Task<void> {
      DropMark mark(&log, "write");
      co_await bg.timer(1s);
      log.push_back("write resumed");
    });
    co_await write;
    log.push_back("save resumed");
  });
  t.run_until_parked();
  save = Task<void>();
  t.run_until_parked();
  EXPECT_EQ(log, (std::vector<std::string>{"drop write"}));
  // Goes past the 1s deadline to show that the cancelled write is not resumed later.
  t.advance_clock(2s);
  EXPECT_EQ(log, (std::vector<std::string>{"drop write"}));
  EXPECT_EQ(t.dispatcher().pending_timers(), 0u);
}

TEST(Task, ChildOwnedByCancelledParentNeverRuns) {
  TestApp t;
  auto fg = t.app().foreground();
  auto bg = t.app().background();
  bool write_ran = false;
  Task<void> save = fg.spawn([&]() -> Task<void> {
    // Queued but not started when the parent is destroyed; its run then finds the cancel flag and
    // destroys it without calling the function.
    auto write = bg.spawn([&] { write_ran = true; });
    // The write is queued behind us; dropping our own handle stops us at this await.
    save = Task<void>();
    co_await write;
  });
  t.run_until_parked();
  EXPECT_FALSE(write_ran);
}

TEST(Task, ZeroTimerIsReadyAtOnceAndTimersFollowTheVirtualClock) {
  TestApp t;
  auto fg = t.app().foreground();
  std::vector<std::pair<std::string, Duration>> timeline;
  auto start = t.now();
  auto task = fg.spawn([&]() -> Task<void> {
    co_await fg.timer(0ms);
    timeline.emplace_back("zero", t.now() - start);
    co_await fg.timer(50ms);
    timeline.emplace_back("50ms", t.now() - start);
    co_await t.app().background().timer(250ms);
    timeline.emplace_back("250ms", t.now() - start);
  });
  t.run_until_parked();
  ASSERT_EQ(timeline.size(), 1u);
  EXPECT_EQ(timeline[0], std::make_pair(std::string("zero"), Duration(0)));
  // One millisecond short of the 50ms deadline, so the timeline must not grow.
  t.advance_clock(49ms);
  EXPECT_EQ(timeline.size(), 1u);
  // Crosses both remaining deadlines in one step, from 49ms to 1049ms.
  t.advance_clock(1s);
  ASSERT_EQ(timeline.size(), 3u);
  EXPECT_EQ(timeline[1].second, 50ms);
  // The second timer starts when the first fires: 50 + 250 = 300. The clock must therefore stop at
  // each deadline on its way instead of jumping to 1049ms.
  EXPECT_EQ(timeline[2].second, 300ms);
  EXPECT_EQ(t.now() - start, 1049ms);
}

TEST(Task, ZeroTimerTakesNoExtraTurn) {
  TestApp t;
  auto fg = t.app().foreground();
  std::vector<std::string> order;
  auto a = fg.spawn([&]() -> Task<void> {
    co_await fg.timer(0ms);
    order.push_back("a after zero timer");
  });
  auto b = fg.spawn([&]() -> Task<void> {
    order.push_back("b");
    co_return;
  });
  t.run_until_parked();
  // If the zero timer gave up its turn, "b" would come first, as it was already queued.
  EXPECT_EQ(order, (std::vector<std::string>{"a after zero timer", "b"}));
}

TEST(Task, WallClockMovesWithTheExecutorClock) {
  TestApp t;
  auto wall = t.wall_now();
  t.advance_clock(90s);
  EXPECT_EQ(t.wall_now() - wall, 90s);
  // Setting the wall clock gives a new base, from which the next advance counts on by one second.
  t.set_wall_clock(WallTime(std::chrono::seconds(1'700'000'000)));
  t.advance_clock(1s);
  EXPECT_EQ(t.wall_now(), WallTime(std::chrono::seconds(1'700'000'001)));
}

TEST(Task, ExceptionsEndTheTaskAsPanicked) {
  TestApp t;
  auto fg = t.app().foreground();
  auto bg = t.app().background();
  auto failing = []() -> Task<int> {
    throw std::runtime_error("disk on fire");
    // Not reached, but a `co_return` is what makes the lambda a coroutine, so the throw is caught
    // by its promise and not thrown at the call.
    co_return 1;
  };
  auto task = fg.spawn([&]() -> Task<std::string> {
    // `join()` turns the panic into a `TaskError`; without it the await would rethrow here.
    auto joined = co_await bg.spawn(failing()).join();
    std::string first = joined ? "value" : display(joined.error());
    try {
      co_await failing();  // inline: the exception reaches the awaiting task
    } catch (const std::runtime_error& e) {
      first += std::string(" / rethrown: ") + e.what();
    }
    co_return first;
  });
  t.run_until_parked();
  EXPECT_EQ(task.get(), "task panicked: disk on fire / rethrown: disk on fire");
}

TEST(TaskDeathTest, DetachedTaskThatPanicsStopsTheProgram) {
  // This style starts the test program afresh for the child process instead of only forking, which
  // matters when threads may exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        TestApp t;
        t.app()
            .background()
            .spawn([]() -> int { throw std::runtime_error("lost in the background"); })
            .detach();
        t.run_until_parked();
      },
      "a detached task panicked: lost in the background");
}

TEST(Task, ReadyTaskNeedsNoExecutor) {
  auto task = Task<std::string>::ready("done");
  // No executor is set on this core. Dropping the handle is still fine, because cancelling a Done
  // task returns before using the executor.
  EXPECT_TRUE(task.is_finished());
  EXPECT_EQ(task.get(), "done");
  auto nothing = Task<void>::ready();
  EXPECT_TRUE(nothing.is_finished());
}

TEST(Task, TasksLeftAtTheEndOfTheAppAreDestroyedNotRun) {
  // Declared outside the app's block, so frames destroyed with the app can still write to it.
  std::vector<std::string> log;
  {
    TestApp t;
    auto fg = t.app().foreground();
    fg.spawn([&]() -> Task<void> {
        DropMark mark(&log, "detached");
        co_await fg.timer(1h);
        log.push_back("resumed");
      }).detach();
    t.run_until_parked();
    t.quit();
    // The detached task has no handle; the executor's live list kept it, and quitting destroys it
    // an hour before its timer is due.
    EXPECT_EQ(log, (std::vector<std::string>{"drop detached"}));
    // Spawning on an ended app's executor destroys the task at once.
    auto late = fg.spawn([&]() -> Task<void> {
      log.push_back("late");
      co_return;
    });
    t.run_until_parked();
    // Finished here means cancelled, not run: "late" must be missing from the log.
    EXPECT_TRUE(late.is_finished());
  }
  EXPECT_EQ(log, (std::vector<std::string>{"drop detached"}));
}

}  // namespace
}  // namespace fw
