// The two imports of the settings page on a library database file on disk.
//
// Mihon: a gzipped backup of 5,000 favourite MangaDex series with 200,000 chapters (half read),
// 3 visits per series and 20 categories, from the chosen path to the finished summary (the
// toast's text is made from it on the UI thread; nothing else is left). Beside it the reader's
// share alone. While the import runs, a stand-in for the UI thread reads one library entry every
// 16.7 ms, as a page's frame does; its longest read is the longest the UI would wait for the
// database (`ui_read_max_ms`).
// `peak_growth_mb` is how far the process's peak memory rose over the import, beside the size of
// the decompressed backup (`inflated_mb`).
//
// Beside them, what a series of 4,000 read chapters costs the import under the lock: its read
// marks written in one transaction, new or all already there (`us_per_mark`).
//
// And the reader on a small file that inflates to a huge count of empty series, which it refuses
// as too large.
//
// MangaDex: the write step of an import of 2,000 followed series.
//
// Goals: the Mihon import under 5 s, its reader under 1 s, the refusal of the huge count under
// 1 s, the peak growth under the inflated size plus 64 MiB, no UI read over 16.7 ms; the MangaDex
// write step under 1 s.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "app/import/mangadex_import.h"
#include "app/import/mihon_import.h"
#include "bench/process_memory.h"
#include "base/url/url.h"
#include "src/imports/mihon/backup_reader.h"
#include "src/imports/mihon/testing/wire_writer.h"
#include "src/storage/database.h"
#include "src/storage/library.h"
#include "src/storage/read_marks.h"
#include "src/storage/sql.h"

namespace {

namespace fs = std::filesystem;
using namespace velpra;
using imports::mihon::testing::Wire;

constexpr int kSeries = 5'000;
constexpr int kChapters = 40;
constexpr int kVisits = 3;
constexpr int kCategories = 20;
// The uneven backup: one series in a hundred has this many chapters, as a long-running series
// beside short ones does.
constexpr int kLongChapters = 4'000;

std::string series_uuid(int i) { return fmt::format("0f1e2d3c-4b5a-6978-8796-{:012x}", i); }

// The backup's plain bytes; with `uneven`, every hundredth series is a long one.
std::string backup_message(bool uneven) {
  Wire backup;
  for (int i = 0; i < kSeries; ++i) {
    const int chapters = uneven && i % 100 == 50 ? kLongChapters : kChapters;
    Wire series;
    series.varint(1, 7)
        .text(2, "/manga/" + series_uuid(i))
        .text(3, fmt::format("Chronicles of the Long Road, volume {}", i))
        .text(5, fmt::format("Author {}", i % 97))
        .text(6, std::string(240, 'd'))
        .text(9, fmt::format("https://uploads.example.org/covers/{}.jpg", i))
        .varint(8, 1)
        .varint(13, 1'700'000'000'000 + std::int64_t{i} * 1000);
    for (int n = 0; n < chapters; ++n) {
      const float number = static_cast<float>(n + 1);
      std::uint32_t bits = 0;
      std::memcpy(&bits, &number, sizeof bits);
      series.message(16, Wire()
                             .text(1, fmt::format("/chapter/{}-{}", i, n))
                             .text(2, fmt::format("Chapter {}", n + 1))
                             .varint(4, n % 2 == 0 ? 1 : 0)
                             .fixed32(9, bits));
    }
    series.varint(17, static_cast<std::uint64_t>(i % kCategories));
    for (int v = 0; v < kVisits; ++v) {
      series.message(104, Wire()
                              .text(1, fmt::format("/chapter/{}-{}", i, v * 2))
                              .varint(2, 1'700'100'000'000 + std::int64_t{i} * 1000 + v));
    }
    backup.message(1, series);
  }
  for (int c = 0; c < kCategories; ++c) {
    backup.message(2, Wire().text(1, fmt::format("Shelf {}", c)).varint(2, c));
  }
  backup.message(101, Wire().text(1, "MangaDex").varint(2, 7));
  return backup.bytes();
}

struct BackupFile {
  fs::path folder;
  fs::path path;
  std::uintmax_t inflated = 0;
  ~BackupFile() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

// The gzipped backup, written by a child process so that building it leaves this process's peak
// memory as it was.
void write_backup_file(BackupFile& made, bool uneven) {
  {
    std::string pattern = (fs::temp_directory_path() / "velpra-import-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    made.folder = pattern;
    made.path = made.folder / "library.tachibk";
    const pid_t child = fork();
    if (child == 0) {
      const std::string plain = backup_message(uneven);
      std::ofstream(made.path, std::ios::binary) << imports::mihon::testing::gzip_bytes(plain);
      std::ofstream(made.folder / "inflated") << plain.size();
      _exit(0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || status != 0) std::abort();
    std::ifstream(made.folder / "inflated") >> made.inflated;
  }
}

// Each backup, written once.
BackupFile& backup_file(bool uneven = false) {
  static BackupFile files[2];
  BackupFile& file = files[uneven ? 1 : 0];
  if (file.path.empty()) write_backup_file(file, uneven);
  return file;
}

// A fresh library database file in the backup's folder.
std::unique_ptr<storage::LibraryDatabase> fresh_database(const fs::path& folder) {
  std::error_code ignored;
  fs::remove(folder / "velpra.sqlite3", ignored);
  fs::remove(folder / "velpra.sqlite3-wal", ignored);
  fs::remove(folder / "velpra.sqlite3-shm", ignored);
  auto opened = storage::open_library_database(folder / "velpra.sqlite3");
  if (!opened) std::abort();
  return std::make_unique<storage::LibraryDatabase>(std::move(*opened));
}

using bench::current_memory_mb;
using bench::peak_memory_mb;
using bench::reset_peak_memory;

// Reads one library entry every 16.7 ms until stopped, as a page's frames do on the UI thread,
// and keeps the longest read.
class FrameReader {
 public:
  explicit FrameReader(storage::LibraryDatabase& db)
      : thread_([this, &db] {
          records::SeriesRef ref{records::SourceId{"mangadex"},
                                 records::MangaId{series_uuid(kSeries / 2)}};
          auto next = std::chrono::steady_clock::now();
          while (running_.load()) {
            const auto begun = std::chrono::steady_clock::now();
            auto entry = storage::get_library_entry(db, ref);
            benchmark::DoNotOptimize(entry);
            longest_ = std::max(longest_, std::chrono::steady_clock::now() - begun);
            next += std::chrono::microseconds(16'667);
            std::this_thread::sleep_until(next);
          }
        }) {}
  // The longest read, in milliseconds.
  double stop() {
    running_ = false;
    thread_.join();
    return std::chrono::duration<double, std::milli>(longest_).count();
  }

 private:
  std::atomic<bool> running_ = true;
  std::chrono::steady_clock::duration longest_{};
  std::thread thread_;
};

void BM_MihonImport(benchmark::State& state, bool uneven) {
  BackupFile& file = backup_file(uneven);
  double ui_read_max = 0;
  double peak_growth = 0;
  for (auto _ : state) {
    auto db = fresh_database(file.folder);
    const double before = current_memory_mb();
    reset_peak_memory();
    FrameReader frames(*db);
    const auto begun = std::chrono::steady_clock::now();
    auto result = ui::import::run_mihon_import(file.path, *db);
    const auto took = std::chrono::steady_clock::now() - begun;
    ui_read_max = std::max(ui_read_max, frames.stop());
    peak_growth = std::max(peak_growth, peak_memory_mb() - before);
    if (!result) {
      state.SkipWithError(result.error().c_str());
      break;
    }
    if (result->imported != kSeries) state.SkipWithError("not every series was imported");
    state.SetIterationTime(std::chrono::duration<double>(took).count());
  }
  state.counters["ui_read_max_ms"] = ui_read_max;
  state.counters["peak_growth_mb"] = peak_growth;
  state.counters["inflated_mb"] = static_cast<double>(file.inflated) / (1 << 20);
  state.counters["file_mb"] = static_cast<double>(fs::file_size(file.path)) / (1 << 20);
}
BENCHMARK_CAPTURE(BM_MihonImport, even, false)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
// The same with one series in a hundred of 4,000 chapters: the lock holds must stay as short.
BENCHMARK_CAPTURE(BM_MihonImport, uneven, true)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

// The reader's share: the file read, inflated and walked into records.
void BM_MihonRead(benchmark::State& state) {
  BackupFile& file = backup_file();
  for (auto _ : state) {
    auto backup = imports::mihon::read_mihon_backup(file.path);
    if (!backup) state.SkipWithError(imports::mihon::display(backup.error()).c_str());
    benchmark::DoNotOptimize(backup);
  }
}
BENCHMARK(BM_MihonRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// A file of 300 KB that inflates to 128 million empty series: refused at the reader's bound on
// the series, without decoding the rest.
void BM_MihonRefuseHugeCount(benchmark::State& state) {
  std::string block;
  for (int i = 0; i < 32768; ++i) block += std::string("\x0A\x00", 2);
  const std::string gz = imports::mihon::testing::gzip_repeated(block, 3900);
  for (auto _ : state) {
    auto backup = imports::mihon::parse_mihon_backup(std::as_bytes(std::span(gz)));
    if (backup || backup.error().kind != imports::mihon::BackupReadError::Kind::TooLarge)
      state.SkipWithError("the file was not refused as too large");
    benchmark::DoNotOptimize(backup);
  }
}
BENCHMARK(BM_MihonRefuseHugeCount)->Unit(benchmark::kMillisecond)->UseRealTime();

// The read marks of one series of 4,000 read chapters, written in one call on the import's
// database file beside a library of the usual backup; with `again`, every mark is there already.
void BM_MarkChaptersRead(benchmark::State& state, bool again) {
  BackupFile& file = backup_file();
  auto db = fresh_database(file.folder);
  if (!ui::import::run_mihon_import(file.path, *db, {})) std::abort();
  std::vector<records::ChapterId> chapters;
  for (int n = 1; n <= kLongChapters; ++n) chapters.push_back({fmt::format("ch-{}", n)});
  int series = 0;
  double seconds = 0;
  for (auto _ : state) {
    const records::SeriesRef ref{records::SourceId{"mangadex"},
                                 records::MangaId{series_uuid(kSeries + (again ? 0 : series++))}};
    const auto begun = std::chrono::steady_clock::now();
    auto marked = storage::set_chapter_read(*db, ref, chapters, true, 1'700'000'000);
    const std::chrono::steady_clock::duration took = std::chrono::steady_clock::now() - begun;
    if (!marked) state.SkipWithError(storage::display(marked.error()).c_str());
    seconds += std::chrono::duration<double>(took).count();
    state.SetIterationTime(std::chrono::duration<double>(took).count());
  }
  state.counters["us_per_mark"] =
      seconds * 1e6 / (static_cast<double>(state.iterations()) * kLongChapters);
}
BENCHMARK_CAPTURE(BM_MarkChaptersRead, new, false)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_MarkChaptersRead, again, true)->Unit(benchmark::kMillisecond)->UseManualTime();

std::vector<mangadex::FollowedSeries> followed_series(int count) {
  std::vector<mangadex::FollowedSeries> out;
  out.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    mangadex::FollowedSeries f;
    f.manga.id = records::MangaId{series_uuid(i)};
    f.manga.title = fmt::format("Followed series {}", i);
    f.manga.description = std::string(240, 'd');
    f.manga.attribution.source = records::SourceId{"mangadex"};
    f.manga.attribution.source_name = "MangaDex";
    f.manga.attribution.original_url =
        *url::parse(fmt::format("https://mangadex.org/title/{}", series_uuid(i)));
    f.status = i % 5 == 0 ? mangadex::FollowStatus::Completed : mangadex::FollowStatus::Reading;
    out.push_back(std::move(f));
  }
  return out;
}

// The MangaDex import's write step: 2,000 followed series, all new.
void BM_MangaDexFollowsWrite(benchmark::State& state) {
  BackupFile& file = backup_file();
  const auto follows = followed_series(2'000);
  for (auto _ : state) {
    auto db = fresh_database(file.folder);
    const auto begun = std::chrono::steady_clock::now();
    auto summary = ui::import::import_followed_series(*db, follows, true, 1'700'000'000);
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count());
    if (!summary) state.SkipWithError(storage::display(summary.error()).c_str());
    else if (summary->added != follows.size()) state.SkipWithError("not every series was added");
  }
}
BENCHMARK(BM_MangaDexFollowsWrite)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
