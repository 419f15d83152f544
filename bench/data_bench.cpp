// The data service's release rhythms over a followed library of 10,000 series, each with a
// stored manifest of 40 chapters published a week apart: the first pass (every manifest read and
// decoded into the rhythm cache) and a warm pass (no manifest changed, so none is read). Goal: the
// warm pass under 50 ms. Beside them, the two parts of the warm pass that grow with the library:
// the library statement (every followed row with its record) and the estimate of every series.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "app/data/rhythms.h"
#include "src/records/manga.h"
#include "src/storage/chapter_updates.h"
#include "src/storage/database.h"
#include "src/storage/library.h"
#include "src/storage/manifests.h"
#include "src/storage/sql.h"

namespace {

using velpra::storage::LibraryDatabase;

constexpr int kSeries = 10'000;
constexpr int kChapters = 40;
constexpr std::int64_t kWeek = 7 * 86'400;
constexpr std::int64_t kNow = 1'700'000'000;
constexpr const char* kSources[] = {"mangadex", "cubari-proxy:imgur", "weebcentral"};

velpra::records::ParsedManifest manifest_of(int i) {
  velpra::records::ParsedManifest manifest;
  manifest.manga.id = velpra::records::MangaId{fmt::format("series-{:06}", i)};
  manifest.manga.title = fmt::format("The Long Road, volume {}", i);
  manifest.manga.attribution.source = velpra::records::SourceId{kSources[i % 3]};
  manifest.manga.attribution.source_name = kSources[i % 3];
  for (int n = 1; n <= kChapters; ++n) {
    velpra::records::Chapter chapter;
    chapter.id = velpra::records::ChapterId{fmt::format("c-{}", n)};
    chapter.number = fmt::format("{}", n);
    chapter.published_at_unix = kNow - (kChapters - n) * kWeek - (i % 7) * 86'400;
    manifest.chapters.push_back(std::move(chapter));
  }
  return manifest;
}

LibraryDatabase& library() {
  static std::unique_ptr<LibraryDatabase> db = [] {
    auto opened = velpra::storage::open_memory_database();
    if (!opened) std::abort();
    auto db = std::make_unique<LibraryDatabase>(std::move(*opened));
    for (int i = 0; i < kSeries; ++i) {
      const auto manifest = manifest_of(i);
      velpra::records::LibraryEntry entry;
      entry.manga = manifest.manga;
      entry.added_at_unix = 1;
      if (!velpra::storage::add_to_library(*db, entry)) std::abort();
      if (!velpra::storage::save_series_manifest(*db, manifest, kNow)) std::abort();
    }
    return db;
  }();
  return *db;
}

void BM_RhythmsFirstPass(benchmark::State& state) {
  auto& db = library();
  for (auto _ : state) {
    velpra::ui::data::ReleaseCache cache;
    auto rhythms = velpra::ui::data::fetch_rhythms(db, cache, kNow);
    if (!rhythms || rhythms->series.size() != kSeries) std::abort();
    benchmark::DoNotOptimize(rhythms);
  }
}
BENCHMARK(BM_RhythmsFirstPass)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RhythmsWarm(benchmark::State& state) {
  auto& db = library();
  velpra::ui::data::ReleaseCache cache;
  if (!velpra::ui::data::fetch_rhythms(db, cache, kNow)) std::abort();
  for (auto _ : state) {
    auto rhythms = velpra::ui::data::fetch_rhythms(db, cache, kNow);
    if (!rhythms || rhythms->series.size() != kSeries) std::abort();
    benchmark::DoNotOptimize(rhythms);
  }
}
BENCHMARK(BM_RhythmsWarm)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {
void BM_ManifestTimes(benchmark::State& state) {
  auto& db = library();
  for (auto _ : state) {
    auto rows = velpra::storage::list_library_manifest_times(db);
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_ManifestTimes)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_EstimateOnly(benchmark::State& state) {
  std::vector<std::vector<velpra::records::ChapterTime>> lists;
  for (int i = 0; i < kSeries; ++i) {
    auto m = manifest_of(i);
    lists.push_back(velpra::records::chapter_release_times(m.chapters));
  }
  for (auto _ : state) {
    for (const auto& list : lists) {
      auto r = velpra::records::estimate_rhythm("mangadex", list, {}, kNow);
      benchmark::DoNotOptimize(r);
    }
  }
}
BENCHMARK(BM_EstimateOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace
BENCHMARK_MAIN();
