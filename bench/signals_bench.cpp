// The reactive graph: reads outside any computation, computed re-reads, propagation through a
// chain and a wide fan-out of computed values, a write with many subscribed effects, and the
// re-reads of a view while it draws. Sizes 1,000 and 10,000 side by side show how each grows;
// "allocs" counts allocations per iteration (the steady path should show none). Beside them one
// save of the "backup-prefs" setting's text, whose goal is one allocation: its 128-byte buffer.

#include <benchmark/benchmark.h>

#include <vector>

#include "framework/app/test_app.h"
#include "src/settings/prefs.h"
#include "ui-library/use/effect.h"
#include "ui-library/use/signal.h"
#include "ui-library/use/storage.h"
// This program counts allocations with the test programs' counting allocator, taken in whole.
#include "ui-library/testing/alloc_count.cpp"

namespace {

using vorl::use::EffectDisposer;
using vorl::use::Signal;

void report_allocations(benchmark::State& state, std::size_t before) {
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(vorl::testing::allocation_count() - before),
                         benchmark::Counter::kAvgIterations);
}

void BM_ReadOutsideComputations(benchmark::State& state) {
  fw::TestApp t;
  Signal<int> value(42, t.app());
  const auto before = vorl::testing::allocation_count();
  for (auto _ : state) benchmark::DoNotOptimize(value.get(t.app()));
  report_allocations(state, before);
}
BENCHMARK(BM_ReadOutsideComputations);

void BM_SerializeBackupPrefsSetting(benchmark::State& state) {
  fw::TestApp t;
  Signal<velpra::settings::BackupPrefs> value(velpra::settings::BackupPrefs{}, t.app());
  const std::weak_ptr<vorl::use::ReactiveRuntime> runtime = value.runtime();
  const auto before = vorl::testing::allocation_count();
  for (auto _ : state) {
    benchmark::DoNotOptimize(vorl::use::detail::serialize_setting<velpra::settings::BackupPrefs>(
        runtime, value.node(), t.app()));
  }
  report_allocations(state, before);
}
BENCHMARK(BM_SerializeBackupPrefsSetting);

void BM_ComputedCleanReRead(benchmark::State& state) {
  fw::TestApp t;
  Signal<int> a(1, t.app());
  Signal<int> b(2, t.app());
  auto sum = Signal<int>::computed([=](fw::App& app) { return a.get(app) + b.get(app); }, t.app());
  sum.get(t.app());
  const auto before = vorl::testing::allocation_count();
  for (auto _ : state) benchmark::DoNotOptimize(sum.get(t.app()));
  report_allocations(state, before);
}
BENCHMARK(BM_ComputedCleanReRead);

void BM_ComputedReReadAfterWrite(benchmark::State& state) {
  fw::TestApp t;
  Signal<int> a(1, t.app());
  Signal<int> b(2, t.app());
  auto sum = Signal<int>::computed([=](fw::App& app) { return a.get(app) + b.get(app); }, t.app());
  sum.get(t.app());
  int i = 0;
  const auto before = vorl::testing::allocation_count();
  for (auto _ : state) {
    a.set(++i, t.app());
    benchmark::DoNotOptimize(sum.get(t.app()));
  }
  report_allocations(state, before);
}
BENCHMARK(BM_ComputedReReadAfterWrite);

// A write at the head of a chain of N computed values, then a read of its end.
void BM_ChainPropagation(benchmark::State& state) {
  fw::TestApp t;
  auto& app = t.app();
  Signal<int> head(0, app);
  std::vector<Signal<int>> chain;
  chain.reserve(static_cast<std::size_t>(state.range(0)));
  chain.push_back(Signal<int>::computed([=](fw::App& app) { return head.get(app) + 1; }, app));
  for (std::int64_t i = 1; i < state.range(0); ++i) {
    chain.push_back(Signal<int>::computed(
        [previous = chain.back()](fw::App& app) { return previous.get(app) + 1; }, app));
  }
  chain.back().get(app);
  int i = 0;
  head.set(++i, app);  // the first propagation sizes the work stack
  chain.back().get(app);
  const auto before = vorl::testing::allocation_count();
  for (auto _ : state) {
    head.set(++i, app);
    benchmark::DoNotOptimize(chain.back().get(app));
  }
  report_allocations(state, before);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ChainPropagation)->Arg(1'000)->Arg(10'000)->Complexity(benchmark::oN);

// A write of one signal that N computed values read, then a read of each.
void BM_FanOutPropagation(benchmark::State& state) {
  fw::TestApp t;
  auto& app = t.app();
  Signal<int> source(0, app);
  std::vector<Signal<int>> readers;
  for (std::int64_t k = 0; k < state.range(0); ++k) {
    readers.push_back(Signal<int>::computed(
        [=](fw::App& app) { return source.get(app) + static_cast<int>(k); }, app));
  }
  for (const auto& r : readers) r.get(app);
  int i = 0;
  const auto before = vorl::testing::allocation_count();
  for (auto _ : state) {
    source.set(++i, app);
    for (const auto& r : readers) benchmark::DoNotOptimize(r.get(app));
  }
  report_allocations(state, before);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_FanOutPropagation)->Arg(1'000)->Arg(10'000)->Complexity(benchmark::oN);

// One write in an update with N effects watching it; the flush at the end of the update runs them.
// The app's deferral of the flush is counted in "allocs" (one per update).
void BM_EffectFanOut(benchmark::State& state) {
  fw::TestApp t;
  auto& app = t.app();
  Signal<int> source(0, app);
  std::vector<EffectDisposer> effects;
  std::int64_t runs = 0;
  for (std::int64_t k = 0; k < state.range(0); ++k) {
    effects.push_back(vorl::use::watch(
        source, [&runs](const int&, fw::App&) { ++runs; }, app));
  }
  int i = 0;
  const auto before = vorl::testing::allocation_count();
  for (auto _ : state) {
    t.update([&](fw::App& app) { source.set(++i, app); });
  }
  report_allocations(state, before);
  benchmark::DoNotOptimize(runs);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_EffectFanOut)->Arg(1'000)->Arg(10'000)->Complexity(benchmark::oN);

// A view that reads N signals in the same order on every draw.
void BM_ViewReRead(benchmark::State& state) {
  fw::TestApp t;
  auto& app = t.app();
  std::vector<Signal<int>> signals;
  for (std::int64_t k = 0; k < state.range(0); ++k) signals.emplace_back(static_cast<int>(k), app);
  auto view = app.new_entity<int>(0);
  auto draw = [&] {
    fw::App::DrawScope scope(app);
    fw::App::ViewScope drawing(view.id());
    for (const auto& s : signals) benchmark::DoNotOptimize(s.get(app));
  };
  draw();
  const auto before = vorl::testing::allocation_count();
  for (auto _ : state) draw();
  report_allocations(state, before);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ViewReRead)->Arg(1'000)->Arg(10'000)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
