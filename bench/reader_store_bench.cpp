// The reader's page store, on pages drawn when the program starts (nothing is committed):
// - a local 1500 × 2200 JPEG with no options: `decode_page` reads its header alone (goal 0.2 ms),
//   and the whole `load_reader_page` through a task and the background executor (goal 1 ms; on
//   the test app's single-threaded executor, so the hops are counted but no thread switch);
// - a remote page whose file the image cache holds, through the same task: the I/O runtime's
//   look-up on the program's file pool, then the header read (goal 1.5 ms);
// - cutting an 800 × 12,000 and an 800 × 30,000 JPEG strip into tiles the first time (goals
//   250 ms and 600 ms of wall time), the 12,000-row strip's tile 0 in place when the cut answers
//   at tile 0 (goal 100 ms, with every tile's time beside it), with what the tiles take on disk
//   per byte of the strip's file (`tiles_per_file_byte`), the peak memory one cut adds in a process of its own
//   (`extra_peak_mb`, against one band and one tile and the file, `band_and_tile_mb`, and the
//   whole page's pixels, `whole_page_mb`), and loading a cut page again (goal 0.5 ms);
// - cutting a 4 × 2,000,000 PNG into its 489 tiles (goal 2 s), with the rows decoded per row of
//   the page (`rows_decoded_per_row`: 1 when one decoder goes down the page once);
// - one 800 × 4,096 tile of a JPEG page encoded and read back as the view reads it (made for its
//   box by the asset cache's prepare_image), stored (the old tiles) and at the fast level with
//   adaptive filters (the tiles now; Up alone beside them), with the tile's size (`kib`) and the
//   pixels' (`raw_kib`);
// - `analyse_page` of a 1500 × 2200 page (goal 20 ms) and a cache hit (goal 2 µs);
// - a local chapter of 200 such pages in a deflated CBZ (bench/comic_archive.h) never opened before
// (the file in the
//   system's page cache): its page list (goal 10 ms), page 0's file ready after the request
//   (20 ms) and page 150's, a saved position (25 ms); the whole page-by-page extraction beside
//   the one-shot extraction it replaced, every entry copied in a row (goal: within 5 %), and a
//   reopen of the extracted chapter (3 ms).
// Each case prints its goal as the counter `goal_ms` (or `goal_us`).

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sys/wait.h>
#include <unistd.h>

#include <asio/io_context.hpp>
#include <asio/thread_pool.hpp>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/reader/store/page_analysis_cache.h"
#include "app/reader/store/page_load.h"
#include "app/reader/store/page_store.h"
#include "app/reader/store/tiles.h"
#include "bench/comic_archive.h"
#include "base/images/decode.h"
#include "base/images/decode_counts.h"
#include "base/images/png.h"
#include "bench/process_memory.h"
#include "framework/asset/image_asset.h"
#include "framework/app/test_app.h"
#include "framework/asset/testing/test_pictures.h"
#include "framework/io/asio_bridge.h"
#include "src/images/image_pipeline.h"
#include "src/sources/network_stack.h"
#include "src/archives/local_pages.h"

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
  fs::path strip_2m;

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
    strip_2m = folder / "strip-2000000.png";
    velpra::images::RgbaImage flat{4, 2'000'000, std::vector<std::uint8_t>(4ull * 2'000'000 * 4)};
    for (std::size_t i = 0; i < flat.pixels.size(); i += 4) {
      flat.pixels[i] = 250;
      flat.pixels[i + 1] = 240;
      flat.pixels[i + 2] = 230;
      flat.pixels[i + 3] = 255;
    }
    write_file(strip_2m, *velpra::images::encode_png(flat));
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
                         std::optional<velpra::ui::start::Services> services,
                         fw::BackgroundExecutor background) {
  fw::Task<reader::PageLoadResult> loading = reader::load_reader_page(
      std::move(request), std::move(services), {}, std::move(background));
  *out = co_await std::move(loading);
}

void BM_LoadReaderPage_Local(benchmark::State& state) {
  fw::TestApp t;
  const reader::PageRequest request{0, velpra::records::PageImage{
                                           velpra::records::PageImage::Local{corpus().page}}};
  for (auto _ : state) {
    std::optional<reader::PageLoadResult> result;
    t.update([&](fw::App& app) {
      app.foreground().spawn(load_into(&result, request, std::nullopt, app.background())).detach();
    });
    t.run_until_parked();
    if (!result || !*result) {
      state.SkipWithError("the page did not load");
      return;
    }
  }
  state.counters["goal_ms"] = 1.0;
}

// The services with a network side that has only an image pipeline, set up as the program's (file
// work on a pool of two threads); its fetches answer with the corpus page and are counted.
struct CachedRemotePage {
  asio::thread_pool files{2};
  std::atomic<int> fetches{0};
  velpra::url::Url url = *velpra::url::parse("https://pages.example/c1/001.jpg");
  velpra::ui::start::Services services;

  CachedRemotePage() {
    // A cache of its own, emptied, so that the first load of each run fetches.
    const fs::path folder = corpus().folder / "remote-images";
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    std::ifstream in(corpus().page, std::ios::binary);
    std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto pipeline = velpra::images::make_image_pipeline(
        fw::io::io_context(), files.get_executor(),
        [this, body](const velpra::url::Url&, std::uint64_t, asio::cancellation_slot,
                     std::function<void(velpra::images::ImageFetchResult)> done) {
          ++fetches;
          done(body);
        },
        velpra::images::ImagePipelineConfig{.folder = folder});
    auto stack = std::make_shared<velpra::sources::NetworkStack>();
    stack->io = &fw::io::io_context();
    stack->images = std::move(pipeline);
    services = velpra::ui::start::Services{nullptr, velpra::ui::start::SharedNetworkStack(stack),
                                           corpus().folder / "local", corpus().folder / "archives"};
  }
  ~CachedRemotePage() { files.join(); }
};

void BM_LoadReaderPage_RemoteCached(benchmark::State& state) {
  fw::TestApp t;
  CachedRemotePage remote;
  const reader::PageRequest request{
      0, velpra::records::PageImage{velpra::records::PageImage::Remote{remote.url}}};
  auto load_once = [&]() -> bool {
    std::optional<reader::PageLoadResult> result;
    t.update([&](fw::App& app) {
      app.foreground().spawn(load_into(&result, request, remote.services, app.background())).detach();
    });
    return t.run_until([&] { return result.has_value(); }) && *result;
  };
  // The first load fetches the file into the cache; the measured ones find it there.
  if (!load_once()) {
    state.SkipWithError("the remote page did not load");
    return;
  }
  for (auto _ : state) {
    if (!load_once()) {
      state.SkipWithError("the cached page did not load");
      return;
    }
  }
  if (remote.fetches != 1) state.SkipWithError("a cached page was fetched again");
  state.counters["goal_ms"] = 1.5;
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
  // What the tiles add to the image cache on disk, per byte of the page's own file.
  std::uintmax_t tile_bytes = 0;
  for (const auto& entry : fs::directory_iterator(tiles)) tile_bytes += entry.file_size();
  state.counters["tiles_per_file_byte"] =
      static_cast<double>(tile_bytes) / static_cast<double>(fs::file_size(strip));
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

// The first cut's answer when it answers at tile 0: the time until tile 0 is in place (the
// page can show), the other tiles written on threads beside it; then every tile waited for.
void BM_CutStrip_800x12000_TileZeroFirst(benchmark::State& state) {
  const fs::path tiles = corpus().folder / "images";
  double whole_ms = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::error_code ignored;
    fs::remove_all(tiles, ignored);
    std::vector<std::jthread> helpers;
    const reader::TileWriting writing{.later = [&helpers](std::function<void()> work) {
      helpers.emplace_back(std::move(work));
    }};
    const auto began = std::chrono::steady_clock::now();
    state.ResumeTiming();
    auto cut = reader::cut_page_tile_zero_first(corpus().strip_12k, 12000, tiles, writing);
    state.PauseTiming();
    if (!cut) {
      state.SkipWithError("the strip could not be cut");
      return;
    }
    for (const auto& tile : *cut) static_cast<void>(reader::await_tile(tile));
    whole_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began)
                    .count();
    helpers.clear();
    state.ResumeTiming();
  }
  state.counters["all_tiles_ms"] = whole_ms / static_cast<double>(state.iterations());
  state.counters["goal_ms"] = 100;
}

void BM_CutStrip_4x2000000_FirstTime(benchmark::State& state) {
  const fs::path tiles = corpus().folder / "images-2m";
  std::uint64_t rows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::error_code ignored;
    fs::remove_all(tiles, ignored);
    const std::uint64_t before = velpra::images::band_rows_decoded();
    state.ResumeTiming();
    auto cut = reader::cut_page_into_tiles(corpus().strip_2m, 2'000'000, tiles);
    state.PauseTiming();
    rows += velpra::images::band_rows_decoded() - before;
    state.ResumeTiming();
    if (!cut || cut->size() != 489) {
      state.SkipWithError("the strip could not be cut");
      return;
    }
  }
  state.counters["rows_decoded_per_row"] =
      static_cast<double>(rows) / 2e6 / static_cast<double>(state.iterations());
  state.counters["goal_ms"] = 2000;
}

// An 800 × 4,096 tile of a scanned-looking page (a JPEG's decode).
const velpra::images::RgbaImage& sample_tile() {
  static const velpra::images::RgbaImage tile = [] {
    auto decoded = velpra::images::decode(
        fw::testing::encode_test_jpeg(fw::testing::busy_page(800, reader::kTileRows), 90));
    return decoded ? decoded->frames[0].image : velpra::images::RgbaImage{};
  }();
  return tile;
}

// 0: stored (the old tiles), 1: the fast level with adaptive filters (the tiles now), 2: the fast
// level with Up alone, for comparison.
velpra::images::PngCompression tile_compression(benchmark::State& state) {
  switch (state.range(0)) {
    case 0:
      return velpra::images::PngCompression::Stored;
    case 1:
      return velpra::images::PngCompression::FastAdaptive;
    default:
      return velpra::images::PngCompression::Fast;
  }
}

const char* tile_compression_name(benchmark::State& state) {
  static constexpr const char* kNames[] = {"stored", "fast, adaptive filters", "fast, Up"};
  return kNames[std::min<std::int64_t>(state.range(0), 2)];
}

void BM_Tile800x4096_Encode(benchmark::State& state) {
  const auto compression = tile_compression(state);
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto png = velpra::images::encode_png(sample_tile(), compression,
                                          velpra::images::PngGrey::WhenAllGrey);
    if (!png) {
      state.SkipWithError("the tile was not encoded");
      return;
    }
    bytes = png->size();
  }
  state.SetLabel(tile_compression_name(state));
  state.counters["kib"] = static_cast<double>(bytes) / 1024;
  state.counters["raw_kib"] = 800.0 * reader::kTileRows * 3 / 1024;
}

void BM_Tile800x4096_ReadBack(benchmark::State& state) {
  auto png = velpra::images::encode_png(sample_tile(), tile_compression(state),
                                        velpra::images::PngGrey::WhenAllGrey);
  if (!png) {
    state.SkipWithError("the tile was not encoded");
    return;
  }
  const fw::DrawnImage drawn{.width = 800, .height = reader::kTileRows, .fit = fw::ObjectFit::Fill};
  for (auto _ : state) {
    auto picture = fw::prepare_image(*png, drawn);
    if (!picture) {
      state.SkipWithError("the tile was not read back");
      return;
    }
    benchmark::DoNotOptimize(picture);
  }
  state.SetLabel(tile_compression_name(state));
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

namespace archives = velpra::archives;

// The 200-page chapter of bench/comic_archive.h in a series folder of its own.
struct ChapterArchive {
  fs::path series;
  std::string chapter = "Chapter 1.cbz";

  ChapterArchive() : series(corpus().folder / "series") {
    fs::create_directories(series);
    if (!velpra::bench::write_deflated_cbz(series / chapter,
                                           velpra::bench::marked_page_jpegs(200))) {
      std::fprintf(stderr, "reader_store_bench: the archive was not written\n");
      std::exit(1);
    }
  }
  archives::LocalSource source() const { return {archives::LocalSource::Series{series}}; }
  fs::path file() const { return series / chapter; }
};

const ChapterArchive& chapter_archive() {
  static const ChapterArchive instance;
  return instance;
}

// A fresh extraction root per run: the archive is one Velpra never opened.
fs::path fresh_root() {
  static int runs = 0;
  const fs::path root = corpus().folder / fmt::format("local-{}", runs++);
  std::error_code ignored;
  fs::remove_all(corpus().folder / fmt::format("local-{}", runs - 2), ignored);
  return root;
}

// The archive's bytes read once so that they are in the page cache, as the goals assume.
void warm_archive() {
  std::ifstream in(chapter_archive().file(), std::ios::binary);
  std::vector<char> buffer(1 << 20);
  while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()))) {
  }
}

// From the request to the page list of an archive never opened: the whole chapter extracted into
// its staging folder, marked and renamed.
void BM_LocalChapter_PageListNeverExtracted(benchmark::State& state) {
  warm_archive();
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path root = fresh_root();
    state.ResumeTiming();
    auto pages =
        archives::local_chapter_pages(chapter_archive().source(), chapter_archive().chapter, root);
    if (!pages || pages->size() != 200 || !fs::exists(pages->front().parent_path() / ".complete")) {
      state.SkipWithError("the page list did not come");
      return;
    }
  }
  state.counters["goal_ms"] = 10;
}

// The same extraction on one thread: every entry copied in a row into a staging folder, then the
// folder marked and renamed.
void BM_LocalChapter_OneShotExtraction(benchmark::State& state) {
  warm_archive();
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path root = fresh_root();
    state.ResumeTiming();
    const fs::path staging = root / "staging.partial";
    fs::create_directories(staging);
    auto archive = archives::open_local_archive(chapter_archive().file());
    if (!archive) {
      state.SkipWithError("the archive did not open");
      return;
    }
    auto pages = archives::list_archive_pages(*archive);
    if (!pages) {
      state.SkipWithError("the archive was not listed");
      return;
    }
    for (std::size_t k = 1; k <= pages->size(); ++k) {
      auto stream = archives::open_archive_entry(*archive, (*pages)[k - 1].index);
      if (!stream || !archives::copy_page_capped(*stream, staging / fmt::format("{:04}.jpg", k))) {
        state.SkipWithError("a page was not copied");
        return;
      }
    }
    std::ofstream(staging / ".complete").close();
    fs::rename(staging, root / "final");
  }
}

void BM_LocalChapter_Reopen(benchmark::State& state) {
  const fs::path root = fresh_root();
  (void)archives::local_chapter_pages(chapter_archive().source(), chapter_archive().chapter, root);
  for (auto _ : state) {
    auto pages =
        archives::local_chapter_pages(chapter_archive().source(), chapter_archive().chapter, root);
    if (!pages || pages->size() != 200) {
      state.SkipWithError("the page list did not come");
      return;
    }
  }
  state.counters["goal_ms"] = 3;
}

BENCHMARK(BM_DecodePage_HeaderOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadReaderPage_Local)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadReaderPage_RemoteCached)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CutStrip_800x12000_FirstTime)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CutStrip_800x30000_FirstTime)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CutStrip_800x12000_TileZeroFirst)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CutStrip_4x2000000_FirstTime)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Tile800x4096_Encode)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tile800x4096_ReadBack)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadCutPageAgain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnalysePage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalysePage_CacheHit)->Unit(benchmark::kNanosecond);
// Every run of these extracts the whole chapter.
BENCHMARK(BM_LocalChapter_PageListNeverExtracted)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_LocalChapter_OneShotExtraction)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_LocalChapter_Reopen)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace bench

BENCHMARK_MAIN();
