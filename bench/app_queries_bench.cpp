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
// On Qt's off-screen platform, whose fetches run on real background threads, over that library:
// with the library page's four queries observed and every "db" query invalidated every 1.5 s for
// 60 s, at most one read of each entry runs at any time (`*_reads_at_once`) and no frame of the
// window takes over 16.7 ms (`frame_max_ms`); with every "db" query observed, a library write
// keeps the UI thread's longest busy stretch under 8 ms until every refetch has settled
// (`ui_busy_max_ms`).

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "app/data/mutations.h"
#include "app/data/observed_queries.h"
#include "app/data/queries.h"
#include "app/data/writes.h"
#include "app/reader/page_load_order.h"
#include "app/start/services.h"
#include "bench/generated_library.h"
#include "bench/offscreen_app.h"
#include "src/storage/database.h"
#include "src/storage/library.h"
#include "src/storage/manifests.h"
#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "framework/window/view.h"
#include "framework/window/window.h"
#include "ui-library/query/client.h"
#include "ui-library/query/entry.h"
#include "ui-library/query/focus.h"
#include "ui-library/query/observer.h"
#include "ui-library/use/runtime.h"
#include "bench/scratch_folder.h"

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
    folder = velpra::bench::make_scratch_folder("velpra-writes");
    if (folder.empty()) return;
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

// The shared library, or none with the benchmark skipped.
WriteBench* library_or_skip(benchmark::State& state) {
  WriteBench& bench = WriteBench::get();
  if (bench.ready()) return &bench;
  state.SkipWithError("the library could not be made");
  return nullptr;
}

// One library entry's favourite flag flipped through its mutation, from `mutate` until the run
// and its invalidations have settled. On the test platform the write itself runs on this thread
// as background work: that time is taken out and shown apart.
void BM_LibraryWriteUiShare(benchmark::State& state) {
  WriteBench* made = library_or_skip(state);
  if (made == nullptr) return;
  WriteBench& bench = *made;
  auto& t = bench.t;
  const auto mutations = t.update([](fw::App& app) { return ui::data::new_library_actions(app); });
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

// Runs work while another thread asks for the database lock again and again: the longest it
// waits is the longest hold, in nanoseconds.
template <class F>
std::int64_t longest_lock_hold(storage::LibraryDatabase& db, F&& work) {
  std::int64_t longest_ns = 0;
  std::atomic<bool> running = true;
  std::thread contender([&] {
    while (running.load()) {
      const auto asked = std::chrono::steady_clock::now();
      (void)db.with_connection(
          [](storage::Connection&) -> std::expected<void, storage::StorageError> { return {}; });
      const auto waited = std::chrono::steady_clock::now() - asked;
      longest_ns = std::max<std::int64_t>(
          longest_ns, std::chrono::duration_cast<std::chrono::nanoseconds>(waited).count());
      std::this_thread::yield();
    }
  });
  work();
  running = false;
  contender.join();
  return longest_ns;
}

// Runs the bulk action as its mutation's write does, with the longest hold of the lock meanwhile.
std::int64_t bulk_lock_hold(benchmark::State& state, storage::LibraryDatabase& db,
                            const ui::data::Bulk& bulk) {
  return longest_lock_hold(db, [&] {
    if (!ui::data::write_bulk_change(db, bulk)) state.SkipWithError("the bulk action failed");
  });
}

// "Mark read" over 1,000 series, run as the bulk mutation's write runs it, while another thread
// asks for the database lock again and again: the longest it waits is the longest hold.
void BM_BulkMarkReadLockHold(benchmark::State& state) {
  WriteBench* made = library_or_skip(state);
  if (made == nullptr) return;
  WriteBench& bench = *made;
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
    longest_ns = std::max(longest_ns, bulk_lock_hold(state, *bench.db, bulk));
  }
  state.counters["lock_hold_max_ms"] = static_cast<double>(longest_ns) / 1e6;
}
BENCHMARK(BM_BulkMarkReadLockHold)->Iterations(3)->Unit(benchmark::kMillisecond);

// "Favorite" over the whole library of 10,000 series from select mode, each run turning the
// flag the other way, with the longest hold of the database lock meanwhile.
void BM_BulkFavoriteWholeLibrary(benchmark::State& state) {
  WriteBench* made = library_or_skip(state);
  if (made == nullptr) return;
  WriteBench& bench = *made;
  auto listed = storage::list_library_page(*bench.db, kLibrarySeries, 0);
  if (!listed || listed->size() != static_cast<std::size_t>(kLibrarySeries)) {
    state.SkipWithError("the library could not be listed");
    return;
  }
  ui::data::Bulk::Save save{std::move(*listed), storage::LibraryField::Favorite};
  std::int64_t longest_ns = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (auto& entry : save.entries) entry.favorite = !entry.favorite;
    const ui::data::Bulk bulk{save};
    state.ResumeTiming();
    longest_ns = std::max(longest_ns, bulk_lock_hold(state, *bench.db, bulk));
  }
  state.counters["lock_hold_max_ms"] = static_cast<double>(longest_ns) / 1e6;
}
BENCHMARK(BM_BulkFavoriteWholeLibrary)->Iterations(3)->Unit(benchmark::kMillisecond);

// ---- The live app: Qt's off-screen platform, its fetches on real background threads ----

using BenchClock = std::chrono::steady_clock;
using velpra::ui::data::Query;

// How many reads of one entry run at once: a fetch's background job counts from its start until
// its read ends; a superseded job runs on until then, its answer dropped.
struct Jobs {
  std::atomic<int> running = 0;
  std::atomic<int> most = 0;
  std::atomic<int> started = 0;
};

template <class D>
fw::Task<std::expected<D, std::string>> counted_job(fw::Task<std::expected<D, std::string>> read,
                                                    std::shared_ptr<Jobs> jobs) {
  struct Running {
    Jobs& jobs;
    explicit Running(Jobs& j) : jobs(j) {
      const int now = ++jobs.running;
      ++jobs.started;
      int seen = jobs.most.load();
      while (now > seen && !jobs.most.compare_exchange_weak(seen, now)) {
      }
    }
    ~Running() { --jobs.running; }
  } running(*jobs);
  co_return co_await std::move(read);
}

// The app's query with its own fetcher, its jobs counted.
template <class K, class D>
Query<K, D> counted(Query<K, D> query, const std::shared_ptr<Jobs>& jobs) {
  auto options = std::make_shared<QueryOptions<K, D, std::string>>(*query.options);
  options->fetch_background = [read = query.options->fetch_background, jobs](
                                  std::shared_ptr<const K> key, FetcherContext context) {
    return counted_job<D>(read(std::move(key), std::move(context)), jobs);
  };
  return {std::move(query.key), std::move(options)};
}

// The window's one view reads every observed query, so each answer redraws it.
struct QueryReadout {
  std::vector<std::function<bool(fw::App&)>> reads;
  fw::AnyElement render(fw::Window&, fw::Context<QueryReadout>& cx) {
    std::string line;
    for (const auto& read : reads) line += read(cx.app()) ? '+' : '-';
    return fw::AnyElement(fw::div().size_full().p(fw::px(8)).child(fw::text(line)));
  }
};

constexpr fw::Size kLiveViewport = {1180, 760};
constexpr auto kFrame = std::chrono::microseconds(16'667);

struct LiveApp : OffscreenApp {
  std::vector<std::shared_ptr<void>> observers;
  std::vector<std::function<bool(fw::App&)>> reads;
  std::vector<std::function<bool(fw::App&)>> settled;  // no fetch running, nothing invalidated
  std::vector<std::pair<std::string, std::shared_ptr<Jobs>>> jobs;
  std::unique_ptr<fw::Window> window;

  explicit LiveApp(WriteBench& bench) : OffscreenApp(kLiveViewport) {
    app->update([&](fw::App& a) {
      ui::start::install_services(
          a, bench.db, bench.folder,
          [](const fs::path&, std::shared_ptr<storage::LibraryDatabase>)
              -> std::expected<ui::start::SharedNetworkStack, std::string> {
            return std::unexpected(std::string("no network in this benchmark"));
          });
    });
  }
  ~LiveApp() { clear(); }

  void clear() {
    app->update([&](fw::App&) {
      window.reset();
      reads.clear();
      settled.clear();
      observers.clear();
      jobs.clear();
    });
  }
  template <class K, class D>
  void observe(std::string name, Query<K, D> query) {
    auto count = std::make_shared<Jobs>();
    jobs.emplace_back(std::move(name), count);
    auto observer = app->update([&](fw::App& a) {
      return QueryObserver<K, D>::observe(counted(std::move(query), count), a);
    });
    reads.push_back([observer](fw::App& a) { return observer->data(a) != nullptr; });
    settled.push_back([observer](fw::App& a) {
      const auto entry = observer->entry(a);
      return entry && entry->fetch_state().status == FetchStatus::Idle &&
             !entry->is_invalidated() && observer->peek_data(a) != nullptr;
    });
    observers.push_back(std::move(observer));
  }
  void open_window() {
    window = std::make_unique<fw::Window>(
        *app, fw::WindowOptions{kLiveViewport, 16, 1, fw::layout::Direction::Ltr, text});
    auto root = app->update(
        [&](fw::App& a) { return a.new_entity<QueryReadout>(QueryReadout{reads}); });
    window->set_root(fw::AnyView(root));
  }
  bool all_settled() {
    return app->update([&](fw::App& a) {
      return std::all_of(settled.begin(), settled.end(), [&](const auto& s) { return s(a); });
    });
  }
  // One frame: the work handed to the UI thread since the last one, then the window's draw.
  template <class Before>
  double frame(Before&& before) {
    const auto began = BenchClock::now();
    before();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    app->update([&](fw::App& a) { window->draw(a); });
    return std::chrono::duration<double, std::milli>(BenchClock::now() - began).count();
  }
  // Frames at 60 a second until `done` holds after one or `limit` has passed; their lengths.
  template <class Done, class Before>
  std::vector<double> frames_until(Done&& done, std::chrono::milliseconds limit, Before&& before) {
    std::vector<double> lengths;
    const auto end = BenchClock::now() + limit;
    auto next = BenchClock::now();
    while (BenchClock::now() < end) {
      lengths.push_back(frame(before));
      if (done()) break;
      next += kFrame;
      std::this_thread::sleep_until(next);
    }
    return lengths;
  }
  template <class Done>
  std::vector<double> frames_until(Done&& done, std::chrono::milliseconds limit) {
    return frames_until(std::forward<Done>(done), limit, [] {});
  }
};

// Ended before `main` returns, while Qt's application object still exists.
std::unique_ptr<LiveApp>& live_slot() {
  static std::unique_ptr<LiveApp> live;
  return live;
}
LiveApp& live_app(WriteBench& bench) {
  auto& live = live_slot();
  if (!live) live = std::make_unique<LiveApp>(bench);
  return *live;
}

double largest(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// The library page's four queries observed while every "db" query is invalidated every 1.5 s
// for 60 s: how many reads of one entry ever ran at once, and the longest frame of the window.
void BM_InvalidationStorm(benchmark::State& state) {
  WriteBench* made = library_or_skip(state);
  if (made == nullptr) return;
  WriteBench& bench = *made;
  LiveApp& live = live_app(bench);
  for (auto _ : state) {
    live.clear();
    auto& a = *live.app;
    live.observe("library",
                 a.update([](fw::App& app) { return ui::data::services_query_for_entry(app); }));
    live.observe("shelves", a.update([](fw::App& app) { return ui::data::shelves_query(app); }));
    live.observe("rhythms", a.update([](fw::App& app) { return ui::data::rhythms_query(app); }));
    live.observe("duplicates",
                 a.update([](fw::App& app) { return ui::data::duplicates_query(app); }));
    live.open_window();
    live.frames_until([&] { return live.all_settled(); }, std::chrono::minutes(2));
    constexpr auto kLength = std::chrono::seconds(60);
    constexpr auto kEvery = std::chrono::milliseconds(1500);
    const auto began = BenchClock::now();
    auto next = began + kEvery;
    int storms = 0;
    const auto frames = live.frames_until([] { return false; }, kLength, [&] {
      if (BenchClock::now() < next) return;
      next += kEvery;
      ++storms;
      a.update([](fw::App& app) { ui::data::invalidate_db_queries(app); });
    });
    live.frames_until([&] { return live.all_settled(); }, std::chrono::minutes(1));
    std::vector<double> sorted = frames;
    std::sort(sorted.begin(), sorted.end());
    state.counters["frame_max_ms"] = sorted.back();
    state.counters["frame_p99_ms"] = sorted[sorted.size() * 99 / 100];
    state.counters["frames_over_16.7"] = static_cast<double>(
        std::count_if(sorted.begin(), sorted.end(), [](double ms) { return ms > 16.7; }));
    state.counters["invalidations"] = storms;
    for (const auto& [name, count] : live.jobs) {
      state.counters[name + "_reads_at_once"] = count->most.load();
      state.counters[name + "_reads"] = count->started.load();
    }
  }
}
BENCHMARK(BM_InvalidationStorm)->Iterations(1)->Unit(benchmark::kSecond);

// One library write with every "db" query observed: from `mutate` until every refetch it caused
// has settled, the longest stretch the UI thread was busy (one frame's work and draw).
void BM_WriteWithEveryDbKeyObserved(benchmark::State& state) {
  WriteBench* made = library_or_skip(state);
  if (made == nullptr) return;
  WriteBench& bench = *made;
  LiveApp& live = live_app(bench);
  live.clear();
  auto& a = *live.app;
  const auto series = bench.series(kMarkedSeries + 2);
  const std::string source = series.first.text;
  const std::string manga = series.second.text;
  namespace data = ui::data;
  live.observe("history", a.update([](fw::App& app) { return data::services_query(app); }));
  live.observe("library",
               a.update([](fw::App& app) { return data::services_query_for_entry(app); }));
  live.observe("rhythms", a.update([](fw::App& app) { return data::rhythms_query(app); }));
  live.observe("shelves", a.update([](fw::App& app) { return data::shelves_query(app); }));
  live.observe("updates", a.update([](fw::App& app) { return data::updates_query(app); }));
  live.observe("bookmarks", a.update([](fw::App& app) { return data::bookmarks_query(app); }));
  live.observe("downloads", a.update([](fw::App& app) { return data::downloads_query(app); }));
  live.observe("duplicates", a.update([](fw::App& app) { return data::duplicates_query(app); }));
  live.observe("unseen", a.update([](fw::App& app) { return data::unseen_updates_query(app); }));
  live.observe("stats", a.update([](fw::App& app) { return data::stats_query(app); }));
  live.observe("series_state",
               a.update([&](fw::App& app) { return data::series_query(source, manga, app); }));
  live.observe("linked",
               a.update([&](fw::App& app) { return data::linked_query(source, manga, app); }));
  live.open_window();
  live.frames_until([&] { return live.all_settled(); }, std::chrono::minutes(2));
  const auto mutations = a.update([](fw::App& app) { return ui::data::new_library_actions(app); });
  auto entry = storage::get_library_entry(*bench.db, series);
  if (!entry || !*entry) {
    state.SkipWithError("the generated entry is missing");
    return;
  }
  ui::data::LibraryEntryChange change{**entry, storage::LibraryField::Favorite};
  std::vector<double> busiest, settle_ms;
  for (auto _ : state) {
    change.entry.favorite = !change.entry.favorite;
    const auto began = BenchClock::now();
    std::optional<fw::Task<vorl::query::MutationOutcome<std::monostate, std::string>>> outcome;
    auto frames = live.frames_until(
        [&] { return outcome && outcome->is_finished() && live.all_settled(); },
        std::chrono::seconds(30), [&] {
          if (!outcome) {
            outcome = a.update(
                [&](fw::App& app) { return vorl::query::mutate(mutations.save, change, app); });
          }
        });
    settle_ms.push_back(
        std::chrono::duration<double, std::milli>(BenchClock::now() - began).count());
    if (!outcome->is_finished()) state.SkipWithError("the write did not settle");
    busiest.push_back(largest(frames));
  }
  std::sort(busiest.begin(), busiest.end());
  std::sort(settle_ms.begin(), settle_ms.end());
  state.counters["ui_busy_max_ms"] = busiest.back();
  state.counters["ui_busy_median_ms"] = busiest[busiest.size() / 2];
  state.counters["settled_median_ms"] = settle_ms[settle_ms.size() / 2];
  live.clear();
}
BENCHMARK(BM_WriteWithEveryDbKeyObserved)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  live_slot().reset();
  benchmark::Shutdown();
  return 0;
}
