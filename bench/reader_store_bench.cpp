// The reader's page store, on pages drawn when the program starts (nothing is committed):
// - a local 1500 × 2200 JPEG with no options: `decode_page` reads its header alone (goal 0.2 ms),
//   and the whole `load_reader_page` through a task and the background executor (goal 1 ms; on
//   the test app's single-threaded executor, so the hops are counted but no thread switch);
// - cutting an 800 × 12,000 and an 800 × 30,000 JPEG strip into tiles the first time (goals
//   250 ms and 600 ms of wall time), with the peak memory one cut adds in a process of its own
//   (`extra_peak_mb`, against one band and one tile and the file, `band_and_tile_mb`, and the
//   whole page's pixels, `whole_page_mb`), and loading a cut page again (goal 0.5 ms);
// - `analyse_page` of a 1500 × 2200 page (goal 20 ms) and a cache hit (goal 2 µs).
// Each case prints its goal as the counter `goal_ms` (or `goal_us`).

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/reader/store/page_analysis_cache.h"
#include "app/reader/store/page_load.h"
#include "app/reader/store/page_store.h"
#include "app/reader/store/tiles.h"
#include "bench/process_memory.h"
#include "framework/app/test_app.h"
#include "framework/asset/testing/test_pictures.h"

namespace bench {
namespace {

namespace fs = std::filesystem;
namespace reader = velpra::ui::reader;

void write_file(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

struct Corpus {
  fs::path folder;
  fs::path page;
  fs::path strip_12k;
  fs::path strip_30k;

  Corpus() {
    std::string pattern = (fs::temp_directory_path() / "velpra-reader-store-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("reader_store_bench: no temporary folder");
      std::exit(1);
    }
    folder = pattern;
    page = folder / "page.jpg";
    strip_12k = folder / "strip-12000.jpg";
    strip_30k = folder / "strip-30000.jpg";
    write_file(page, fw::testing::encode_test_jpeg(fw::testing::busy_page(1500, 2200), 90));
    write_file(strip_12k, fw::testing::encode_test_jpeg(fw::testing::busy_page(800, 12000), 90));
    write_file(strip_30k, fw::testing::encode_test_jpeg(fw::testing::busy_page(800, 30000), 90));
  }
  ~Corpus() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

Corpus& corpus() {
  static Corpus instance;
  return instance;
}

void BM_DecodePage_HeaderOnly(benchmark::State& state) {
  const fs::path& page = corpus().page;
  for (auto _ : state) {
    auto decoded = reader::decode_page(page, std::nullopt, {});
    if (!decoded) {
      state.SkipWithError(decoded.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(decoded->size);
  }
  state.counters["goal_ms"] = 0.2;
}

fw::Task<void> load_into(std::optional<reader::PageLoadResult>* out, reader::PageRequest request,
                         fw::BackgroundExecutor background) {
  fw::Task<reader::PageLoadResult> loading =
      reader::load_reader_page(std::move(request), std::nullopt, {}, std::move(background));
  *out = co_await std::move(loading);
}

void BM_LoadReaderPage_Local(benchmark::State& state) {
  fw::TestApp t;
  const reader::PageRequest request{0, velpra::records::PageImage{
                                           velpra::records::PageImage::Local{corpus().page}}};
  for (auto _ : state) {
    std::optional<reader::PageLoadResult> result;
    t.update([&](fw::App& app) {
      app.foreground().spawn(load_into(&result, request, app.background())).detach();
    });
    t.run_until_parked();
    if (!result || !*result) {
      state.SkipWithError("the page did not load");
      return;
    }
  }
  state.counters["goal_ms"] = 1.0;
}

// The peak memory one first cut adds, measured in a child process so that the high-water mark is
// the cut's own; in MiB, or -1 when the child could not report.
double cut_peak_in_child(const fs::path& strip, std::uint32_t height, const fs::path& tiles) {
  std::error_code ignored;
  fs::remove_all(tiles, ignored);
  int report[2];
  if (::pipe(report) != 0) return -1;
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    ::close(report[0]);
    velpra::bench::reset_peak_memory();
    const double before = velpra::bench::current_memory_mb();
    const bool cut = reader::cut_page_into_tiles(strip, height, tiles).has_value();
    const double extra = cut ? velpra::bench::peak_memory_mb() - before : -1;
    [[maybe_unused]] const auto sent = ::write(report[1], &extra, sizeof extra);
    ::_exit(0);
  }
  ::close(report[1]);
  double extra = -1;
  if (::read(report[0], &extra, sizeof extra) != sizeof extra) extra = -1;
  ::close(report[0]);
  ::waitpid(child, nullptr, 0);
  return extra;
}

// The first cut of a strip: its tiles are removed before each run.
void cut_first_time(benchmark::State& state, const fs::path& strip, std::uint32_t height,
                    double goal_ms) {
  const fs::path tiles = corpus().folder / "images";
  const double extra_peak_mb = cut_peak_in_child(strip, height, tiles);
  for (auto _ : state) {
    state.PauseTiming();
    std::error_code ignored;
    fs::remove_all(tiles, ignored);
    state.ResumeTiming();
    auto cut = reader::cut_page_into_tiles(strip, height, tiles);
    if (!cut) {
      state.SkipWithError("the strip could not be cut");
      return;
    }
  }
  state.counters["extra_peak_mb"] = extra_peak_mb;
  state.counters["band_and_tile_mb"] =
      (2.0 * 800 * reader::kTileRows * 4 + static_cast<double>(fs::file_size(strip))) / 1048576;
  state.counters["whole_page_mb"] = 800.0 * height * 4 / 1048576;
  state.counters["goal_ms"] = goal_ms;
}

void BM_CutStrip_800x12000_FirstTime(benchmark::State& state) {
  cut_first_time(state, corpus().strip_12k, 12000, 250);
}
void BM_CutStrip_800x30000_FirstTime(benchmark::State& state) {
  cut_first_time(state, corpus().strip_30k, 30000, 600);
}

void BM_LoadCutPageAgain(benchmark::State& state) {
  const fs::path tiles = corpus().folder / "images";
  if (!reader::cut_page_into_tiles(corpus().strip_12k, 12000, tiles)) {
    state.SkipWithError("the strip could not be cut");
    return;
  }
  for (auto _ : state) {
    auto decoded = reader::decode_page(corpus().strip_12k, tiles, {true, true});
    if (!decoded || decoded->tiles.size() != 3) {
      state.SkipWithError("the tiles were not found again");
      return;
    }
  }
  state.counters["goal_ms"] = 0.5;
}

void BM_AnalysePage(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    reader::clear_analysis_cache();
    state.ResumeTiming();
    benchmark::DoNotOptimize(reader::analyse_page(corpus().page));
  }
  state.counters["goal_ms"] = 20;
}

void BM_AnalysePage_CacheHit(benchmark::State& state) {
  reader::analyse_page(corpus().page);
  for (auto _ : state) benchmark::DoNotOptimize(reader::analyse_page(corpus().page));
  state.counters["goal_us"] = 2;
}

BENCHMARK(BM_DecodePage_HeaderOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadReaderPage_Local)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CutStrip_800x12000_FirstTime)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CutStrip_800x30000_FirstTime)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadCutPageAgain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnalysePage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalysePage_CacheHit)->Unit(benchmark::kNanosecond);

}  // namespace
}  // namespace bench

BENCHMARK_MAIN();
