// The library database's two largest reads, on a generated library in a database file: the
// library page (every series with its position, chapter counts over linked copies and newest
// update) at 1,000 and 10,000 series, and the history cut to 500 entries over 20,000 and
// 100,000 rows. Then backup and restore of the library of 10,000 series, with time and peak
// memory, beside the sqlite3 program's ".backup" of the same file as the yardstick of the copy
// step.
//
// Goals: the page of 10,000 series under 50 ms, growing linearly from 1,000 (compare the
// per-series counter of the two sizes); the history of 20,000 rows under 50 ms, growing no worse
// than linearly to 100,000 (compare the rows-per-millisecond counter of the two sizes). Both are
// measured as read again and again (with what the connection saved from the first reading) and
// as read first; the page also as read first by a database just opened. Every operation does all
// its work under the database lock, so the time of a call is the time the lock is held;
// `lock_wait_max_ms` shows it from the other side: the longest another caller waited for the lock
// while the calls ran.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "bench/generated_library.h"
#include "bench/process_memory.h"
#include "src/storage/backup.h"
#include "src/storage/database.h"
#include "src/storage/library.h"
#include "src/storage/links/linked_history.h"
#include "src/storage/restore.h"
#include "src/storage/sql.h"

namespace {

namespace fs = std::filesystem;
using velpra::storage::Connection;
using velpra::storage::LibraryDatabase;
using velpra::storage::StorageError;

// A database file in a private folder, removed when the benchmark program ends.
struct Library {
  fs::path folder;
  std::unique_ptr<LibraryDatabase> db;
  ~Library() {
    db.reset();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

Library& library_of(int count, bool history) {
  static std::map<std::pair<int, bool>, std::unique_ptr<Library>> made;
  auto& slot = made[{count, history}];
  if (slot) return *slot;
  slot = std::make_unique<Library>();
  std::string pattern = (fs::temp_directory_path() / "velpra-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  slot->folder = pattern;
  auto opened = velpra::storage::open_library_database(slot->folder / "velpra.sqlite3");
  if (!opened) std::abort();
  slot->db = std::make_unique<LibraryDatabase>(std::move(*opened));
  auto filled = slot->db->with_connection([&](Connection& c) {
    return velpra::storage::transaction(c, [&] { return velpra::bench::fill_library(c, count, history); });
  });
  if (!filled) {
    fmt::print(stderr, "{}\n", velpra::storage::display(filled.error()));
    std::abort();
  }
  return *slot;
}

// Runs `call` once per iteration. As each call starts, another thread asks for the lock; the
// longest it waits is reported, and the next call starts only once it has had its turn. Gives
// the seconds the calls took.
template <class Call, class Prepare = void (*)()>
double run_contended(
    benchmark::State& state, LibraryDatabase& db, Call call, Prepare prepare = [] {}) {
  std::atomic<std::int64_t> started = 0;  // the call that began last
  std::atomic<std::int64_t> served = 0;   // the call the other thread waited through last
  std::atomic<bool> running = true;
  std::int64_t longest_ns = 0;
  std::thread contender([&] {
    std::int64_t seen = 0;
    while (running.load()) {
      if (started.load() == seen) {
        std::this_thread::yield();
        continue;
      }
      seen = started.load();
      const auto asked = std::chrono::steady_clock::now();
      (void)db.with_connection([](Connection&) -> std::expected<void, StorageError> { return {}; });
      const auto waited = std::chrono::steady_clock::now() - asked;
      longest_ns = std::max<std::int64_t>(
          longest_ns, std::chrono::duration_cast<std::chrono::nanoseconds>(waited).count());
      served.store(seen);
    }
  });
  double seconds = 0;
  std::int64_t calls = 0;
  for (auto _ : state) {
    prepare();
    started.store(++calls);
    const auto begun = std::chrono::steady_clock::now();
    auto result = call();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    if (!result) state.SkipWithError(velpra::storage::display(result.error()).c_str());
    benchmark::DoNotOptimize(result);
    while (served.load() != calls) std::this_thread::yield();
  }
  running = false;
  contender.join();
  state.counters["lock_wait_max_ms"] = static_cast<double>(longest_ns) / 1e6;
  return seconds;
}

// The page as it is read again and again: the chapter counts saved by the first reading.
void BM_LibraryPage(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  LibraryDatabase& db = *library_of(count, false).db;
  const auto page = [&] { return velpra::storage::list_library_page(db, 10000, 0); };
  if (!page()) std::abort();
  const double seconds = run_contended(state, db, page);
  state.counters["per_series_us"] =
      seconds * 1e6 / (static_cast<double>(state.iterations()) * count);
}
BENCHMARK(BM_LibraryPage)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The page as the program's first reading after start-up reads it: the database just opened, its
// connections' page caches empty (the system's file cache is not), the counts saved.
void BM_LibraryPageFirstAfterOpen(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Library& library = library_of(count, false);
  if (!velpra::storage::list_library_page(*library.db, 10000, 0)) std::abort();
  for (auto _ : state) {
    library.db.reset();
    auto opened = velpra::storage::open_library_database(library.folder / "velpra.sqlite3");
    if (!opened) std::abort();
    library.db = std::make_unique<LibraryDatabase>(std::move(*opened));
    const auto begun = std::chrono::steady_clock::now();
    auto result = velpra::storage::list_library_page(*library.db, 10000, 0);
    if (!result) state.SkipWithError(velpra::storage::display(result.error()).c_str());
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count());
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_LibraryPageFirstAfterOpen)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime();

// The first reading after start-up or after another program wrote to the file: every series'
// chapters counted.
void BM_LibraryPageCounting(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  LibraryDatabase& db = *library_of(count, false).db;
  const auto forget = [&] {
    auto done = db.with_connection(
        [](Connection& c) { return c.execute("DELETE FROM chapter_counts"); });
    if (!done) std::abort();
  };
  const double seconds = run_contended(
      state, db, [&] { return velpra::storage::list_library_page(db, 10000, 0); }, forget);
  state.counters["per_series_us"] =
      seconds * 1e6 / (static_cast<double>(state.iterations()) * count);
}
BENCHMARK(BM_LibraryPageCounting)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The history as it is listed again and again: what the first listing checked and worked out
// is saved with the connection.
void BM_History500(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  LibraryDatabase& db = *library_of(rows, true).db;
  const auto list = [&] { return velpra::storage::list_history(db, 500); };
  if (!list()) std::abort();
  const double seconds = run_contended(state, db, list);
  state.counters["rows_per_ms"] = static_cast<double>(state.iterations()) * rows / (seconds * 1e3);
}
BENCHMARK(BM_History500)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first listing after start-up or after another program wrote to the file: every series
// record read, and the listed entries' counts, read marks and next chapters worked out.
void BM_History500Checking(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  LibraryDatabase& db = *library_of(rows, true).db;
  const auto forget = [&] {
    auto done = db.with_connection([](Connection& c) {
      return c.execute_batch(
          "DELETE FROM temp.history_checked; DELETE FROM temp.history_odd_series;"
          "DELETE FROM chapter_counts; DELETE FROM temp.chapter_detail_cache;");
    });
    if (!done) std::abort();
  };
  const double seconds = run_contended(
      state, db, [&] { return velpra::storage::list_history(db, 500); }, forget);
  state.counters["rows_per_ms"] = static_cast<double>(state.iterations()) * rows / (seconds * 1e3);
}
BENCHMARK(BM_History500Checking)
    ->Arg(20000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Peak resident memory per benchmark: the process's high-water mark is reset before the timed
// calls and read after them.
using velpra::bench::peak_memory_mb;
using velpra::bench::reset_peak_memory;

// The 10,000-series library and a backup of it, written once.
struct BackupFixture {
  Library& library = library_of(10000, false);
  fs::path backup = library.folder / "velpra.backup";
  BackupFixture() {
    if (!velpra::storage::backup_database(*library.db, backup, {}, 1'700'000'000)) std::abort();
  }
};

BackupFixture& backup_fixture() {
  static BackupFixture fixture;
  return fixture;
}

void BM_Backup(benchmark::State& state) {
  Library& library = backup_fixture().library;
  const std::vector<velpra::storage::BackupSetting> settings = {{"theme", "\"dark\""}};
  reset_peak_memory();
  for (auto _ : state) {
    auto summary = velpra::storage::backup_database(*library.db, library.folder / "timed.backup",
                                                    settings, 1'700'000'000);
    if (!summary) state.SkipWithError(velpra::storage::display(summary.error()).c_str());
  }
  state.counters["peak_rss_mb"] = peak_memory_mb();
  state.counters["file_mb"] =
      static_cast<double>(fs::file_size(library.folder / "timed.backup")) / (1 << 20);
}
BENCHMARK(BM_Backup)->Unit(benchmark::kMillisecond)->UseRealTime();

// The copy step alone: the one "VACUUM INTO" that holds the live database.
void BM_BackupCopyStep(benchmark::State& state) {
  Library& library = backup_fixture().library;
  const fs::path copy = library.folder / "snapshot.sqlite3";
  reset_peak_memory();
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(copy);
    state.ResumeTiming();
    auto done = library.db->with_connection(
        [&](Connection& c) { return c.execute("VACUUM INTO ?1", copy.string()); });
    if (!done) state.SkipWithError(velpra::storage::display(done.error()).c_str());
  }
  state.counters["peak_rss_mb"] = peak_memory_mb();
}
BENCHMARK(BM_BackupCopyStep)->Unit(benchmark::kMillisecond)->UseRealTime();

// The yardstick: the sqlite3 program's ".backup" of the same live file, as its own process;
// its peak memory is the child's.
void BM_SqliteCliBackup(benchmark::State& state) {
  Library& library = backup_fixture().library;
  const std::string live = (library.folder / "velpra.sqlite3").string();
  const std::string command = fmt::format(".backup '{}'", (library.folder / "cli.backup").string());
  long child_peak_kb = 0;
  for (auto _ : state) {
    std::vector<char*> argv = {const_cast<char*>("sqlite3"), const_cast<char*>(live.c_str()),
                               const_cast<char*>(command.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "sqlite3", nullptr, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("the sqlite3 program is not installed");
      break;
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("sqlite3 .backup failed");
      break;
    }
    child_peak_kb = std::max(child_peak_kb, usage.ru_maxrss);
  }
  state.counters["peak_rss_mb"] = static_cast<double>(child_peak_kb) / 1024;
}
BENCHMARK(BM_SqliteCliBackup)->Unit(benchmark::kMillisecond)->UseRealTime();

// Restoring the backup into another installation's database, replacing what the last
// iteration restored.
void BM_Restore(benchmark::State& state) {
  BackupFixture& fixture = backup_fixture();
  Library target;
  std::string pattern = (fs::temp_directory_path() / "velpra-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  target.folder = pattern;
  auto opened = velpra::storage::open_library_database(target.folder / "velpra.sqlite3");
  if (!opened) std::abort();
  target.db = std::make_unique<LibraryDatabase>(std::move(*opened));
  reset_peak_memory();
  for (auto _ : state) {
    auto outcome = velpra::storage::restore_database_backup(*target.db, fixture.backup, 1);
    if (!outcome) {
      state.SkipWithError(velpra::storage::display(outcome.error()).c_str());
      break;
    }
    state.counters["series"] = static_cast<double>(outcome->summary.library_count);
  }
  state.counters["peak_rss_mb"] = peak_memory_mb();
}
BENCHMARK(BM_Restore)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
