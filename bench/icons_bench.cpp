// The icon registry: installing the twelve built-in collections (about 590 names), and one
// lookup by name, which should cost a hash read and a count increment ("allocs" per iteration,
// expected 0).

#include <benchmark/benchmark.h>

#include "framework/app/test_app.h"
#include "ui-library/components/icon_collection.h"
// This program counts allocations with the test programs' counting allocator, taken in whole.
#include "ui-library/testing/alloc_count.cpp"

namespace {

void BM_InstallBuiltinIcons(benchmark::State& state) {
  fw::TestApp t;
  for (auto _ : state) {
    t.update([](fw::App& app) { vorl::components::install_builtin_icons(app); });
  }
  state.counters["names"] = static_cast<double>(
      t.update([](fw::App& app) { return vorl::components::icon_registry(app).size(); }));
}
BENCHMARK(BM_InstallBuiltinIcons)->Unit(benchmark::kMillisecond);

void BM_LookupIconSvg(benchmark::State& state) {
  fw::TestApp t;
  t.update([](fw::App& app) { vorl::components::install_builtin_icons(app); });
  t.update([&](fw::App& app) {
    const std::string_view names[] = {"i-lucide-x", "i-material-symbols-check-rounded",
                                      "i-vscode-icons-file-type-cpp", "i-bi-x"};
    std::size_t i = 0;
    const auto before = vorl::testing::allocation_count();
    for (auto _ : state) {
      benchmark::DoNotOptimize(vorl::components::lookup_icon_svg(app, names[i++ & 3]));
    }
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(vorl::testing::allocation_count() - before),
                           benchmark::Counter::kAvgIterations);
  });
}
BENCHMARK(BM_LookupIconSvg);

}  // namespace

BENCHMARK_MAIN();
