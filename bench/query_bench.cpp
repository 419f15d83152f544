// The query cache: a cache hit for an observed key (through its observer and through a lookup by
// key), invalidation by tag and of every "db" query over many observed entries (each refetching
// and settling), and one fetch round trip on the test platform. Sizes 1,000 and 10,000 side by
// side show how invalidation grows.

#include <benchmark/benchmark.h>

#include <expected>
#include <string>

#include "framework/app/test_app.h"
#include "app/data/observed_queries.h"
#include "ui-library/query/client.h"
#include "ui-library/query/entry.h"
#include "ui-library/query/observer.h"
// This program counts allocations with the test programs' counting allocator, taken in whole.
#include "ui-library/testing/alloc_count.cpp"

namespace bench {
struct Key {
  std::uint64_t id = 0;
  friend bool operator==(const Key&, const Key&) = default;
};
}  // namespace bench

template <>
struct vorl::query::KeyTraits<bench::Key> {
  static KeySegments segments(const bench::Key& key) {
    return {KeySegment::fixed("db"), KeySegment::fixed("item"),
            KeySegment::unsigned_integer(key.id)};
  }
  static std::string debug(const bench::Key& key) { return "Key " + std::to_string(key.id); }
  static constexpr DefaultSet kDefaults = DefaultSet::Local;
};

namespace {

using namespace vorl::query;
using Observer = QueryObserver<bench::Key, int>;
using Options = QueryOptions<bench::Key, int, std::string>;

fw::Task<std::expected<int, std::string>> read_value(std::uint64_t id) {
  co_return static_cast<int>(id);
}

std::shared_ptr<const Options> options() {
  auto o = std::make_shared<Options>();
  o->fetch_background = [](std::shared_ptr<const bench::Key> key, FetcherContext) {
    return read_value(key->id);
  };
  o->static_tags = {Tag{"items", 0}};
  return o;
}

// `count` keys, each observed twice, with their first data fetched.
struct Cache {
  explicit Cache(std::uint64_t count) {
    auto o = options();
    for (std::uint64_t i = 0; i < count; ++i) {
      for (int n = 0; n < 2; ++n) {
        observers.push_back(t.update([&](fw::App& a) {
          return Observer::observe({bench::Key{i}, o}, a);
        }));
      }
    }
    t.run_until_parked();
    client = t.update([](fw::App& a) { return query_client(a); });
  }
  fw::TestApp t;
  std::vector<std::shared_ptr<Observer>> observers;
  std::shared_ptr<QueryClient> client;
};

void BM_CacheHitThroughTheObserver(benchmark::State& state) {
  Cache cache(1000);
  auto& observer = *cache.observers[500];
  for (auto _ : state) benchmark::DoNotOptimize(observer.data(cache.t.app()));
}
BENCHMARK(BM_CacheHitThroughTheObserver);

void BM_CacheHitByKey(benchmark::State& state) {
  Cache cache(1000);
  std::uint64_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        get_query_data<bench::Key, int>(*cache.client, bench::Key{i}, cache.t.app()));
    i = (i + 1) % 1000;
  }
}
BENCHMARK(BM_CacheHitByKey);

void BM_InvalidateByTag(benchmark::State& state) {
  Cache cache(static_cast<std::uint64_t>(state.range(0)));
  auto sender = cache.client->invalidation_sender();
  for (auto _ : state) {
    static_cast<void>(sender.send(InvalidationRequest::by_tag(Tag{"items", 0})));
    cache.t.run_until_parked();  // the batch, then every refetch settling
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_InvalidateByTag)
    ->Arg(1000)
    ->Arg(10000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

void BM_InvalidateDbQueries(benchmark::State& state) {
  Cache cache(static_cast<std::uint64_t>(state.range(0)));
  const auto before = vorl::testing::allocation_count();
  for (auto _ : state) {
    cache.t.update([](fw::App& a) { velpra::ui::data::invalidate_db_queries(a); });
    cache.t.run_until_parked();
  }
  state.counters["allocs/entry"] =
      benchmark::Counter(static_cast<double>(vorl::testing::allocation_count() - before) /
                             static_cast<double>(state.range(0)),
                         benchmark::Counter::kAvgIterations);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_InvalidateDbQueries)
    ->Arg(1000)
    ->Arg(10000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

void BM_FetchRoundTrip(benchmark::State& state) {
  Cache cache(1);
  auto& observer = *cache.observers[0];
  const auto before = vorl::testing::allocation_count();
  for (auto _ : state) {
    cache.t.update([&](fw::App& a) { observer.refetch(a); });
    cache.t.run_until_parked();
  }
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(vorl::testing::allocation_count() - before),
                         benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FetchRoundTrip);

}  // namespace

BENCHMARK_MAIN();
