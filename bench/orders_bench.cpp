// The pages' orders at their largest lists: the library's 10,000 rows under each sort choice,
// a kept result handed out again, the downloads, updates and history pages, and folder names in
// natural order.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/pages/downloads/download_rows.h"
#include "app/pages/history/history_groups.h"
#include "app/pages/library/library_order.h"
#include "app/pages/updates/updates_sections.h"
#include "base/text/case_mapping.h"
#include "src/archives/archive_pages.h"
#include "src/archives/page_names.h"

namespace {

using namespace velpra;
using namespace velpra::ui::pages;

// A fixed present instead of the clock, so that ages, and the groups built from them, are the same
// in every run.
constexpr std::int64_t kNow = 1'750'000'000;

// The fixed seed gives the same rows each time; an added or moved draw changes all that follow.
// Three words out of eight make only 512 titles, so 10,000 rows hold many equal ones, and the
// narrow time ranges repeat values as well. Optional fields are left unset in part of the rows, so
// the sorts also meet missing values.
library::LibraryRows library_rows(std::size_t n) {
  std::mt19937_64 random(1);
  const char* words[] = {"Kestrel", "bay", "Lanterns", "Élan", "ΣΑΣ", "of", "Quiet", "tides"};
  library::LibraryRows rows(n);
  for (auto& row : rows) {
    for (int w = 0; w < 3; ++w) row.manga.title += std::string(words[random() % 8]) + " ";
    row.added_at_unix = kNow - static_cast<std::int64_t>(random() % 10'000'000);
    if (random() % 2) row.last_read_at_unix = kNow - static_cast<std::int64_t>(random() % 1000);
    if (random() % 3) row.last_update_unix = kNow - static_cast<std::int64_t>(random() % 100);
    if (random() % 2) row.chapters = records::ChapterCounts{std::uint32_t(random() % 50), 50};
    row.pinned = random() % 20 == 0;
  }
  return rows;
}

void BM_LibrarySortWithTitleKeys(benchmark::State& state) {
  const auto sort = static_cast<velpra::settings::LibrarySort>(state.range(0));
  const auto rows = library_rows(10'000);
  for (auto _ : state) {
    library::Positions positions(rows.size());
    // The rows stay as they are; only these indexes are reordered. Each iteration starts again
    // from 0, 1, 2 and so on, so no run sorts an already sorted list.
    for (std::size_t i = 0; i < positions.size(); ++i) positions[i] = i;
    std::vector<std::string> keys;
    // Building the keys is timed with the sort that uses them. The other sorts get a null pointer
    // in their place.
    if (sort == velpra::settings::LibrarySort::Title) keys = library::library_title_keys(rows);
    library::order_library_positions(rows, positions, sort, keys.empty() ? nullptr : &keys);
    benchmark::DoNotOptimize(positions.data());
  }
}
// Both ends are included: five runs, with the values 0 to 4 cast to the sort choice.
BENCHMARK(BM_LibrarySortWithTitleKeys)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

void BM_LibraryMemoHit(benchmark::State& state) {
  auto rows = std::make_shared<const library::LibraryRows>(library_rows(10'000));
  library::LibraryOrderMemo<std::string> memo;
  auto every_row = [](const library::LibraryRows& r) {
    library::Positions p(r.size());
    for (std::size_t i = 0; i < p.size(); ++i) p[i] = i;
    return p;
  };
  // Fills the memo before timing starts. The loop repeats the call with the same rows pointer, key
  // and sort, so it times the repeated request and not the first sort.
  memo.sort_library_rows(rows, "", velpra::settings::LibrarySort::Title, every_row);
  for (auto _ : state) {
    benchmark::DoNotOptimize(memo.sort_library_rows(rows, "", velpra::settings::LibrarySort::Title,
                                                    every_row));
  }
}
BENCHMARK(BM_LibraryMemoHit);

void BM_DownloadRows(benchmark::State& state) {
  downloads::DownloadsList list(10'000);
  ui::services::DownloadQueueState queue;
  // Fifty chapters share a series, which makes 200 series. Status repeats every 5 entries and
  // queueing every 2, so all ten combinations occur, 1,000 times each. Entry 123 is chapter-123 of
  // series-2 with status 3, not queued.
  for (std::size_t i = 0; i < list.size(); ++i) {
    list[i].source_id.text = "mangadex";
    list[i].manga_id.text = "series-" + std::to_string(i / 50);
    list[i].chapter_id.text = "chapter-" + std::to_string(i);
    list[i].status = static_cast<records::DownloadStatus>(i % 5);
    if (i % 2 == 0) queue.queued.push_back({"mangadex", list[i].manga_id.text, list[i].chapter_id.text});
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(downloads::build_download_rows(list, queue, 0));
  }
}
BENCHMARK(BM_DownloadRows)->Unit(benchmark::kMillisecond);

void BM_UpdatesSections(benchmark::State& state) {
  updates::UpdatesList list(1'000);
  // Three updates in a row share a series; the 1,000th is alone in series-333. Times run from
  // newest to oldest in steps of 5,000 s, about 58 days in all.
  for (std::size_t i = 0; i < list.size(); ++i) {
    list[i].manga.attribution.source.text = "mangadex";
    list[i].manga.id.text = "series-" + std::to_string(i / 3);
    list[i].number = std::to_string(i % 40);
    list[i].found_at = kNow - static_cast<std::int64_t>(i) * 5'000;
  }
  records::Rhythms rhythms;
  rhythms.series.resize(2'000);
  for (std::size_t i = 0; i < rhythms.series.size(); ++i) {
    auto& r = rhythms.series[i].rhythm;
    r.cadence = records::Cadence::weekly();
    // No release is expected before `kNow`: the offsets run from 0 to 899,000 s, a little over ten
    // days, then repeat from entry 900 on, which gives equal times.
    r.next_expected = kNow + static_cast<std::int64_t>(i % 900) * 1'000;
    r.last_release = kNow - static_cast<std::int64_t>(i) * 100;
    r.stalled = i % 7 == 0;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(updates::build_updates_sections(list, rhythms, false, kNow));
  }
}
BENCHMARK(BM_UpdatesSections)->Unit(benchmark::kMicrosecond);

void BM_HistoryGroups(benchmark::State& state) {
  history::HistoryList list(500);
  for (std::size_t i = 0; i < list.size(); ++i) {
    // Steps of 20,000 s put four or five entries in a day and spread the 500 over about 115 days.
    // The ten pinned ones are spaced evenly through that span.
    list[i].updated_at_unix = kNow - static_cast<std::int64_t>(i) * 20'000;
    list[i].pinned = i % 50 == 0;
  }
  for (auto _ : state) benchmark::DoNotOptimize(history::group_history_by_age(list, kNow));
}
BENCHMARK(BM_HistoryGroups)->Unit(benchmark::kMicrosecond);

// Natural order of page names, compared name against name as an archive's pages are.
void BM_FolderNamesNaturalOrder(benchmark::State& state) {
  std::vector<std::string> names;
  std::mt19937_64 random(3);
  for (int i = 0; i < 25'000; ++i) {
    // Numbers carry no leading zeros, so plain text order would put page10 before page9.
    names.push_back("Chapter " + std::to_string(random() % 5000) + " page" +
                    std::to_string(random() % 300) + ".jpg");
  }
  for (auto _ : state) {
    // A fresh list of views puts every iteration back to the unsorted order without copying the
    // strings. The views point into `names`, which must stay unchanged while they are used.
    std::vector<std::string_view> sorted(names.begin(), names.end());
    std::ranges::sort(sorted, [](std::string_view a, std::string_view b) {
      // Equal names must give false here, since the sort needs a strict order; a `<= 0` would
      // break that.
      return archives::compare_archive_pages(a, b) < 0;
    });
    benchmark::DoNotOptimize(sorted.data());
  }
}
BENCHMARK(BM_FolderNamesNaturalOrder)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
