/*
 * Runs the reactive graph inside short-lived test apps, partly through signal and effect handles
 * and partly through the runtime's own operations, and compares node flags, edge lists, queues and
 * run counts with expected values. A first run of a tracked effect needs `run_until_parked`, while
 * a write wrapped in `t.update` has its effects flushed before the update returns, so checks on
 * marks and queues sit inside the update body and checks on results after it. Logs record the
 * order of runs and destructions. A randomized test compares the graph with a model that caches
 * nothing, and the last tests cover teardown and the fixed stop texts.
 */
#include "ui-library/use/runtime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "framework/app/test_app.h"
#include "ui-library/testing/alloc_count.h"
#include "ui-library/use/effect.h"
#include "ui-library/use/signal.h"

namespace vorl::use {
namespace {

using namespace signal_node_flags;
using vorl::testing::allocations_during;
using Log = std::vector<std::string>;

// Walks the list from its head, so the result shows the order in which the latest run first read
// its sources. Tests compare it as a sequence, not as a set.
std::vector<std::uint32_t> sources_of(const ReactiveRuntime& rt, std::uint32_t node) {
  std::vector<std::uint32_t> out;
  for (auto e = rt.nodes[node].sources_head; e != kNone; e = rt.edges[e].next_in_sources) {
    out.push_back(rt.edges[e].source);
  }
  return out;
}

// Follows the other pair of links of the same edges. An edge removed from the target's side alone
// would still be counted here.
std::size_t subscriber_count(const ReactiveRuntime& rt, std::uint32_t node) {
  std::size_t n = 0;
  for (auto e = rt.nodes[node].subscribers_head; e != kNone; e = rt.edges[e].next_in_subscribers) {
    ++n;
  }
  return n;
}

// Tells whether the slot is free now, not whether a certain node still lives: once the slot is
// reused this is false again, and the generation has to be compared instead.
bool is_vacant(const ReactiveRuntime& rt, std::uint32_t node) {
  return std::holds_alternative<node_kind::Vacant>(rt.nodes[node].kind);
}

// Adds "drop NAME" to a log when destroyed (moved-from copies stay quiet).
struct Noisy {
  Log* log;
  std::string name;
  Noisy(Log* l, std::string n) : log(l), name(std::move(n)) {}
  // Takes the log pointer away from the source, so however often a value is moved on its way into
  // a node, one object reports the drop. The name is copied.
  Noisy(Noisy&& other) noexcept : log(std::exchange(other.log, nullptr)), name(other.name) {}
  Noisy& operator=(Noisy&&) = delete;
  ~Noisy() {
    if (log != nullptr) log->push_back("drop " + name);
  }
};

TEST(ReactiveRuntime, TrackingKeepsOneEdgePerSourceReusesThemAndUnlinksWhatIsNotReadAgain) {
  fw::TestApp t;
  auto& app = t.app();
  Signal<int> a(1, app);
  Signal<int> b(2, app);
  Signal<bool> use_b(true, app);
  auto sum = Signal<int>::computed(
      [=](fw::App& app) {
        int v = a.get(app) + a.get(app);  // the same source twice in one run: one edge
        if (use_b.get(app)) v += b.get(app);
        return v;
      },
      app);
  auto& rt = *sum.runtime();
  EXPECT_EQ(sum.get(app), 4);
  EXPECT_EQ(sources_of(rt, sum.index()),
            (std::vector<std::uint32_t>{a.index(), use_b.index(), b.index()}));

  const auto edges = rt.edges.size();
  // The write marks `sum` but does not compute it. It stays outside the measured call, which
  // therefore covers the lazy recomputation alone.
  a.set(5, app);
  int value = 0;
  // The recomputation reads `a`, `use_b` and `b` in the same order as before, so the existing
  // edges are confirmed one by one. The value is 5 + 5 + 2 = 12.
  EXPECT_EQ(allocations_during([&] { value = sum.get(app); }), 0u);
  EXPECT_EQ(value, 12);
  EXPECT_EQ(rt.edges.size(), edges);
  // The unchanged arena size shows that no edge was added; the empty free list shows that none was
  // dropped either.
  EXPECT_TRUE(rt.free_edges.empty());

  // The next run stops after `use_b`, giving 5 + 5 = 10. The edge to `b` is not confirmed in that
  // run, so finishing it unlinks the edge from both lists.
  use_b.set(false, app);
  EXPECT_EQ(sum.get(app), 10);
  EXPECT_EQ(sources_of(rt, sum.index()), (std::vector<std::uint32_t>{a.index(), use_b.index()}));
  EXPECT_EQ(subscriber_count(rt, b.index()), 0u);
}

TEST(ReactiveRuntime, AnEqualRecomputedValueLeavesItsReadersClean) {
  fw::TestApp t;
  auto& app = t.app();
  Signal<int> a(1, app);
  int computations = 0;
  auto parity = Signal<int>::computed(
      [=, &computations](fw::App& app) {
        ++computations;
        return a.get(app) % 2;
      },
      app);
  int runs = 0;
  auto effect = tracked_effect([=, &runs](fw::App& app) { ++runs, parity.get(app); }, app);
  t.run_until_parked();
  ASSERT_EQ(runs, 1);

  // 1 % 2 and 3 % 2 are both 1. The write marks `parity` dirty and the effect check; the flush
  // recomputes `parity`, finds an equal value and leaves the effect alone. Hence two computations
  // but still one run.
  t.update([&](fw::App& app) { a.set(3, app); });
  EXPECT_EQ(computations, 2);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(parity.runtime()->nodes[effect.effect().index].flags & (DIRTY | CHECK), 0);

  // 4 % 2 is 0, so this time the recomputed value differs and the same check ends in a run.
  t.update([&](fw::App& app) { a.set(4, app); });
  EXPECT_EQ(runs, 2);
}

TEST(ReactiveRuntime, AWriteMarksDirectReadersDirtyAndFurtherReadersCheckAndQueuesAnEffectOnce) {
  fw::TestApp t;
  auto& app = t.app();
  Signal<int> s(1, app);
  auto c1 = Signal<int>::computed([=](fw::App& app) { return s.get(app) * 2; }, app);
  auto c2 = Signal<int>::computed([=](fw::App& app) { return c1.get(app) + 1; }, app);
  int runs = 0;
  // Reached three times by one write: through s, through c1 and through c2.
  auto effect = tracked_effect(
      [=, &runs](fw::App& app) {
        ++runs;
        s.get(app);
        c1.get(app);
        c2.get(app);
      },
      app);
  t.run_until_parked();
  auto& rt = *s.runtime();
  const auto e = effect.effect().index;

  // The marks are visible only between the write and the flush at the end of this update, so they
  // are read inside the body.
  t.update([&](fw::App& app) {
    s.set(2, app);
    EXPECT_EQ(rt.nodes[c1.index()].flags & (DIRTY | CHECK), DIRTY);
    EXPECT_EQ(rt.nodes[c2.index()].flags & (DIRTY | CHECK), CHECK);
    // The effect reads `s` directly and is also reached through `c1` and `c2`. Only DIRTY is
    // required here; whether CHECK is set beside it is left open.
    EXPECT_NE(rt.nodes[e].flags & DIRTY, 0);
    EXPECT_NE(rt.nodes[e].flags & QUEUED, 0);
    EXPECT_EQ(rt.effect_queue.borrow()->size(), 1u);
  });
  EXPECT_EQ(runs, 2);
  // 2 * 2 + 1 = 5.
  EXPECT_EQ(c2.get_untracked(app), 5);
}

TEST(ReactiveRuntime, EffectsQueuedDuringTheFlushRunInItsNextPassAndSelfWritesDoNotRequeue) {
  fw::TestApp t;
  auto& app = t.app();
  Signal<int> x(0, app);
  Signal<int> y(0, app);
  Log log;
  // Writes the signal it just read: that write does not queue it again.
  auto counter = tracked_effect(
      [=, &log](fw::App& app) {
        auto v = x.get(app);
        log.push_back("x " + std::to_string(v));
        // The bound keeps a failure finite: if a write to its own source queued the effect again,
        // the log would show "x 2" up to "x 10" and the test would fail instead of looping.
        if (v > 0 && v < 10) x.set(v + 1, app);
        y.set(v, app);
      },
      app);
  auto follower = watch(
      y, [&](const int& v, fw::App&) { log.push_back("y " + std::to_string(v)); }, app);
  t.run_until_parked();
  // Drops what the first runs logged, such as "x 0", so the log below holds the effects of one
  // update.
  log.clear();

  t.update([&](fw::App& app) {
    x.set(1, app);
    log.push_back("update body ends");
  });
  log.push_back("update returned");
  // The write queues `counter`, which runs after the body with 1. Its write to `y` queues
  // `follower` while the flush is under way, and the flush goes on until that has run too, still
  // before the update returns. `x` ends at 2 without a second "x" entry.
  EXPECT_EQ(log, (Log{"update body ends", "x 1", "y 1", "update returned"}));
  EXPECT_EQ(x.get_untracked(app), 2);
}

TEST(ReactiveRuntime, AReleasedNodeWaitsForTheNextDrain) {
  fw::TestApp t;
  auto& app = t.app();
  // The optional lets the test drop the handle at a chosen moment; index and generation are saved
  // first because they can't be asked for afterwards.
  std::optional<Signal<int>> a(Signal<int>(1, app));
  auto rt = a->runtime();
  const auto index = a->index();
  const auto generation = a->generation();

  a.reset();
  EXPECT_FALSE(is_vacant(*rt, index));
  EXPECT_EQ(*rt->release_queue.borrow(), std::vector<std::uint32_t>{index});

  // Retained again before the drain: it survives the drain.
  auto again = Signal<int>::from_node(rt, index);
  // Creating a signal drains the release queue. The index is still in it, but the count is back
  // above 0, so the node is passed over and keeps its value.
  Signal<int> other(2, app);
  EXPECT_FALSE(is_vacant(*rt, index));
  EXPECT_EQ(again.get(app), 1);

  { auto drop = std::move(again); }
  other.set(3, app);  // a write drains
  EXPECT_TRUE(is_vacant(*rt, index));
  // The raised generation is what makes an old `NodeRef` to this slot stop matching once another
  // node moves in.
  EXPECT_EQ(rt->nodes[index].generation, generation + 1);

  // A queued index whose node is already gone is skipped; the slot is freed once.
  std::optional<Signal<int>> b(Signal<int>(4, app));
  const auto b_index = b->index();
  b.reset();
  // Disposes the node while its index still waits in the release queue, which leaves a stale entry
  // for the next drain.
  dispose_node(*rt, b_index);
  Signal<int> third(5, app);  // a creation drains (and takes the freed slot)
  EXPECT_EQ(third.index(), b_index);
  // Had the drain freed the slot a second time, one entry would remain after `third` took the
  // other, and a later node would be given the slot that `third` occupies.
  EXPECT_EQ(std::count(rt->free_nodes.begin(), rt->free_nodes.end(), b_index), 0);

  // Nor is an effect that took the slot meanwhile: effects are never owned by handles.
  std::optional<Signal<int>> c(Signal<int>(6, app));
  const auto c_index = c->index();
  c.reset();
  dispose_node(*rt, c_index);
  int runs = 0;
  auto effect = tracked_effect(
      [&](fw::App& app) {
        ++runs;
        // The read gives the effect a source; without one it would end after its first run and the
        // check for a live effect below would fail.
        third.get(app);
      },
      app);
  // The rest proves something only if the effect really sits in the slot that the stale entry
  // names, so the test stops here otherwise. Effects have a count of 0 as well, so the count alone
  // can't tell this one from a released signal.
  ASSERT_EQ(effect.effect().index, c_index);
  Signal<int> fourth(7, app);  // drains
  t.run_until_parked();
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(effect.is_live());
}

TEST(ReactiveRuntime, EffectsEndWithTheirLastSourceOrWhenTheyAskTo) {
  fw::TestApp t;
  auto& app = t.app();
  std::optional<Signal<int>> a(Signal<int>(1, app));
  int watch_runs = 0;
  auto watcher = watch(
      *a, [&](const int&, fw::App&) { ++watch_runs; }, app);
  a.reset();
  Signal<int> drain(0, app);  // the drain disposes `a`, and the watch with it
  EXPECT_FALSE(watcher.is_live());
  // Losing its last source ends the watch without running it: a disposal is not a change of value.
  EXPECT_EQ(watch_runs, 0);

  // A run that reads nothing, and a run that returns false, end the effect.
  auto reads_nothing = tracked_effect([](fw::App&) {}, app);
  Signal<int> b(2, app);
  int once_runs = 0;
  // The first change makes `once_runs` 1, and 1 < 1 is false, so the effect asks to go during its
  // first run. The second write below then finds nothing to run.
  auto once = watch(
      b, [&](const int&, fw::App&) { return ++once_runs < 1; }, app);
  t.run_until_parked();
  EXPECT_FALSE(reads_nothing.is_live());
  t.update([&](fw::App& app) { b.set(4, app); });
  t.update([&](fw::App& app) { b.set(5, app); });
  EXPECT_EQ(once_runs, 1);
  EXPECT_FALSE(once.is_live());
}

TEST(ReactiveRuntime, AnEffectWithOtherSourcesSurvivesTheDisposalOfOne) {
  fw::TestApp t;
  auto& app = t.app();
  std::optional<Signal<int>> a(Signal<int>(1, app));
  Signal<int> b(2, app);
  auto rt = b.runtime();
  // A `NodeRef` does not count as a handle, so `a.reset()` still brings the node's count to 0.
  const auto a_node = a->node();
  int runs = 0;
  // Follows both nodes without holding a handle of either.
  auto effect = tracked_effect(
      [&, rt, a_node](fw::App& app) {
        ++runs;
        // The check has to come before the read: after the disposal the index may name another
        // node, and tracking it would tie the effect to a signal it has nothing to do with.
        if (node_is_live(*rt, a_node)) track_read(*rt, a_node.index);
        b.get(app);
      },
      app);
  t.run_until_parked();
  a.reset();
  // This creation disposes `a` first and can then take over its slot, so the check that follows
  // relies on the generation and not on the slot being vacant.
  Signal<int> drain(0, app);
  EXPECT_FALSE(node_is_live(*rt, a_node));
  EXPECT_TRUE(effect.is_live());
  t.update([&](fw::App& app) { b.set(3, app); });
  // One first run and one for the write to `b`; the disposal of `a` adds none.
  EXPECT_EQ(runs, 2);
}

TEST(ReactiveRuntime, AQueuedEffectDisposedBeforeTheFlushIsSkipped) {
  fw::TestApp t;
  auto& app = t.app();
  Signal<int> s(1, app);
  int runs = 0;
  auto effect = watch(
      s, [&](const int&, fw::App&) { ++runs; }, app);
  // The write queues the effect and the disposal follows before the flush. The queue holds index
  // and generation, so its entry no longer names a live node when the flush reaches it.
  t.update([&](fw::App& app) {
    s.set(2, app);
    effect.dispose();
  });
  EXPECT_EQ(runs, 0);
}

TEST(ReactiveRuntime, AnEffectDisposedDuringItsOwnRunLosesItsCallableAfterTheRun) {
  fw::TestApp t;
  auto& app = t.app();
  Signal<int> s(1, app);
  Log log;
  // Declared before the watch is made, because the callable captures it by reference and uses it
  // to dispose the effect from within.
  EffectDisposer self;
  self = watch(
      s,
      [&, noisy = std::make_shared<Noisy>(&log, "callable")](const int&, fw::App&) {
        log.push_back("run begins");
        self.dispose();
        log.push_back("run ends");
      },
      app);
  t.update([&](fw::App& app) { s.set(2, app); });
  // The captures must outlive the call that is using them, so "drop callable" may not appear
  // before "run ends", although the node is disposed between the two log lines.
  EXPECT_EQ(log, (Log{"run begins", "run ends", "drop callable"}));
}

TEST(ReactiveRuntime, ReRunsThatReadTheSameSourcesInTheSameOrderAllocateNothing) {
  fw::TestApp t;
  auto& app = t.app();
  std::vector<Signal<int>> sources;
  for (int i = 0; i < 8; ++i) sources.emplace_back(i, app);
  auto total = Signal<int>::computed(
      [sources](fw::App& app) {
        int sum = 0;
        for (const auto& s : sources) sum += s.get(app);
        return sum;
      },
      app);
  int seen = 0;
  auto effect = tracked_effect(
      [=, &seen](fw::App& app) {
        seen = total.get(app);
        for (const auto& s : sources) seen += s.get(app);
      },
      app);
  auto rt = total.runtime();
  auto view = app.new_entity<int>(0);

  // The write itself is left out: scheduling the flush is the app's deferral, not the graph's.
  // The view leaves out the written signal for the same reason (a re-render is the app's notify).
  auto reflush_and_redraw = [&] {
    // Flushes directly instead of waiting for the app, so the measured part holds the
    // recomputation and the effect's run but not the app's scheduling.
    flush_effects(*rt, app);
    // A fresh draw scope per cycle makes the view's reads a new tracking run, which has to reuse
    // the edges of the draw before it.
    fw::App::DrawScope draw(app);
    fw::App::ViewScope scope(view.id());
    for (std::size_t i = 0; i < sources.size(); ++i) {
      if (i != 3) sources[i].get(app);
    }
  };
  for (int i = 0; i < 3; ++i) {  // warms the queues' storage
    sources[3].set(100 + i, app);
    reflush_and_redraw();
  }
  for (int i = 0; i < 3; ++i) {
    sources[3].set(200 + i, app);
    EXPECT_EQ(allocations_during(reflush_and_redraw), 0u) << "cycle " << i;
  }
  // The sources start as 0 to 7, which add up to 28. Source 3 ends at 202, so the sum is 28 - 3 +
  // 202 = 227, and the effect counts it twice: once through `total` and once by reading the
  // sources itself.
  EXPECT_EQ(seen, 2 * (28 - 3 + 202));
  t.run_until_parked();
}

// ---- Against a model that recomputes everything ----

struct ModelNode {
  // The order matters: the random graphs cast 1 to 3 to this type to get a computed kind, so
  // `Plain` has to stay 0.
  enum Kind { Plain, Sum, Half, Pick } kind = Plain;
  std::vector<int> inputs;  // earlier nodes
  int value = 0;            // plain nodes
};

// What a computed node or an effect reads and makes of it, over any way of reading a node.
int evaluate(const ModelNode& node, const std::function<int(int)>& read) {
  switch (node.kind) {
    case ModelNode::Plain:
      return node.value;
    case ModelNode::Sum: {
      int sum = 0;
      for (int input : node.inputs) sum += read(input);
      // The remainder makes different inputs give equal results, for example 3 + 4 and 0 + 0 both
      // give 0, so recomputations that change nothing occur as well.
      return sum % 7;
    }
    case ModelNode::Half:
      return read(node.inputs[0]) / 2;
    case ModelNode::Pick:
      // Reads the first input and then just one of the other two, so the set of sources can change
      // from run to run.
      return read(node.inputs[0]) % 2 != 0 ? read(node.inputs[1]) : read(node.inputs[2]);
  }
  return 0;
}

TEST(ReactiveRuntime, AgreesWithRecomputingEverythingOnRandomGraphs) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    std::mt19937 rng(seed);
    // A plain remainder of the generator's output gives the same graphs with any standard library
    // for a given seed, so a reported seed can be replayed; the standard distributions do not
    // promise that.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    constexpr int kPlain = 8;
    constexpr int kComputed = 40;
    constexpr int kEffects = 12;

    std::vector<ModelNode> model(kPlain + kComputed);
    for (int i = kPlain; i < kPlain + kComputed; ++i) {
      auto& node = model[i];
      node.kind = static_cast<ModelNode::Kind>(1 + pick(3));
      const int inputs = node.kind == ModelNode::Half ? 1 : node.kind == ModelNode::Pick ? 3 : 2;
      // An input's index is below the node's own, so the graph has no cycles and the model's
      // recursion ends. The same input may be picked twice.
      for (int k = 0; k < inputs; ++k) node.inputs.push_back(pick(i));
    }
    std::vector<ModelNode> effects(kEffects);
    for (auto& effect : effects) {
      effect.kind = pick(2) == 0 ? ModelNode::Sum : ModelNode::Pick;
      const int inputs = effect.kind == ModelNode::Pick ? 3 : 2;
      for (int k = 0; k < inputs; ++k) effect.inputs.push_back(pick(kPlain + kComputed));
    }
    auto naive = [&](int index) {
      // Recomputes down to the plain nodes on each call and stores nothing, so the answer depends
      // on the current plain values alone.
      std::function<int(int)> value = [&](int i) { return evaluate(model[i], value); };
      return value(index);
    };
    // An effect runs when what it reads differs from what it read in its latest run.
    auto observation = [&](const ModelNode& effect) {
      // The sequence of values is enough to compare two runs: a `Pick` chooses its branch by the
      // first value, so equal sequences also mean that the same nodes were read.
      std::vector<int> seen;
      evaluate(effect, [&](int i) {
        seen.push_back(naive(i));
        return seen.back();
      });
      return seen;
    };

    fw::TestApp t;
    auto& app = t.app();
    // The computed functions hold this vector by reference and index it when they run, so its
    // growth while the graph is built does not matter to them.
    std::vector<Signal<int>> nodes;
    for (int i = 0; i < kPlain + kComputed; ++i) {
      if (model[i].kind == ModelNode::Plain) {
        nodes.emplace_back(model[i].value, app);
      } else {
        nodes.push_back(Signal<int>::computed(
            [&model, &nodes, i](fw::App& app) {
              return evaluate(model[i], [&](int k) { return nodes[k].get(app); });
            },
            app));
      }
    }
    std::vector<int> runs(kEffects, 0);
    // Starts at 1 because a tracked effect is queued when it is created; those first runs happen
    // in `run_until_parked` below.
    std::vector<int> expected_runs(kEffects, 1);
    std::vector<std::vector<int>> last_seen;
    std::vector<EffectDisposer> disposers;
    for (int e = 0; e < kEffects; ++e) {
      disposers.push_back(tracked_effect(
          [&, e](fw::App& app) {
            ++runs[e];
            evaluate(effects[e], [&](int k) { return nodes[k].get(app); });
          },
          app));
      last_seen.push_back(observation(effects[e]));
    }
    t.run_until_parked();

    for (int step = 0; step < 150; ++step) {
      std::vector<int> written;
      const int writes = 1 + pick(3);
      for (int w = 0; w < writes; ++w) {
        int target = pick(kPlain);
        // A node is written at most once per update. Written twice, it could go from 2 to 3 and
        // back to 2, which marks its readers dirty although the model sees no difference.
        if (std::find(written.begin(), written.end(), target) == written.end()) {
          written.push_back(target);
        }
      }
      t.update([&](fw::App& app) {
        for (int target : written) {
          // The new value may equal the old one. The model then expects no run, so such a write
          // must not run an effect either.
          model[target].value = pick(5);
          nodes[target].set(model[target].value, app);
        }
      });
      for (int e = 0; e < kEffects; ++e) {
        auto seen = observation(effects[e]);
        if (seen != last_seen[e]) {
          // Up to three writes share one flush, so an effect's expected count rises by one at most
          // per step.
          ++expected_runs[e];
          last_seen[e] = std::move(seen);
        }
      }
      ASSERT_EQ(runs, expected_runs) << "seed " << seed << " step " << step;
      // Reading a computed node brings it up to date, so the full comparison is made at every
      // tenth step only; in between, nodes that no effect reads stay marked across several writes.
      if (step % 10 == 0) {
        for (int i = 0; i < kPlain + kComputed; ++i) {
          ASSERT_EQ(nodes[i].get_untracked(app), naive(i))
              << "seed " << seed << " step " << step << " node " << i;
        }
      }
    }
  }
}

TEST(ReactiveRuntime, HandlesCapturedByEffectsDoNotKeepTheGraphAliveAfterTheAppEnds) {
  Log log;
  std::weak_ptr<ReactiveRuntime> weak;
  {
    fw::TestApp t;
    auto& app = t.app();
    Signal<Noisy> held(Noisy(&log, "value"), app);
    weak = held.runtime();
    auto effect =
        tracked_effect([held](fw::App& app) { held.with(app, [](const Noisy&) {}); }, app);
    // The effect has to be there still when the app ends: its callable holds a handle, the handle
    // holds the runtime, and the runtime holds the effect. Ending the app must break that ring.
    effect.detach();
    t.run_until_parked();
  }
  EXPECT_EQ(log, Log{"drop value"});
  EXPECT_TRUE(weak.expired());
}

TEST(ReactiveRuntime, AHandleLetGoAfterTheAppEndsTakesWhatItsValueHolds) {
  // As a view's query observer, released with the entities after the app's globals, whose value
  // holds an entry with signals of its own.
  Log log;
  std::weak_ptr<ReactiveRuntime> weak;
  std::optional<Signal<std::shared_ptr<Signal<Noisy>>>> late;
  {
    fw::TestApp t;
    auto& app = t.app();
    auto inner = std::make_shared<Signal<Noisy>>(Noisy(&log, "inner"), app);
    weak = inner->runtime();
    // Moves the pointer into the node, so the graph's own value is now what keeps the inner signal
    // alive, and that signal in turn refers to the same runtime.
    late.emplace(std::move(inner), app);
  }
  EXPECT_EQ(log, Log{});
  // No later creation, write or flush will drain the queue, so letting go of this last outside
  // handle must itself lead to the disposal of the value and of the inner signal.
  late.reset();
  EXPECT_EQ(log, Log{"drop inner"});
  EXPECT_TRUE(weak.expired());
}

TEST(ReactiveRuntimeDeathTest, AComputedValueThatReadsItselfStopsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The function needs the handle that its own creation returns, so it looks it up when it runs,
  // through a weak pointer that does not make the callable an owner of its handle. The `get`
  // starts the run, and the read inside meets the node while it is still computing.
  EXPECT_DEATH(
      {
        fw::TestApp t;
        auto& app = t.app();
        auto self = std::make_shared<std::optional<Signal<int>>>();
        *self = Signal<int>::computed(
            [weak = std::weak_ptr(self)](fw::App& app) { return (*weak.lock())->get(app) + 1; },
            app);
        (*self)->get(app);
      },
      "a computed signal read itself while computing");
}

TEST(ReactiveRuntimeDeathTest, ABrokenNodeStopsTheProgramWithItsFixedText) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        fw::TestApp t;
        auto rt = reactive_runtime_for_app(t.app());
        auto node = alloc_node(*rt, 0, nullptr, node_kind::Plain{});
        Signal<int>::from_node(rt, node.index);
      },
      "node without a value");

  // A computed node whose function never stores a value.
  struct Forgetful final : ComputeCallable {
    // Returns "unchanged" and leaves the optional in the slot empty, so the read that triggered
    // the run has no value to hand out. The DIRTY flag given to the node below is what makes that
    // first read call it.
    bool operator()(ValueSlot&, fw::App&) noexcept override { return false; }
  };
  EXPECT_DEATH(
      {
        fw::TestApp t;
        auto rt = reactive_runtime_for_app(t.app());
        auto node =
            alloc_node(*rt, COMPUTED | DIRTY, std::make_unique<ValueSlotOf<std::optional<int>>>(),
                       node_kind::Computed{std::make_shared<Forgetful>()});
        Signal<int>::from_node(rt, node.index).get(t.app());
      },
      "computed value");

  // A node not recomputable as computed, and an index past the arena.
  EXPECT_DEATH(
      {
        fw::TestApp t;
        auto rt = reactive_runtime_for_app(t.app());
        auto node = alloc_node(*rt, 0, std::make_unique<ValueSlotOf<int>>(0), node_kind::Plain{});
        recompute_node(*rt, t.app(), node.index);
      },
      "internal error: entered unreachable code: not a computed node");
  // The arena holds one node at index 0, so index 1 is the first one past its end, and the checked
  // access stops the program before any field is read.
  EXPECT_DEATH(
      {
        fw::TestApp t;
        auto rt = reactive_runtime_for_app(t.app());
        Signal<int> one(0, t.app());
        ensure_node_fresh(*rt, t.app(), one.index() + 1);
      },
      "index out of bounds: the len is 1 but the index is 1");
}

}  // namespace
}  // namespace vorl::use
