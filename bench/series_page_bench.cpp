// The series page: its per-chapter and per-library work without drawing (the row texts of 2,000
// chapters with three groups each, a filter keystroke over 3,000 chapters, the library's
// look-alikes of a series over 10,000 library series as a miss, for the move dialog and for the
// head, and as the head's kept hit), its writes and counts on a library database file (marking
// 3,000 chapters read, counting what a move of a series with 2,000 read chapters carries over,
// and the move itself), and its frames in the
// framework's test window over a library of 10,000 series and two series of 2,000 chapters (half
// read, 200 downloads, 30 bookmarks): from navigation to the first drawn frame with the series
// already cached, and every frame of a wheel scroll down a stretch of the chapter list and back
// (with the row views made each way: a row scrolled out and back is made again). On the
// test platform background work shares the thread; its time is taken out of the frame figures.
//
// Goals: the row texts under 10 ms; a filter keystroke under 5 ms; look-alikes under 20 ms on a
// miss and 10 µs on a hit; marking 3,000 read under 100 ms; the count and the move each under
// 200 ms; the page open under 50 ms; every scroll frame under 4 ms.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/pages/memo_cell.h"
#include "app/pages/series/chapter_list.h"
#include "app/pages/series/lookalikes.h"
#include "app/pages/series/move/move_dialog.h"
#include "app/pages/series/series_texts.h"
#include "bench/routed_app.h"
#include "bench/generated_library.h"
#include "src/net/title_match.h"
#include "src/storage/bookmarks.h"
#include "src/storage/downloads.h"
#include "src/storage/library.h"
#include "src/storage/manifests.h"
#include "src/storage/read_marks.h"
#include "src/storage/series_move.h"

namespace {

using namespace velpra;
using namespace velpra::ui::pages::series;
using namespace std::chrono_literals;

constexpr std::int64_t kNow = 1'800'000'000;

std::vector<records::Chapter> chapters(int count, const std::string& prefix = "ch-") {
  std::vector<records::Chapter> out;
  out.reserve(static_cast<std::size_t>(count));
  for (int n = 0; n < count; ++n) {
    records::Chapter c;
    c.id = records::ChapterId{fmt::format("{}{}", prefix, n + 1)};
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

records::Manga manga(const std::string& source, const std::string& id) {
  records::Manga m;
  m.id = records::MangaId{id};
  m.title = "The Northern Road";
  m.authors = {"Ana Lund"};
  m.attribution.source = records::SourceId{source};
  m.attribution.source_name = source == "mangadex" ? "MangaDex" : "WeebCentral";
  m.attribution.original_url = *url::parse("https://example.org/title/" + id);
  return m;
}

double ms(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void BM_ChapterRowTexts(benchmark::State& state) {
  const auto list = chapters(2'000);
  for (auto _ : state) {
    std::vector<ChapterRowTexts> texts;
    texts.reserve(list.size());
    for (const auto& c : list) texts.push_back(chapter_row_texts(c, kNow));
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

std::shared_ptr<const records::Duplicates> library_of_10000() {
  auto data = std::make_shared<records::Duplicates>();
  constexpr const char* kSources[] = {"mangadex", "weebcentral", "mangakatana"};
  for (int i = 0; i < 10'000; ++i) {
    records::LibraryEntry entry;
    entry.manga.id = records::MangaId{fmt::format("series-{:06}", i)};
    entry.manga.title = fmt::format("Chronicles of the Long Road, volume {}", i);
    entry.manga.authors = {fmt::format("Author {}", i % 97)};
    entry.manga.attribution.source = records::SourceId{kSources[i % 3]};
    data->entries.emplace_back(entry, net::series_match_profile(entry.manga, std::nullopt));
  }
  return data;
}

records::Manga lookalike_series() {
  records::Manga series;
  series.id = records::MangaId{"m"};
  series.title = "Chronicles of the Long Road, volume 4242";
  series.authors = {"Author 71"};
  series.attribution.source = records::SourceId{"mangadex"};
  return series;
}

// The move dialog's: the first five above 0.6.
void BM_LibraryLookalikes(benchmark::State& state) {
  const auto data = library_of_10000();
  const auto series = lookalike_series();
  for (auto _ : state) {
    benchmark::DoNotOptimize(find_library_lookalikes(series, *data, kMoveLookalikeThreshold,
                                                     kMoveLookalikesShown));
  }
}
BENCHMARK(BM_LibraryLookalikes)->Unit(benchmark::kMillisecond);

// The head's also-in-library rows: every one above 0.85.
void BM_LibraryLookalikesHead(benchmark::State& state) {
  const auto data = library_of_10000();
  const auto series = lookalike_series();
  for (auto _ : state) benchmark::DoNotOptimize(similar_library_entries(*data, series));
}
BENCHMARK(BM_LibraryLookalikesHead)->Unit(benchmark::kMillisecond);

// The head's kept rows handed out again for the same snapshot and series.
void BM_LibraryLookalikesKept(benchmark::State& state) {
  const auto data = library_of_10000();
  records::Series shown;
  shown.manifest.manga = lookalike_series();
  const SeriesData series = std::make_shared<const records::Series>(std::move(shown));
  ui::pages::MemoCell<std::pair<std::shared_ptr<const records::Duplicates>, SeriesData>,
                      std::vector<records::LibraryEntry>>
      kept;
  const auto scan = [&] { return similar_library_entries(*data, series->manifest.manga); };
  kept.get({data, series}, true, scan);
  for (auto _ : state) benchmark::DoNotOptimize(kept.get({data, series}, true, scan));
}
BENCHMARK(BM_LibraryLookalikesKept)->Unit(benchmark::kMicrosecond);

// A library database file holding the series `id` of `count` chapters with the library row,
// half (or all) of them read, 200 downloads, 30 bookmarks and a position.
struct SeriesOnFile {
  std::filesystem::path folder;
  std::shared_ptr<storage::LibraryDatabase> db;
  records::SeriesRef ref;
  std::vector<records::ChapterId> ids;

  bool make(int count, bool all_read) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "velpra-series-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return false;
    folder = pattern;
    auto opened = storage::open_library_database(folder / "velpra.sqlite3");
    if (!opened) return false;
    db = std::make_shared<storage::LibraryDatabase>(std::move(*opened));
    return fill(*db, "mangadex", "big", count, all_read ? count : count / 2, &ids);
  }
  static bool fill(storage::LibraryDatabase& db, const std::string& source, const std::string& id,
                   int count, int read, std::vector<records::ChapterId>* ids_out = nullptr) {
    records::ParsedManifest manifest{manga(source, id), chapters(count)};
    if (!storage::save_series_manifest(db, manifest, kNow)) return false;
    records::LibraryEntry entry;
    entry.manga = manifest.manga;
    entry.added_at_unix = kNow;
    if (!storage::add_to_library(db, entry)) return false;
    const records::SeriesRef ref = records::series_ref(manifest.manga);
    std::vector<records::ChapterId> ids;
    for (const auto& c : manifest.chapters) ids.push_back(c.id);
    if (!storage::set_chapter_read(db, ref, std::span(ids).first(std::size_t(read)), true, kNow)) {
      return false;
    }
    for (int n = 0; n < 200; ++n) {
      records::DownloadRecord d;
      d.source_id = ref.first;
      d.manga_id = ref.second;
      d.chapter_id = ids[std::size_t(n)];
      d.status = records::DownloadStatus::Complete;
      d.page_count = d.downloaded_pages = 20;
      if (!storage::save_download_record(db, d)) return false;
    }
    for (int n = 0; n < 30; ++n) {
      if (!storage::set_page_bookmark(db, ref, ids[std::size_t(n * 7)], 3, kNow + n, true)) {
        return false;
      }
    }
    if (ids_out) *ids_out = std::move(ids);
    return true;
  }
  ~SeriesOnFile() {
    db.reset();
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
};

// "Mark all read" over 3,000 chapters of which one is unread: the one write the page sends.
void BM_MarkAllRead(benchmark::State& state) {
  SeriesOnFile f;
  if (!f.make(3'000, false)) return state.SkipWithError("the series could not be made");
  for (auto _ : state) {
    state.PauseTiming();
    if (!storage::set_chapter_read(*f.db, {records::SourceId{"mangadex"}, records::MangaId{"big"}},
                                   f.ids, false, kNow) ||
        !storage::set_chapter_read(*f.db, {records::SourceId{"mangadex"}, records::MangaId{"big"}},
                                   std::span(f.ids).first(2'999), true, kNow)) {
      return state.SkipWithError("the marks could not be reset");
    }
    state.ResumeTiming();
    auto done = storage::set_chapter_read(
        *f.db, {records::SourceId{"mangadex"}, records::MangaId{"big"}}, f.ids, true, kNow + 1);
    if (!done) return state.SkipWithError("the write failed");
  }
}
BENCHMARK(BM_MarkAllRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// What a move of 2,000 read chapters to a copy with the same numbers carries over, and the move
// itself (undone between iterations, untimed).
void BM_MoveCount(benchmark::State& state) {
  SeriesOnFile f;
  if (!f.make(2'000, true)) return state.SkipWithError("the series could not be made");
  const records::ParsedManifest target{manga("weebcentral", "copy"), chapters(2'000, "w-")};
  for (auto _ : state) {
    auto counted = storage::preview_move(
        *f.db, {records::SourceId{"mangadex"}, records::MangaId{"big"}}, target);
    if (!counted || counted->read_chapters != 2'000) {
      return state.SkipWithError("the count is not the fixture's");
    }
  }
}
BENCHMARK(BM_MoveCount)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MoveSeries(benchmark::State& state) {
  SeriesOnFile f;
  if (!f.make(2'000, true)) return state.SkipWithError("the series could not be made");
  const records::ParsedManifest target{manga("weebcentral", "copy"), chapters(2'000, "w-")};
  const records::SeriesRef from{records::SourceId{"mangadex"}, records::MangaId{"big"}};
  for (auto _ : state) {
    auto moved = storage::move_series(*f.db, from, target, false, kNow);
    state.PauseTiming();
    if (!moved) return state.SkipWithError("the move failed");
    auto undone = storage::undo_move(*f.db, *moved);
    if (!undone || !*undone) return state.SkipWithError("the undo failed");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MoveSeries)->Unit(benchmark::kMillisecond)->UseRealTime();

// The program's window at 1,200×900 over 10,000 library series and the series "big-a" and
// "big-b" of 2,000 chapters each.
struct PageWindow : bench::RoutedApp {
  bool prepare() {
    if (!RoutedApp::prepare(
            [](storage::Connection& c) { return bench::fill_library(c, 10'000, false); },
            fw::Size{1200, 900})) {
      return false;
    }
    return SeriesOnFile::fill(*db, "mangadex", "big-a", 2'000, 1'000) &&
           SeriesOnFile::fill(*db, "mangadex", "big-b", 2'000, 1'000);
  }
  static std::string page(const char* id) {
    return fmt::format("/series?source=mangadex&manga={}", id);
  }
  // Navigates and draws the first frame; the UI thread's time, background work taken out.
  double open(const char* id) {
    const auto busy = t.dispatcher().background_busy();
    const auto began = std::chrono::steady_clock::now();
    navigate(page(id));
    t.run_until_parked();
    win->draw();
    const auto spent = std::chrono::steady_clock::now() - began;
    return ms(spent - (t.dispatcher().background_busy() - busy));
  }
  bool shows_page() {
    return win->find(fw::ElementId("series-hero")) &&
           win->find(fw::ElementId("chapter-row", 1'999));
  }
};

void BM_OpenCachedSeriesPage(benchmark::State& state) {
  PageWindow w;
  if (!w.prepare()) return state.SkipWithError("the library could not be made");
  // Both series once, so that their data is cached.
  for (const char* id : {"big-a", "big-b"}) {
    w.navigate(PageWindow::page(id));
    w.settle();
  }
  if (!w.shows_page()) return state.SkipWithError("the series page did not show");
  std::vector<double> times;
  bool drawn = true;
  int turn = 0;
  for (auto _ : state) {
    times.push_back(w.open(turn++ % 2 == 0 ? "big-a" : "big-b"));
    drawn = drawn && w.shows_page();
    w.settle();
  }
  if (!drawn) return state.SkipWithError("a first frame lacked the head or the first rows");
  state.counters["open_median_ms"] = median(times);
  state.counters["open_max_ms"] = *std::max_element(times.begin(), times.end());
}
BENCHMARK(BM_OpenCachedSeriesPage)->Iterations(20)->Unit(benchmark::kMillisecond);

constexpr int kScrollFrames = 30;

// Wheel scrolls down the chapter list and back up, one a frame (kScrollFrames each way).
void BM_ScrollChapterList(benchmark::State& state) {
  PageWindow w;
  if (!w.prepare()) return state.SkipWithError("the library could not be made");
  w.navigate(PageWindow::page("big-a"));
  w.settle();
  if (!w.shows_page()) return state.SkipWithError("the series page did not show");
  const fw::Point at = w.win->center_of(fw::ElementId("series-chapters"));
  std::vector<double> frames;
  std::uint64_t made_down = 0, made_up = 0;
  for (auto _ : state) {
    // 1,200 px a frame: 20 rows.
    for (const float step : {-1'200.f, 1'200.f}) {
      const fw::ElementId end("chapter-row", step < 0 ? 0 : 1'999);
      const auto made = chapter_row_views_made();
      for (int frame = 0; frame < kScrollFrames && !w.win->find(end); ++frame) {
        const auto busy = w.t.dispatcher().background_busy();
        const auto began = std::chrono::steady_clock::now();
        w.win->scroll(at, fw::pixel_delta(0, step));
        w.win->advance_clock(16ms);
        const auto spent = std::chrono::steady_clock::now() - began;
        frames.push_back(ms(spent - (w.t.dispatcher().background_busy() - busy)));
      }
      for (int frame = 0; frame < 10; ++frame) w.win->advance_clock(16ms);
      (step < 0 ? made_down : made_up) += chapter_row_views_made() - made;
    }
  }
  if (frames.empty()) return state.SkipWithError("no frame was drawn");
  state.counters["reached_both_ends"] = w.win->find(fw::ElementId("chapter-row", 1'999)) ? 1 : 0;
  state.counters["frames"] = static_cast<double>(frames.size());
  state.counters["frame_median_ms"] = median(frames);
  std::sort(frames.begin(), frames.end());
  state.counters["frame_p99_ms"] = frames[frames.size() * 99 / 100];
  state.counters["frame_max_ms"] = frames.back();
  state.counters["views_made_down"] = static_cast<double>(made_down);
  state.counters["views_made_back_up"] = static_cast<double>(made_up);
}
BENCHMARK(BM_ScrollChapterList)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
