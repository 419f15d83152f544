// The end of a chapter check and the rhythm line: `select_notified_chapters` over 1,000 found
// chapters of 300 library series, looked up in a library database file as the background step
// does (off the UI thread); `describe_release_rhythm`; and the shared rhythm estimate of a series
// of 2,000 chapters.
//
// Goals: the selection under 20 ms; the description under 1 µs; the estimate under 1 ms.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/notify/chapter_notices.h"
#include "app/rhythm/rhythm_text.h"
#include "bench/generated_library.h"
#include "src/records/rhythm.h"
#include "src/storage/database.h"

namespace {

namespace fs = std::filesystem;
using namespace velpra;
namespace notify = velpra::ui::notify;
namespace rhythm = velpra::ui::rhythm;

constexpr int kLibrarySeries = 300;
constexpr int kFoundChapters = 1'000;
constexpr std::int64_t kNow = 1'800'000'000;

struct Library {
  fs::path folder;
  std::unique_ptr<storage::LibraryDatabase> db;
  ~Library() {
    db.reset();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

Library& library() {
  static Library made;
  if (made.db) return made;
  std::string pattern = (fs::temp_directory_path() / "velpra-checker-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  made.folder = pattern;
  auto opened = storage::open_library_database(made.folder / "velpra.sqlite3");
  if (!opened) std::abort();
  made.db = std::make_unique<storage::LibraryDatabase>(std::move(*opened));
  auto filled = made.db->with_connection([](storage::Connection& c) {
    return storage::transaction(c, [&] { return bench::fill_library(c, kLibrarySeries, false); });
  });
  if (!filled) std::abort();
  return made;
}

// 1,000 chapters found by one check, spread over the library's 300 series in check order.
std::vector<records::ChapterUpdate> found_chapters() {
  std::vector<records::ChapterUpdate> found;
  for (int i = 0; i < kFoundChapters; ++i) {
    const int series = i % kLibrarySeries;
    const char* source = bench::kSources[series % 3];
    records::ChapterUpdate update;
    update.manga = bench::series_record(source, series);
    update.chapter_id = records::ChapterId{bench::chapter_id(source, 41 + i / kLibrarySeries)};
    update.number = std::to_string(41 + i / kLibrarySeries);
    update.found_at = kNow;
    found.push_back(std::move(update));
  }
  return found;
}

void BM_SelectNotifiedChapters(benchmark::State& state) {
  auto& l = library();
  const auto found = found_chapters();
  std::size_t notices = 0;
  for (auto _ : state) {
    const auto selected =
        notify::select_notified_chapters(*l.db, found, kNow - 60, settings::NotifyFor::Reading);
    notices = selected.size();
    benchmark::DoNotOptimize(selected);
  }
  state.counters["notifications"] = static_cast<double>(notices);
}
BENCHMARK(BM_SelectNotifiedChapters)->Unit(benchmark::kMillisecond);

void BM_DescribeReleaseRhythm(benchmark::State& state) {
  const records::Rhythm rhythm{.cadence = records::Cadence::weekly(),
                               .interval = 604'800,
                               .last_release = kNow - 3 * 86'400,
                               .next_expected = kNow + 4 * 86'400,
                               .stalled = false};
  for (auto _ : state) {
    auto line = rhythm::describe_release_rhythm(rhythm, kNow);
    benchmark::DoNotOptimize(line);
  }
}
BENCHMARK(BM_DescribeReleaseRhythm)->Unit(benchmark::kNanosecond);

// 2,000 weekly chapters, a few with extras and repeats, and 200 found updates.
void BM_EstimateRhythm2000Chapters(benchmark::State& state) {
  std::vector<records::ChapterTime> chapters;
  for (int i = 0; i < 2'000; ++i) {
    const std::int64_t at = kNow - static_cast<std::int64_t>(2'000 - i) * 604'800;
    chapters.emplace_back(i % 50 == 0 ? "Extra " + std::to_string(i) : std::to_string(i + 1), at);
    if (i % 100 == 0) chapters.emplace_back(std::to_string(i + 1) + ".0", at + 3'600);
  }
  std::vector<records::ChapterTime> updates;
  for (int i = 0; i < 200; ++i) {
    updates.emplace_back(std::to_string(1'801 + i), kNow - static_cast<std::int64_t>(200 - i) * 604'800);
  }
  for (auto _ : state) {
    auto rhythm = records::estimate_rhythm("mangadex", chapters, updates, kNow);
    benchmark::DoNotOptimize(rhythm);
  }
}
BENCHMARK(BM_EstimateRhythm2000Chapters)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
