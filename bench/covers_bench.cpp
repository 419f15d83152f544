// The covers service: `cover_path` for a cover it knows, 200 fetches settling together (how many
// times the views following the covers are woken), and a 600 × 900 JPEG cover made at its drawn
// 150 × 225 on the background executor (DCT-scaled decode, then the tent resampler), with how
// many decodes of each path it took.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <ctime>

#include "app/services/covers.h"
#include "base/images/decode_counts.h"
#include "app/services/testing/served_images.h"
#include "framework/app/test_app.h"
#include "framework/asset/image_asset.h"
#include "framework/asset/testing/test_pictures.h"
#include "src/storage/database.h"
#include "bench/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
namespace services = velpra::ui::services;
using namespace std::chrono_literals;

fs::path scratch_folder() {
  fs::path folder = velpra::bench::make_scratch_folder("velpra-covers-bench");
  if (folder.empty()) std::abort();
  return folder;
}

std::string cover_url(int i) { return "https://img.example.org/cover/" + std::to_string(i); }

struct CoversApp {
  fs::path folder = scratch_folder();
  services::testing::ServedImages served;
  fw::TestApp t;

  CoversApp() {
    auto db = std::make_shared<velpra::storage::LibraryDatabase>(
        std::move(*velpra::storage::open_memory_database()));
    services::testing::install_services_with_served_images(t, db, folder, served);
    t.update([](fw::App& app) { services::install_covers(app); });
  }
  ~CoversApp() {
    served.release_all();
    t.quit();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  bool settled(const std::vector<std::string>& urls) {
    return services::testing::eventually(t, [&] {
      return t.update([&](fw::App& app) { return services::count_cover_states(urls, app).second; }) == 0;
    });
  }
};

// A render asking for a cover the service holds (ready), among 2,000 others.
void BM_CoverPathKnown(benchmark::State& state) {
  CoversApp c;
  std::vector<velpra::url::Url> urls;
  c.t.update([&](fw::App& app) {
    auto& covers = app.global<services::Covers>();
    for (int i = 0; i < 1999; ++i) {
      services::put_cover_state(
          covers, cover_url(i), services::CoverReady{"/cache/" + std::to_string(i) + ".image"});
      if (i % 100 == 0) urls.push_back(*velpra::url::parse(cover_url(i)));
    }
  });
  std::size_t at = 0;
  c.t.update([&](fw::App& app) {
    for (auto _ : state) {
      benchmark::DoNotOptimize(services::cover_path(urls[at++ % urls.size()], app));
    }
  });
}
BENCHMARK(BM_CoverPathKnown)->Unit(benchmark::kNanosecond);

// 200 covers asked in one render and answered together: the views are woken once.
void BM_TwoHundredCoversSettleTogether(benchmark::State& state) {
  std::uint64_t wakes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    CoversApp c;
    std::vector<std::string> urls;
    for (int i = 0; i < 200; ++i) urls.push_back(cover_url(i));
    c.served.hold("/cover/");
    c.t.update([&](fw::App& app) {
      for (const auto& u : urls) benchmark::DoNotOptimize(services::cover_path(std::string_view(u), app));
    });
    const std::uint64_t before = c.t.update([](fw::App& app) { return services::covers_version(app); });
    state.ResumeTiming();
    c.served.release("/cover/");
    if (!c.settled(urls)) state.SkipWithError("the covers did not settle");
    c.t.advance_clock(60ms);
    c.t.run_until_parked();
    state.PauseTiming();
    wakes = c.t.update([](fw::App& app) { return services::covers_version(app); }) - before;
    state.ResumeTiming();
  }
  state.counters["wakes"] = static_cast<double>(wakes);
}
BENCHMARK(BM_TwoHundredCoversSettleTogether)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The cover's picture as the cover element asks for it: 600 × 900 JPEG at 150 × 225.
void BM_CoverDecodedAtDrawnSize(benchmark::State& state) {
  static const std::vector<std::uint8_t> cover =
      fw::testing::encode_test_jpeg(fw::testing::busy_page(600, 900), 90);
  const auto before = velpra::images::jpeg_decode_counts();
  for (auto _ : state) {
    auto picture = fw::prepare_image(cover, fw::DrawnImage{150, 225, fw::ObjectFit::Fill});
    if (!picture || (*picture)->width != 150 || (*picture)->height != 225) {
      state.SkipWithError("no 150 x 225 picture");
      return;
    }
    benchmark::DoNotOptimize(picture);
  }
  // Every picture took the scaled decode, none the whole one.
  const auto after = velpra::images::jpeg_decode_counts();
  const auto n = static_cast<double>(state.iterations());
  state.counters["scaled_decodes_each"] = static_cast<double>(after.scaled - before.scaled) / n;
  state.counters["full_decodes_each"] = static_cast<double>(after.full - before.full) / n;
}
BENCHMARK(BM_CoverDecodedAtDrawnSize)->Unit(benchmark::kMillisecond);

// The same picture decoded whole, for comparison.
void BM_CoverDecodedWhole(benchmark::State& state) {
  static const std::vector<std::uint8_t> cover =
      fw::testing::encode_test_jpeg(fw::testing::busy_page(600, 900), 90);
  for (auto _ : state) benchmark::DoNotOptimize(fw::decode_image(cover));
}
BENCHMARK(BM_CoverDecodedWhole)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
