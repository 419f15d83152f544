/*
 * Exercises signal handles against a live reactive graph: which writes reach a watcher, when a
 * computed signal runs, how global signals are shared and which misuses end the program. Tests
 * make their own TestApp, since a signal needs an app's runtime to live in. Writes whose
 * notifications are counted go through `t.update`, because watchers run in the flush at its end.
 * Several tests look straight at the runtime's nodes, edges and counts to check bookkeeping that
 * reading a value can't show.
 */
#include "ui-library/use/signal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "framework/app/test_app.h"
#include "ui-library/use/effect.h"
#include "ui-library/use/global_signal.h"

namespace vorl::use {
namespace {

// Counts the runs of a watch on `signal`.
template <class T>
struct RunCounter {
  int runs = 0;
  EffectDisposer effect;
  // The callback holds `this`, so a counter must stay where it was built while its effect lives.
  // Building one leaves `runs` at 0: the NaN test makes three writes and expects exactly 3.
  RunCounter(const Signal<T>& signal, fw::App& app)
      : effect(watch(
            signal, [this](const T&, fw::App&) { ++runs; }, app)) {}
};

TEST(Signal, WritesNotifyAccordingToTheirKind) {
  fw::TestApp t;
  auto& app = t.app();
  Signal<std::string> text(std::string("a"), app);
  RunCounter<std::string> counter(text, app);
  struct Case {
    const char* what;
    std::function<void(fw::App&)> write;
    int notified;
  };
  // The cases share `text` and depend on their order: it goes from "a" to "b", stays "b" through
  // set_always and the empty update, and is what replace then returns.
  const Case cases[] = {
      {"set to an equal value", [&](fw::App& app) { text.set("a", app); }, 0},
      {"set to another value", [&](fw::App& app) { text.set("b", app); }, 1},
      {"set_always to an equal value", [&](fw::App& app) { text.set_always("b", app); }, 1},
      {"update that changes nothing", [&](fw::App& app) { text.update(app, [](std::string&) {}); },
       1},
      {"replace", [&](fw::App& app) { EXPECT_EQ(text.replace("c", app), "b"); }, 1},
  };
  for (const auto& c : cases) {
    const int before = counter.runs;
    t.update(c.write);
    EXPECT_EQ(counter.runs - before, c.notified) << c.what;
  }
  EXPECT_EQ(text.get(app), "c");
}

TEST(Signal, ANanAlwaysCountsAsAChange) {
  fw::TestApp t;
  auto& app = t.app();
  Signal<float> value(0.5F, app);
  RunCounter<float> counter(value, app);
  // `set` skips a write only when `==` holds, and NaN == NaN is false, so the second and third
  // writes notify as well as the one that replaces 0.5.
  for (int i = 0; i < 3; ++i) {
    t.update([&](fw::App& app) { value.set(std::numeric_limits<float>::quiet_NaN(), app); });
  }
  EXPECT_EQ(counter.runs, 3);
  EXPECT_TRUE(std::isnan(value.get(app)));
}

TEST(Signal, AComputedSignalAcceptsOnlyItsOwnValue) {
  fw::TestApp t;
  auto& app = t.app();
  Signal<int> source(2, app);
  int computations = 0;
  auto doubled = Signal<int>::computed(
      [=, &computations](fw::App& app) {
        ++computations;
        return source.get(app) * 2;
      },
      app);
  EXPECT_EQ(computations, 0);  // nothing until the first read
  // `set` has to read a computed signal to compare, so this runs the first computation: 2 * 2 = 4
  // equals the argument and the call returns. Any other number would stop the program.
  doubled.set(4, app);
  EXPECT_EQ(computations, 1);
  EXPECT_EQ(doubled.get(app), 4);
  EXPECT_EQ(computations, 1);
  source.set(5, app);
  // An untracked read still brings a stale computed value up to date; it only leaves out the
  // subscription.
  EXPECT_EQ(doubled.get_untracked(app), 10);
}

TEST(Signal, AReadOutsideComputationsAndDrawingSubscribesNobody) {
  fw::TestApp t;
  auto& app = t.app();
  Signal<int> value(1, app);
  EXPECT_EQ(value.get(app), 1);
  value.with(app, [](const int&) {});
  const auto& rt = *value.runtime();
  // Both reads above are of the tracked kind, yet with no reader active they must leave neither a
  // subscriber on the node nor an edge in the graph.
  EXPECT_EQ(rt.nodes[value.index()].subscribers_head, kNone);
  EXPECT_TRUE(rt.edges.empty());
}

// Without `initial` the signal starts at false, and without `in_registry` it is stored as a global
// of its own.
struct Flag {
  using Value = bool;
};
struct Greeting {
  using Value = std::string;
  static std::string initial() { return "hello"; }
};

TEST(Signal, AGlobalSignalIsMadeOncePerMarkerWithItsInitialValue) {
  fw::TestApp t;
  auto& app = t.app();
  int installed = 0;
  auto observed = app.observe_global<GlobalSignal<Greeting>>([&](fw::App&) { ++installed; });
  auto first = global_signal<Greeting>(app);
  auto second = global_signal<Greeting>(app);
  EXPECT_EQ(first, second);
  EXPECT_EQ(second.get(app), "hello");
  EXPECT_FALSE(global_signal<Flag>(app).get(app));
  EXPECT_NE(global_signal<Flag>(app).index(), first.index());
  t.run_until_parked();
  EXPECT_EQ(installed, 1);

  // The app keeps its count: dropping every handle of ours leaves the node alive.
  const auto index = first.index();
  // Copied out before the moves below, which leave `first` without a runtime.
  const auto rt = first.runtime();
  {
    auto drop_a = std::move(first);
    auto drop_b = std::move(second);
  }
  // Creating a signal first drains the released nodes, so a node whose count had dropped to zero
  // would be disposed here, before the checks.
  Signal<int> drain(0, app);
  EXPECT_EQ(rt->nodes[index].refcount, 1u);
  EXPECT_EQ(global_signal<Greeting>(app).get(app), "hello");
}

struct Online {
  using Value = bool;
  static constexpr bool in_registry = true;
};
struct Retries {
  using Value = int;
  static constexpr bool in_registry = true;
  static int initial() { return 3; }
};

TEST(Signal, ARegistryGlobalSignalIsMadeOncePerMarkerAndTheRegistryOnce) {
  fw::TestApp t;
  auto& app = t.app();
  int registry_changes = 0;
  auto observed = app.observe_global<GlobalSignalRegistry>([&](fw::App&) { ++registry_changes; });
  EXPECT_FALSE(global_signal<Flag>(app).get(app));
  EXPECT_FALSE(app.has_global<GlobalSignalRegistry>()) << "the direct form makes no registry";

  auto first = global_signal<Retries>(app);
  auto second = global_signal<Retries>(app);
  EXPECT_EQ(first, second);
  EXPECT_EQ(second.get(app), 3);
  // A registry marker is found through the one registry global, so no global of its own type may
  // appear.
  EXPECT_FALSE(app.has_global<GlobalSignal<Retries>>());
  auto online = global_signal<Online>(app);
  EXPECT_FALSE(online.get(app));
  EXPECT_NE(online.index(), first.index());
  t.run_until_parked();
  EXPECT_EQ(registry_changes, 1) << "making the registry tells; adding to it does not";

  // A write through one handle is seen through the next one found.
  t.update([&](fw::App& app) { first.set(4, app); });
  EXPECT_EQ(global_signal<Retries>(app).get(app), 4);

  // The registry keeps its count after ours are gone.
  const auto index = first.index();
  const auto rt = first.runtime();
  {
    auto drop_a = std::move(first);
    auto drop_b = std::move(second);
  }
  Signal<int> drain(0, app);
  EXPECT_EQ(rt->nodes[index].refcount, 1u);
}

TEST(Signal, TwoAppsKeepTwoGraphs) {
  fw::TestApp a;
  fw::TestApp b(a.shared_dispatcher());
  Signal<int> in_a(1, a.app());
  Signal<int> in_b(1, b.app());
  // Both apps run on one dispatcher but keep separate runtimes, so equal node indexes in the two
  // would still mean different signals.
  EXPECT_NE(in_a.runtime(), in_b.runtime());
  EXPECT_EQ(in_a.runtime()->app, a.app().id().value);
}

TEST(SignalDeathTest, MisuseStopsTheProgramWithItsFixedText) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* const kComputedSet = "a computed signal can't be set";
  // The fixture is built inside the EXPECT_DEATH statement, so the app and its signals belong to
  // the child process that dies.
  auto with_computed = [](auto use) {
    fw::TestApp t;
    Signal<int> source(1, t.app());
    auto computed = Signal<int>::computed([=](fw::App& app) { return source.get(app); }, t.app());
    use(computed, t.app());
  };
  EXPECT_DEATH(with_computed([](auto& c, fw::App& app) { c.set(2, app); }), kComputedSet);
  // The value equals the current 1 on purpose: unlike `set`, set_always refuses a computed signal
  // before any comparison.
  EXPECT_DEATH(with_computed([](auto& c, fw::App& app) { c.set_always(1, app); }), kComputedSet);
  EXPECT_DEATH(with_computed([](auto& c, fw::App& app) { c.update(app, [](int&) {}); }),
               kComputedSet);

  const char* const kWrongApp = "a signal was used with an App it does not belong to";
  auto across_apps = [](auto use) {
    fw::TestApp a;
    fw::TestApp b(a.shared_dispatcher());
    Signal<int> in_a(1, a.app());
    use(in_a, b.app());
  };
  // The value must differ from 1, since `set` returns on an equal one before begin_write is given
  // the app.
  EXPECT_DEATH(across_apps([](auto& s, fw::App& other) { s.set(2, other); }), kWrongApp);
  EXPECT_DEATH(across_apps([](auto& s, fw::App& other) { s.set_always(1, other); }), kWrongApp);
  EXPECT_DEATH(across_apps([](auto& s, fw::App& other) {
                 auto w = watch(
                     s, [](const int&, fw::App&) {}, other);
               }),
               kWrongApp);
  // A drain of released nodes with another app.
  EXPECT_DEATH(across_apps([](auto& s, fw::App& other) {
                 // Keeps the runtime reachable after the move empties `s`. The inner block then
                 // drops the last handle, which leaves a released node for the drain.
                 auto rt = s.runtime();
                 { auto gone = std::move(s); }
                 flush_released_nodes(*rt, other);
               }),
               kWrongApp);
}

}  // namespace
}  // namespace vorl::use
