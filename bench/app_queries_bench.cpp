// The query cache as the application fills it, and the reader's load list.
//
// Goals: with the entry table at its 2,000-entry limit, a creation that evicts under 50 µs and a
// focus broadcast to 2,000 observed entries under 1 ms; 10,000 bind/unbind cycles of an observer
// leave no entry, reactive node or timer behind once the released entry's linger has passed
// (the counters `entries_left`, `nodes_left` and `timers_left` must read 0). The reader's load
// list over 3,000 pages under 200 µs with the page overview open and under 10 µs with it closed.
// Over the generated library of 10,000 series: a library write from `mutate` to its settled state
// takes under 0.5 ms of the UI thread, and a bulk "mark read" of 1,000 series never holds the
// database lock longer than 8 ms at a time (`lock_hold_max_ms`).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <filesystem>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "app/data/mutations.h"
#include "app/data/writes.h"
#include "app/reader/page_load_order.h"
#include "app/start/services.h"
#include "bench/generated_library.h"
#include "src/storage/database.h"
#include "src/storage/library.h"
#include "src/storage/manifests.h"
#include "framework/app/test_app.h"
#include "ui-library/query/client.h"
#include "ui-library/query/entry.h"
#include "ui-library/query/focus.h"
#include "ui-library/query/observer.h"
#include "ui-library/use/runtime.h"

namespace entry_bench {
struct EntryKey {
  std::uint64_t id = 0;
  friend bool operator==(const EntryKey&, const EntryKey&) = default;
};
}  // namespace entry_bench

template <>
struct vorl::query::KeyTraits<entry_bench::EntryKey> {
  static KeySegments segments(const entry_bench::EntryKey& key) {
    return {KeySegment::fixed("db"), KeySegment::fixed("entry"),
            KeySegment::unsigned_integer(key.id)};
  }
  static std::string debug(const entry_bench::EntryKey& key) { return "Entry " + std::to_string(key.id); }
  static constexpr DefaultSet kDefaults = DefaultSet::Local;
};

namespace {

using namespace std::chrono_literals;
using namespace vorl::query;
using Observer = QueryObserver<entry_bench::EntryKey, int>;
using Options = QueryOptions<entry_bench::EntryKey, int, std::string>;

fw::Task<std::expected<int, std::string>> read_value(std::uint64_t id) {
  co_return static_cast<int>(id);
}

std::shared_ptr<const Options> options() {
  auto o = std::make_shared<Options>();
  o->fetch_background = [](std::shared_ptr<const entry_bench::EntryKey> key, FetcherContext) {
    return read_value(key->id);
  };
  return o;
}

std::shared_ptr<Observer> observe(fw::TestApp& t, const std::shared_ptr<const Options>& o,
                                  std::uint64_t id) {
  return t.update([&](fw::App& a) { return Observer::observe({entry_bench::EntryKey{id}, o}, a); });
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

namespace fs = std::filesystem;
using namespace velpra;

constexpr int kLibrarySeries = 10'000;
constexpr int kMarkedSeries = 1'000;

// The generated library in a private folder, with a stored chapter list of 40 for the first
// 1,000 series, and the app's services over it without a network; made once per run.
struct WriteBench {
  fs::path folder;
  std::shared_ptr<storage::LibraryDatabase> db;
  fw::TestApp t;

  static WriteBench& get() {
    static WriteBench bench;
    return bench;
  }
  bool ready() const { return db != nullptr; }

  records::SeriesRef series(int i) const {
    return records::series_ref(bench::series_record(bench::kSources[i % 3], i));
  }

  ~WriteBench() {
    db.reset();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }

 private:
  WriteBench() {
    std::string pattern = (fs::temp_directory_path() / "velpra-writes-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    folder = pattern;
    auto opened = storage::open_library_database(folder / "velpra.sqlite3");
    if (!opened) return;
    auto database = std::make_shared<storage::LibraryDatabase>(std::move(*opened));
    auto filled = database->with_connection([](storage::Connection& c) {
      return storage::transaction(c, [&] { return bench::fill_library(c, kLibrarySeries, false); });
    });
    if (!filled) return;
    for (int i = 0; i < kMarkedSeries; ++i) {
      records::ParsedManifest manifest;
      manifest.manga = bench::series_record(bench::kSources[i % 3], i);
      for (int n = 1; n <= bench::kChaptersPerSeries; ++n) {
        records::Chapter chapter;
        chapter.id = records::ChapterId{bench::chapter_id(bench::kSources[i % 3], n)};
        chapter.number = std::to_string(n);
        manifest.chapters.push_back(std::move(chapter));
      }
      if (!storage::save_series_manifest(*database, manifest, 1'700'000'000)) return;
    }
    t.update([&](fw::App& app) {
      ui::start::install_services(
          app, database, folder,
          [](const fs::path&, std::shared_ptr<storage::LibraryDatabase>)
              -> std::expected<ui::start::SharedNetworkStack, std::string> {
            return std::unexpected(std::string("no network in this benchmark"));
          });
    });
    db = std::move(database);
  }
};

// One library entry's favourite flag flipped through its mutation, from `mutate` until the run
// and its invalidations have settled. On the test platform the write itself runs on this thread
// as background work: that time is taken out and shown apart.
void BM_LibraryWriteUiShare(benchmark::State& state) {
  WriteBench& bench = WriteBench::get();
  if (!bench.ready()) {
    state.SkipWithError("the library could not be made");
    return;
  }
  auto& t = bench.t;
  const auto mutations =
      t.update([](fw::App& app) { return ui::data::new_library_entry_mutations(app); });
  auto entry = storage::get_library_entry(*bench.db, bench.series(kMarkedSeries + 1));
  if (!entry || !*entry) {
    state.SkipWithError("the generated entry is missing");
    return;
  }
  ui::data::LibraryEntryChange change{**entry, storage::LibraryField::Favorite};
  double background_ms = 0;
  std::vector<double> shares;
  for (auto _ : state) {
    change.entry.favorite = !change.entry.favorite;
    const auto busy = t.dispatcher().background_busy();
    const auto began = std::chrono::steady_clock::now();
    auto outcome = t.update(
        [&](fw::App& app) { return vorl::query::mutate(mutations.save, change, app); });
    t.run_until_parked();
    const auto spent = std::chrono::steady_clock::now() - began;
    const auto background = t.dispatcher().background_busy() - busy;
    if (!outcome.is_finished() || !outcome.get()) state.SkipWithError("the write failed");
    shares.push_back(std::chrono::duration<double, std::milli>(spent - background).count());
    background_ms += std::chrono::duration<double, std::milli>(background).count();
  }
  std::sort(shares.begin(), shares.end());
  state.counters["ui_ms_median"] = shares[shares.size() / 2];
  state.counters["ui_ms_max"] = shares.back();
  state.counters["write_ms"] = background_ms / static_cast<double>(shares.size());
}
BENCHMARK(BM_LibraryWriteUiShare)->Iterations(50)->Unit(benchmark::kMillisecond);

// "Mark read" over 1,000 series, run as the bulk mutation's write runs it, while another thread
// asks for the database lock again and again: the longest it waits is the longest hold.
void BM_BulkMarkReadLockHold(benchmark::State& state) {
  WriteBench& bench = WriteBench::get();
  if (!bench.ready()) {
    state.SkipWithError("the library could not be made");
    return;
  }
  ui::data::Bulk::MarkRead mark;
  for (int i = 0; i < kMarkedSeries; ++i) mark.series.push_back(bench.series(i));
  const ui::data::Bulk bulk{mark};
  std::int64_t longest_ns = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Every run marks 40,000 chapters that were not read.
    const auto cleared = bench.db->with_connection([](storage::Connection& c) {
      return c.execute_batch("DELETE FROM read_chapters");
    });
    if (!cleared) state.SkipWithError("the read marks could not be cleared");
    state.ResumeTiming();
    std::atomic<bool> running = true;
    std::thread contender([&] {
      while (running.load()) {
        const auto asked = std::chrono::steady_clock::now();
        (void)bench.db->with_connection(
            [](storage::Connection&) -> std::expected<void, storage::StorageError> { return {}; });
        const auto waited = std::chrono::steady_clock::now() - asked;
        longest_ns = std::max<std::int64_t>(
            longest_ns, std::chrono::duration_cast<std::chrono::nanoseconds>(waited).count());
        std::this_thread::yield();
      }
    });
    const auto done = ui::data::run_bulk(*bench.db, bulk);
    running = false;
    contender.join();
    if (!done) state.SkipWithError("the bulk action failed");
  }
  state.counters["lock_hold_max_ms"] = static_cast<double>(longest_ns) / 1e6;
}
BENCHMARK(BM_BulkMarkReadLockHold)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

