// What the library page decides from its snapshots, over 10,000 series on 30 shelves (37 tabs):
// the shown order as a memo hit (a render with nothing changed), as a miss (a keystroke in the
// filter, the title keys kept from the snapshot) and as a first sort (title keys made too), and
// the tab counts of one snapshot. The page's first frame over the same library is measured by
// page_switch_bench (its "/library" case), the page query by storage_bench.
//
// Goals: a memo hit under 10 µs; a filter keystroke under 5 ms; the tab counts under 3 ms.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <memory>
#include <string>
#include <vector>

#include "app/pages/library/library_model.h"
#include "app/pages/library/library_order.h"
#include "base/text/case_mapping.h"

namespace {

using namespace velpra;
using namespace velpra::ui::pages::library;

constexpr int kSeries = 10'000;
constexpr int kShelves = 30;

constexpr const char* kWords[] = {"Ascending", "Chronicles", "Long", "Road", "Émile", "Ōkami",
                                  "Sky", "Harbour", "Lantern", "Tower", "Blue", "Garden"};

struct Snapshot {
  RowsPtr rows;
  records::Shelves shelves;
  std::vector<LibraryTab> tabs;
  LibraryTabSets sets;
};

const Snapshot& snapshot() {
  static const Snapshot made = [] {
    Snapshot s;
    auto rows = std::make_shared<LibraryRows>();
    for (int i = 0; i < kSeries; ++i) {
      records::LibraryEntry e;
      e.manga.id = records::MangaId{fmt::format("series-{:06}", i)};
      e.manga.title = fmt::format("{} {} of the {}, volume {}", kWords[i % 12], kWords[(i / 12) % 12],
                                  kWords[(i / 144) % 12], i);
      e.manga.attribution.source = records::SourceId{i % 3 == 0 ? "mangadex" : "weebcentral"};
      e.status = static_cast<records::LibraryStatus>(i % 5);
      e.favorite = i % 7 == 0;
      e.pinned = i % 500 == 0;
      e.added_at_unix = 1'700'000'000 + (i * 7919) % 5'000'000;
      if (i % 2 == 0) e.last_read_at_unix = e.added_at_unix + 1000;
      e.chapters = records::ChapterCounts{20, 40};
      rows->push_back(std::move(e));
    }
    for (int shelf = 1; shelf <= kShelves; ++shelf) {
      s.shelves.shelves.push_back({shelf, fmt::format("Shelf {}", shelf), 0});
      auto& members = s.shelves.members[shelf];
      for (int i = shelf; i < kSeries; i += 37) members.insert(records::series_ref((*rows)[i].manga));
    }
    s.rows = std::move(rows);
    s.tabs = library_filter_items(&s.shelves, nullptr, nullptr);
    s.sets = library_tab_sets(nullptr, nullptr);
    return s;
  }();
  return made;
}

// The order of the "All" tab filtered by `text`, as the page asks for it.
struct Order {
  LibraryOrderMemo<std::string> memo;
  SharedPositions sort(const Snapshot& s, const std::string& text, settings::LibrarySort by) {
    return memo.sort_library_rows(s.rows, text, by, [&](const LibraryRows& rows) {
      static const std::vector<std::string> keys = library_title_keys(rows);
      return library_filtered_positions(rows, s.tabs.front(), &s.shelves, s.sets,
                                        text::lowercase(text), keys);
    });
  }
};

void BM_LibraryOrderHit(benchmark::State& state) {
  const Snapshot& s = snapshot();
  Order order;
  const std::string text = "blue";
  order.sort(s, text, settings::LibrarySort::Title);
  for (auto _ : state) benchmark::DoNotOptimize(order.sort(s, text, settings::LibrarySort::Title));
}
BENCHMARK(BM_LibraryOrderHit)->Unit(benchmark::kMicrosecond);

// Each iteration types one more letter (then starts over), so every call is a miss.
void BM_LibraryOrderKeystroke(benchmark::State& state) {
  const Snapshot& s = snapshot();
  Order order;
  const std::string word = "lantern";
  order.sort(s, "", settings::LibrarySort::Title);
  std::size_t typed = 0;
  for (auto _ : state) {
    typed = typed % word.size() + 1;
    benchmark::DoNotOptimize(order.sort(s, word.substr(0, typed), settings::LibrarySort::Title));
  }
}
BENCHMARK(BM_LibraryOrderKeystroke)->Unit(benchmark::kMillisecond);

// A new snapshot sorted by title: the title keys are made again.
void BM_LibraryFirstTitleSort(benchmark::State& state) {
  const Snapshot& s = snapshot();
  for (auto _ : state) {
    state.PauseTiming();
    auto copy = std::make_shared<const LibraryRows>(*s.rows);
    Order order;
    state.ResumeTiming();
    benchmark::DoNotOptimize(order.memo.sort_library_rows(
        copy, std::string(), settings::LibrarySort::Title, [&](const LibraryRows& rows) {
          Positions all(rows.size());
          for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
          return all;
        }));
  }
}
BENCHMARK(BM_LibraryFirstTitleSort)->Unit(benchmark::kMillisecond);

void BM_LibraryTabCounts(benchmark::State& state) {
  const Snapshot& s = snapshot();
  for (auto _ : state) {
    benchmark::DoNotOptimize(library_tab_counts(*s.rows, s.tabs, &s.shelves, s.sets));
  }
  state.counters["tabs"] = static_cast<double>(s.tabs.size());
}
BENCHMARK(BM_LibraryTabCounts)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
