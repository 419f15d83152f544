/*
 * Pins down when effects and views react to signal writes, driving a TestApp by hand. The tests
 * create signals, register a watch, a tracked effect or a drawn view, write inside update and
 * count the reactions. A tracked effect's first run shows up after run_until_parked, while a
 * reaction to a write is expected as soon as update returns. The view tests share a fixture that
 * draws one entity and records the ids the app notifies.
 */
#include "ui-library/use/effect.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "framework/app/test_app.h"

namespace vorl::use {
namespace {

TEST(Watch, RunsOnlyAfterARealChangeAndOncePerUpdateWithTheLatestValue) {
  fw::TestApp t;
  auto& app = t.app();
  Signal<int> s(0, app);
  std::vector<int> seen;
  auto effect = watch(
      s, [&](const int& v, fw::App&) { seen.push_back(v); }, app);
  t.run_until_parked();
  EXPECT_TRUE(seen.empty()) << "a watch never runs at creation";

  t.update([&](fw::App& app) { s.set(0, app); });
  EXPECT_TRUE(seen.empty()) << "an equal value changes nothing";

  // Three writes in one update are merged: the callback gets 3 once and never sees 1 or 2.
  t.update([&](fw::App& app) {
    s.set(1, app);
    s.set(2, app);
    s.set(3, app);
  });
  EXPECT_EQ(seen, std::vector<int>{3});
}

TEST(Watch, FollowsAComputedSignalOnlyThroughRealChangesAndReadsInsideSubscribeNothing) {
  fw::TestApp t;
  auto& app = t.app();
  Signal<int> n(1, app);
  Signal<int> other(0, app);
  // Parity starts at 1. Writing 3 to n recomputes it to 1 again, so the watch stays quiet; writing
  // 4 gives 0, the single value seen.
  auto parity = Signal<int>::computed([=](fw::App& app) { return n.get(app) % 2; }, app);
  std::vector<int> seen;
  auto effect = watch(
      parity,
      [&, other](const int& v, fw::App& app) {
        // This read is here to prove that a watch callback adds no dependency: the last write
        // changes other, and seen must still hold just the 0.
        other.get(app);
        seen.push_back(v);
      },
      app);
  t.update([&](fw::App& app) { n.set(3, app); });
  EXPECT_TRUE(seen.empty());
  t.update([&](fw::App& app) { n.set(4, app); });
  EXPECT_EQ(seen, std::vector<int>{0});
  t.update([&](fw::App& app) { other.set(1, app); });
  EXPECT_EQ(seen, std::vector<int>{0});
}

TEST(TrackedEffect, RunsOnceAtFirstAndFollowsWhatItsLatestRunRead) {
  fw::TestApp t;
  auto& app = t.app();
  Signal<bool> use_a(true, app);
  Signal<int> a(0, app);
  Signal<int> b(0, app);
  int runs = 0;
  auto effect = tracked_effect(
      [=, &runs](fw::App& app) {
        ++runs;
        if (use_a.get(app)) {
          a.get(app);
        } else {
          b.get(app);
        }
      },
      app);
  EXPECT_EQ(runs, 0) << "never inside the call that creates it";
  t.run_until_parked();
  EXPECT_EQ(runs, 1);

  // One write and the total number of runs expected after it. The totals build up from step to
  // step, so the order of the table matters.
  struct Step {
    const char* what;
    std::function<void(fw::App&)> write;
    int runs_after;
  };
  // The first run read use_a and a, so writing b leaves the count at 1 and writing a makes it 2.
  // Setting use_a to false gives run 3, which reads b instead of a. After that a write to a is
  // ignored, and one to b gives run 4.
  const Step steps[] = {
      {"b is not read yet", [&](fw::App& app) { b.set(1, app); }, 1},
      {"a is read", [&](fw::App& app) { a.set(1, app); }, 2},
      {"switch to b", [&](fw::App& app) { use_a.set(false, app); }, 3},
      {"a is no longer read", [&](fw::App& app) { a.set(2, app); }, 3},
      {"b is read now", [&](fw::App& app) { b.set(2, app); }, 4},
  };
  for (const auto& step : steps) {
    t.update(step.write);
    EXPECT_EQ(runs, step.runs_after) << step.what;
  }
}

TEST(Effect, EndsWhenItsOwnerEntityIsReleased) {
  fw::TestApp t;
  auto& app = t.app();
  Signal<int> s(0, app);
  int runs = 0;
  {
    // The inner block limits the life of this owner handle; the first write, made while it is
    // alive, proves that the effect worked before the release.
    auto owner = app.new_entity<int>(0);
    dispose_on_release(watch(
                           s, [&](const int&, fw::App&) { ++runs; }, app),
                       owner, app);
    t.update([&](fw::App& app) { s.set(1, app); });
    EXPECT_EQ(runs, 1);
  }
  // Lets the app process the release before the next write, so that write finds the effect already
  // ended.
  t.run_until_parked();
  t.update([&](fw::App& app) { s.set(2, app); });
  EXPECT_EQ(runs, 1);
}

// Members are initialised in declaration order, and each needs an earlier one: app comes from t,
// the signals and the view from app. The view is optional so that a test can release it midway.
class ViewObservation : public ::testing::Test {
 protected:
  fw::TestApp t;
  fw::App& app = t.app();
  Signal<int> a{0, app};
  Signal<int> b{0, app};
  std::optional<fw::Entity<int>> view{app.new_entity<int>(0)};
  std::vector<fw::EntityId> notified;
  fw::Subscription subscription =
      app.observe_notifications([this](fw::EntityId id, fw::App&) { notified.push_back(id); });

  // Stands in for rendering: signal reads made while both scopes are open count as reads by the
  // view. The scopes close on return, which ends that draw's set of reads.
  void draw(bool read_b) {
    fw::App::DrawScope draw(app);
    fw::App::ViewScope scope(view->id());
    a.get(app);
    if (read_b) b.get(app);
  }

  // True when writing `signal` made the view render again.
  bool rerenders(const Signal<int>& signal) {
    // Drops ids from earlier writes, so a non-empty list can only come from the write below. The
    // list is left filled afterwards for tests that check which id arrived.
    notified.clear();
    // Adding 1 guarantees a real change, since an equal value would notify nobody. The untracked
    // read keeps the helper from adding a dependency.
    t.update([&](fw::App& app) { signal.set(signal.get_untracked(app) + 1, app); });
    return !notified.empty();
  }
};

TEST_F(ViewObservation, AViewFollowsWhatItReadInItsLatestDraw) {
  draw(true);
  EXPECT_TRUE(rerenders(b));
  draw(false);
  EXPECT_TRUE(rerenders(a));
  EXPECT_EQ(notified, std::vector<fw::EntityId>{view->id()});
  EXPECT_FALSE(rerenders(b));
  draw(true);
  EXPECT_TRUE(rerenders(b));
}

TEST_F(ViewObservation, AComputedValueTheViewNoLongerReadsDoesNotRenderItAgain) {
  // Depends on a but yields 0 whatever a holds, so a write to a recomputes it without a change of
  // value. A view reading just this must stay quiet, while one that also reads follows must render
  // again.
  auto constant = Signal<int>::computed([this](fw::App& app) { return a.get(app) * 0; }, app);
  auto follows = Signal<int>::computed([this](fw::App& app) { return a.get(app); }, app);
  auto draw_computed = [&](bool read_follows) {
    fw::App::DrawScope draw(app);
    fw::App::ViewScope scope(view->id());
    constant.get(app);
    if (read_follows) follows.get(app);
  };
  draw_computed(true);
  EXPECT_TRUE(rerenders(a));
  draw_computed(false);
  EXPECT_FALSE(rerenders(a));
}

TEST_F(ViewObservation, ASourceDisposedUnderTheViewsCursorLeavesOtherNodesEdgesAlone) {
  // The lambda below captures this by reference and makes no copy of the handle, so the later
  // reset drops the test's only handle to the source.
  std::optional<Signal<int>> gone(Signal<int>(0, app));
  auto draw_gone = [&](bool read_b) {
    fw::App::DrawScope draw(app);
    fw::App::ViewScope scope(view->id());
    gone->get(app);
    if (read_b) b.get(app);
  };
  draw_gone(true);
  draw_gone(false);  // the view's cursor now stands on its first edge, before the stale one
  gone.reset();
  Signal<int> c(0, app);  // drains: the edge under the cursor is freed
  Signal<int> d(0, app);
  int runs = 0;
  // Reuses the freed edge for its read of c, then links d after it.
  auto effect = tracked_effect(
      [&](fw::App& app) {
        ++runs;
        c.get(app);
        d.get(app);
      },
      app);
  t.run_until_parked();
  ASSERT_EQ(runs, 1);

  // This draw reads a where the previous one read the disposed source, so the view has to move on
  // from an edge that the effect may now own.
  draw(false);
  t.update([&](fw::App& app) { d.set(1, app); });
  EXPECT_EQ(runs, 2) << "the view's next draw must not unlink the effect's edges";
  EXPECT_TRUE(rerenders(a));
}

TEST_F(ViewObservation, AViewIsRenderedAgainOncePerFlushHoweverManyOfItsSignalsChanged) {
  draw(true);
  t.update([&](fw::App& app) {
    a.set(5, app);
    b.set(5, app);
  });
  EXPECT_EQ(notified.size(), 1u);
}

TEST_F(ViewObservation, AReleasedViewIsNotNotifiedAndLosesItsObserver) {
  draw(true);
  // The id is saved now because view is empty after the reset and can't be asked for it.
  const auto id = fw::to_u64(view->id());
  // Without this check, the missing observer at the end would prove nothing.
  ASSERT_TRUE(a.runtime()->observers.borrow()->contains(id));
  view.reset();
  t.run_until_parked();
  EXPECT_FALSE(rerenders(a));
  EXPECT_FALSE(a.runtime()->observers.borrow()->contains(id));
  // The link must be gone from both sides: no observer under the view's id, and no subscriber left
  // on a's node.
  EXPECT_EQ(a.runtime()->nodes[a.index()].subscribers_head, kNone);
}

}  // namespace
}  // namespace vorl::use
