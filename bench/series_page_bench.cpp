// The series page's per-chapter and per-library work without drawing: the row texts of 2,000
// chapters with three groups each, a filter keystroke over 3,000 chapters, and the library's
// look-alikes of a series over 10,000 library series (a miss: the page keeps the result per
// duplicates snapshot and series).
//
// Goals: the row texts of 2,000 chapters under 10 ms; a filter keystroke under 5 ms; look-alikes
// under 20 ms.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <string>
#include <vector>

#include "app/pages/series/lookalikes.h"
#include "app/pages/series/series_texts.h"
#include "src/net/title_match.h"

namespace {

using namespace velpra;
using namespace velpra::ui::pages::series;

std::vector<records::Chapter> chapters(int count) {
  std::vector<records::Chapter> out;
  out.reserve(static_cast<std::size_t>(count));
  for (int n = 0; n < count; ++n) {
    records::Chapter c;
    c.id = records::ChapterId{fmt::format("ch-{}", n + 1)};
    c.number = fmt::format("{}", n + 1);
    c.title = fmt::format("The {} crossing of the northern road", n + 1);
    c.volume = fmt::format("{}", n / 10 + 1);
    for (const char* group : {"Harbour Scans", "Lantern Group", "Night Owls"}) {
      c.groups.emplace(group, records::GroupPages::Direct{});
    }
    c.published_at_unix = 1'700'000'000 + std::int64_t{n} * 86'400;
    out.push_back(std::move(c));
  }
  return out;
}

void BM_ChapterRowTexts(benchmark::State& state) {
  const auto list = chapters(2'000);
  for (auto _ : state) {
    std::vector<ChapterRowTexts> texts;
    texts.reserve(list.size());
    for (const auto& c : list) texts.push_back(chapter_row_texts(c, 1'800'000'000));
    benchmark::DoNotOptimize(texts);
  }
}
BENCHMARK(BM_ChapterRowTexts)->Unit(benchmark::kMillisecond);

// Each iteration types one more letter of a group's name (then starts over).
void BM_ChapterFilterKeystroke(benchmark::State& state) {
  const auto list = chapters(3'000);
  const std::string word = "lantern";
  std::size_t typed = 0;
  for (auto _ : state) {
    typed = typed % word.size() + 1;
    benchmark::DoNotOptimize(
        filter_chapters(list, normalize_chapter_filter(word.substr(0, typed)), true));
  }
}
BENCHMARK(BM_ChapterFilterKeystroke)->Unit(benchmark::kMillisecond);

void BM_LibraryLookalikes(benchmark::State& state) {
  records::Duplicates data;
  constexpr const char* kSources[] = {"mangadex", "weebcentral", "mangakatana"};
  for (int i = 0; i < 10'000; ++i) {
    records::LibraryEntry entry;
    entry.manga.id = records::MangaId{fmt::format("series-{:06}", i)};
    entry.manga.title = fmt::format("Chronicles of the Long Road, volume {}", i);
    entry.manga.authors = {fmt::format("Author {}", i % 97)};
    entry.manga.attribution.source = records::SourceId{kSources[i % 3]};
    data.entries.emplace_back(entry, net::series_match_profile(entry.manga, std::nullopt));
  }
  records::Manga series;
  series.id = records::MangaId{"m"};
  series.title = "Chronicles of the Long Road, volume 4242";
  series.authors = {"Author 71"};
  series.attribution.source = records::SourceId{"mangadex"};
  for (auto _ : state) {
    benchmark::DoNotOptimize(find_library_lookalikes(series, data, kMoveLookalikeThreshold));
  }
}
BENCHMARK(BM_LibraryLookalikes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
