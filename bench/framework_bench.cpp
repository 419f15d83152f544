// The framework core's hot paths: spawning and awaiting tasks, notify-to-observer delivery and the
// multi-producer channel, on the deterministic test scheduler and on the real executors.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "framework/app/app.h"
#include "framework/app/test_app.h"
#include "framework/async/channel.h"
#include "framework/io/io_runtime.h"
#include "framework/platform/qt/qt_platform.h"

namespace {

using namespace std::chrono_literals;

fw::Task<int> one() { co_return 1; }

// Spawn a task on the foreground executor and take its value: one scheduler turn each.
void BM_SpawnAndRun_TestScheduler(benchmark::State& state) {
  fw::TestApp t;
  auto fg = t.app().foreground();
  for (auto _ : state) {
    auto task = fg.spawn(one());
    t.run_until_parked();
    benchmark::DoNotOptimize(task.get());
  }
}
BENCHMARK(BM_SpawnAndRun_TestScheduler);

// A foreground task spawns a background task and awaits it: the round trip through both executors.
void BM_SpawnAwaitRoundTrip_TestScheduler(benchmark::State& state) {
  fw::TestApp t;
  auto fg = t.app().foreground();
  auto bg = t.app().background();
  for (auto _ : state) {
    auto task = fg.spawn([bg]() -> fw::Task<int> { co_return co_await bg.spawn(one()); });
    t.run_until_parked();
    benchmark::DoNotOptimize(task.get());
  }
}
BENCHMARK(BM_SpawnAwaitRoundTrip_TestScheduler);

// The same on the real platform: the Qt event loop and the thread pool.
void BM_SpawnAwaitRoundTrip_QtAndPool(benchmark::State& state) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  auto platform = fw::platform::make_qt_platform();
  auto app = fw::App::create(platform);
  auto fg = app->foreground();
  auto bg = app->background();
  for (auto _ : state) {
    auto task =
        fg.spawn([bg]() -> fw::Task<int> { co_return co_await bg.spawn([] { return 1; }); });
    platform->run_until([&] { return task.is_finished(); }, app->now() + 10s);
    benchmark::DoNotOptimize(task.get());
  }
  app->shutdown();
}
BENCHMARK(BM_SpawnAwaitRoundTrip_QtAndPool)->UseRealTime();

// A plain thread runs a task on the I/O runtime and waits for its value.
void BM_BlockOnIoRuntime(benchmark::State& state) {
  auto runtime = fw::io::io_runtime();
  for (auto _ : state) benchmark::DoNotOptimize(runtime->block_on(one()));
}
BENCHMARK(BM_BlockOnIoRuntime)->UseRealTime();

struct Model {
  int value = 0;
};

// An update that notifies, and the flush that calls the entity's observers.
void BM_NotifyToObserver(benchmark::State& state) {
  fw::TestApp t;
  auto model = t.app().new_entity<Model>(Model{});
  auto observers = static_cast<int>(state.range(0));
  std::vector<fw::Subscription> subs;
  std::int64_t delivered = 0;
  for (int i = 0; i < observers; ++i) {
    subs.push_back(
        t.app().observe(model, [&](const fw::Entity<Model>&, fw::App&) { ++delivered; }));
  }
  for (auto _ : state) {
    model.update(t.app(), [](Model& m, fw::Context<Model>& cx) {
      ++m.value;
      cx.notify();
    });
  }
  state.SetItemsProcessed(delivered);
}
BENCHMARK(BM_NotifyToObserver)->Arg(1)->Arg(16);

// Items sent on one thread and taken in batches by a task.
void BM_MpscSendAndBatchReceive(benchmark::State& state) {
  fw::TestApp t;
  auto [tx, rx] = fw::unbounded_channel<int>();
  std::int64_t received = 0;
  auto consumer = t.app().foreground().spawn([&, rx = std::move(rx)]() mutable -> fw::Task<void> {
    for (;;) {
      auto batch = co_await rx.recv_batch(1024);
      if (batch.empty()) break;
      received += static_cast<std::int64_t>(batch.size());
    }
  });
  const int per_round = static_cast<int>(state.range(0));
  for (auto _ : state) {
    for (int i = 0; i < per_round; ++i) static_cast<void>(tx.send(i));
    t.run_until_parked();
  }
  state.SetItemsProcessed(received);
}
BENCHMARK(BM_MpscSendAndBatchReceive)->Arg(1)->Arg(256);

// Four producer threads and one receiving task on the test scheduler's thread.
void BM_MpscFourProducers(benchmark::State& state) {
  constexpr int kProducers = 4;
  const int per_producer = static_cast<int>(state.range(0));
  std::int64_t received = 0;
  for (auto _ : state) {
    fw::TestApp t;
    auto [tx, rx] = fw::unbounded_channel<int>();
    auto consumer = t.app().foreground().spawn([&, rx = std::move(rx)]() mutable -> fw::Task<void> {
      for (;;) {
        auto batch = co_await rx.recv_batch();
        if (batch.empty()) break;
        received += static_cast<std::int64_t>(batch.size());
      }
    });
    {
      std::vector<std::jthread> producers;
      for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([sender = tx, per_producer] {
          for (int i = 0; i < per_producer; ++i) static_cast<void>(sender.send(i));
        });
      }
      { auto last = std::move(tx); }
      t.run_until([&] { return consumer.is_finished(); });
    }
  }
  state.SetItemsProcessed(received);
}
BENCHMARK(BM_MpscFourProducers)->Arg(10'000)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
