// The query cache as the application fills it, and the reader's load list.
//
// Goals: with the entry table at its 2,000-entry limit, a creation that evicts under 50 µs and a
// focus broadcast to 2,000 observed entries under 1 ms; 10,000 bind/unbind cycles of an observer
// leave no entry, reactive node or timer behind once the released entry's linger has passed
// (the counters `entries_left`, `nodes_left` and `timers_left` must read 0). The reader's load
// list over 3,000 pages under 200 µs with the page overview open and under 10 µs with it closed.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/reader/page_load_order.h"
#include "framework/app/test_app.h"
#include "ui-library/query/client.h"
#include "ui-library/query/entry.h"
#include "ui-library/query/focus.h"
#include "ui-library/query/observer.h"
#include "ui-library/use/runtime.h"

namespace bench {
struct EntryKey {
  std::uint64_t id = 0;
  friend bool operator==(const EntryKey&, const EntryKey&) = default;
};
}  // namespace bench

template <>
struct vorl::query::KeyTraits<bench::EntryKey> {
  static KeySegments segments(const bench::EntryKey& key) {
    return {KeySegment::fixed("db"), KeySegment::fixed("entry"),
            KeySegment::unsigned_integer(key.id)};
  }
  static std::string debug(const bench::EntryKey& key) { return "Entry " + std::to_string(key.id); }
  static constexpr DefaultSet kDefaults = DefaultSet::Local;
};

namespace {

using namespace std::chrono_literals;
using namespace vorl::query;
using Observer = QueryObserver<bench::EntryKey, int>;
using Options = QueryOptions<bench::EntryKey, int, std::string>;

fw::Task<std::expected<int, std::string>> read_value(std::uint64_t id) {
  co_return static_cast<int>(id);
}

std::shared_ptr<const Options> options() {
  auto o = std::make_shared<Options>();
  o->fetch_background = [](std::shared_ptr<const bench::EntryKey> key, FetcherContext) {
    return read_value(key->id);
  };
  return o;
}

std::shared_ptr<Observer> observe(fw::TestApp& t, const std::shared_ptr<const Options>& o,
                                  std::uint64_t id) {
  return t.update([&](fw::App& a) { return Observer::observe({bench::EntryKey{id}, o}, a); });
}

std::uint64_t live_entries(fw::TestApp& t) {
  return t.update([](fw::App& a) { return query_client(a)->live_entries(); });
}

// The table filled to its limit with entries nobody observes any more; each new key then takes
// the place of the one released longest ago.
void BM_EntryCreationThatEvicts(benchmark::State& state) {
  fw::TestApp t;
  const auto o = options();
  std::uint64_t next = 0;
  for (; next < QueryClient::kMaxEntries; ++next) observe(t, o, next).reset();
  t.run_until_parked();
  for (auto _ : state) {
    auto observer = observe(t, o, next++);
    state.PauseTiming();
    observer.reset();
    t.run_until_parked();
    state.ResumeTiming();
  }
  state.counters["entries"] = static_cast<double>(live_entries(t));
}
BENCHMARK(BM_EntryCreationThatEvicts)->Unit(benchmark::kMicrosecond);

// Regaining focus tells each of 2,000 observed entries; the refetches it starts run after it.
void BM_FocusBroadcast(benchmark::State& state) {
  fw::TestApp t;
  const auto o = options();
  std::vector<std::shared_ptr<Observer>> observers;
  for (std::uint64_t i = 0; i < QueryClient::kMaxEntries; ++i) observers.push_back(observe(t, o, i));
  t.run_until_parked();
  for (auto _ : state) {
    state.PauseTiming();
    t.update([](fw::App& a) { set_app_focused(false, a); });
    state.ResumeTiming();
    t.update([](fw::App& a) { set_app_focused(true, a); });
    state.PauseTiming();
    t.run_until_parked();
    state.ResumeTiming();
  }
  state.counters["entries"] = static_cast<double>(observers.size());
}
BENCHMARK(BM_FocusBroadcast)->Unit(benchmark::kMicrosecond);

// Ten thousand observers bound and dropped, each on a key of its own among 100; afterwards,
// once every linger has run out, nothing is left of them.
void BM_BindUnbindLeavesNothing(benchmark::State& state) {
  for (auto _ : state) {
    fw::TestApp t;
    const auto o = options();
    // The client's own signals live as long as the app: counted before the cycles.
    const auto before = t.update([](fw::App& a) {
      (void)query_client(a);
      const auto rt = vorl::use::reactive_runtime_for_app(a);
      return rt->nodes.size() - rt->free_nodes.size();
    });
    for (std::uint64_t i = 0; i < 10'000; ++i) observe(t, o, i % 100).reset();
    t.run_until_parked();
    t.advance_clock(10min);
    t.run_until_parked();
    const auto [entries, nodes, timers] = t.update([&](fw::App& a) {
      const auto client = query_client(a);
      const auto rt = vorl::use::reactive_runtime_for_app(a);
      vorl::use::flush_released_nodes(*rt, a);
      return std::tuple{client->live_entries(),
                        rt->nodes.size() - rt->free_nodes.size() - before,
                        client->pending_timers()};
    });
    state.counters["entries_left"] = static_cast<double>(entries);
    state.counters["nodes_left"] = static_cast<double>(nodes);
    state.counters["timers_left"] = static_cast<double>(timers);
  }
}
BENCHMARK(BM_BindUnbindLeavesNothing)->Unit(benchmark::kMillisecond)->Iterations(1);

// The load list of a 3,000-page chapter read at page 1,500, with the overview open (every page,
// nearest first) and closed (the preload window only).
void BM_ReaderLoadList(benchmark::State& state) {
  const bool overview = state.range(0) != 0;
  std::vector<velpra::ui::reader::PageSlot> slots(3000);
  const std::vector<std::uint32_t> retry = {10, 2990};
  const velpra::ui::reader::PageLoadListInput input{.start = 1500,
                                                    .end = 1502,
                                                    .current = 1500,
                                                    .preload_ahead = 3,
                                                    .overview_open = overview,
                                                    .retry = retry,
                                                    .slots = slots};
  for (auto _ : state) benchmark::DoNotOptimize(velpra::ui::reader::page_load_list(input));
  state.SetLabel(overview ? "overview open" : "overview closed");
}
BENCHMARK(BM_ReaderLoadList)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
