// The reader controller's per-frame and per-key work, on a reader opened over the test app's
// services and database (no window is painted; page loads are held by the benchmark):
// - `open_chapter` when nothing changed (it runs every frame); goal 2 µs;
// - `schedule_page_loads` on a 500-page webtoon strip with four loads running, so nothing is due
//   (the view runs it on every scroll frame); goal 10 µs, and 40 µs with the page overview open;
// - `compute_spreads` over 500 pages in double-page mode; goal 10 µs;
// - `visible_page_range` in the strip; goal 1 µs;
// - a key turn on the UI thread (`handle_reader_key` with "right", through the page change and the
//   scheduling it runs); goal 50 µs. It only starts the save's timer.
// - a position save on the UI thread with the database free (`save_reading_progress` of a page
//   not yet written: the reading time, the position's write, the "db" queries marked stale);
//   goal 1 ms.
// - with another thread holding the database for 1.5 s, the longest UI-thread stall of a position
//   save, a bookmark toggle and a chapter open (the dispatcher's background time is taken off),
//   and whether the writes landed in order once the database was free (`writes_in_order`). Each
//   of them writes on the UI thread and waits for the database: the first stall is the holder's
//   time, the others what is left of it; goal: none longer than the holder's 1.5 s and 100 ms.
// Each case prints its goal as the counter `goal_us` (or `goal_ms`).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <latch>
#include <string>
#include <thread>

#include "app/reader/keys.h"
#include "app/reader/loads.h"
#include "app/reader/marks.h"
#include "app/reader/navigation.h"
#include "app/reader/saving.h"
#include "app/reader/testing/reader_fixture.h"
#include "src/storage/bookmarks.h"
#include "src/storage/library.h"

namespace bench {
namespace {

namespace reader = velpra::ui::reader;
using velpra::settings::ReaderMode;
using velpra::settings::SpreadMode;
using velpra::ui::testing::OpenReaderFixture;

// A reader on a 500-page first chapter, opened at page 250; its first four loads stay running.
struct LongChapter : OpenReaderFixture {
  fw::Entity<reader::Reader> reader;

  explicit LongChapter(ReaderMode mode, SpreadMode spread = SpreadMode::Single)
      : reader(open_long()) {
    with(reader, [&](reader::Reader& r, fw::Context<reader::Reader>& cx) {
      auto s = r.settings.get_untracked(cx);
      s.mode = mode;
      s.spread = spread;
      r.settings.set(s, cx);
      // The strip as the view lays it out: 500 pages of 1,200 px in an 800 × 1,200 stage.
      r.zoom.page_tops.clear();
      r.zoom.page_heights.assign(500, 1200);
      r.zoom.page_widths.assign(500, 800);
      for (int i = 0; i < 500; ++i) r.zoom.page_tops.push_back(1200.0f * static_cast<float>(i));
      r.strip_height = 1200.0f * 500;
      r.viewport.viewport_size = {800, 1200};
      r.scroll.set_offset({0, -1200.0f * 249});
      reader::schedule_page_loads(r, cx);
      return 0;
    });
    f.t.run_until_parked();
  }

  fw::Entity<reader::Reader> open_long() {
    series.manifest.chapters[0] = velpra::ui::testing::chapter_of("c1", "1", {{"G", 500}});
    return open_at("/read?source=mangadex&manga=m1&chapter=c1&page=250");
  }

  template <class F>
  void inside(F&& body) {
    with(reader, [&](reader::Reader& r, fw::Context<reader::Reader>& cx) {
      body(r, cx);
      return 0;
    });
  }
};

void BM_OpenChapter_NothingChanged(benchmark::State& state) {
  LongChapter c(ReaderMode::Paged);
  c.inside([&](reader::Reader& r, fw::Context<reader::Reader>& cx) {
    for (auto _ : state) reader::open_chapter(r, cx);
  });
  state.counters["goal_us"] = 2;
}

void BM_SchedulePageLoads_500PageStrip(benchmark::State& state) {
  const bool overview = state.range(0) != 0;
  LongChapter c(ReaderMode::Webtoon);
  c.inside([&](reader::Reader& r, fw::Context<reader::Reader>& cx) {
    if (overview) r.overview_open.set(true, cx);
    reader::schedule_page_loads(r, cx);
  });
  c.f.t.run_until_parked();
  const std::size_t running = c.loads.live().size();
  const std::size_t started = c.loads.started.size();
  c.inside([&](reader::Reader& r, fw::Context<reader::Reader>& cx) {
    for (auto _ : state) reader::schedule_page_loads(r, cx);
  });
  c.f.t.run_until_parked();
  state.counters["loads_running"] = static_cast<double>(running);
  state.counters["loads_started_while_measured"] =
      static_cast<double>(c.loads.started.size() - started);
  state.counters["goal_us"] = overview ? 40 : 10;
}

void BM_ComputeSpreads_500Pages(benchmark::State& state) {
  LongChapter c(ReaderMode::Paged, SpreadMode::Double);
  c.inside([&](reader::Reader& r, fw::Context<reader::Reader>& cx) {
    const reader::ReaderSettings settings = r.settings.get_untracked(cx);
    for (auto _ : state) benchmark::DoNotOptimize(reader::compute_spreads(r, settings));
  });
  state.counters["goal_us"] = 10;
}

void BM_VisiblePageRange_Strip(benchmark::State& state) {
  LongChapter c(ReaderMode::Webtoon);
  c.inside([&](reader::Reader& r, fw::Context<reader::Reader>& cx) {
    const reader::ReaderSettings settings = r.settings.get_untracked(cx);
    for (auto _ : state) benchmark::DoNotOptimize(reader::visible_page_range(r, settings));
  });
  state.counters["goal_us"] = 1;
}

void BM_KeyTurn_Paged(benchmark::State& state) {
  LongChapter c(ReaderMode::Paged);
  const fw::KeyDownEvent right{.keystroke = {.modifiers = {}, .key = "right", .key_char = {}},
                               .is_held = false};
  const fw::KeyDownEvent left{.keystroke = {.modifiers = {}, .key = "left", .key_char = {}},
                              .is_held = false};
  bool forward = true;
  std::size_t turns = 0;
  c.inside([&](reader::Reader& r, fw::Context<reader::Reader>& cx) {
    for (auto _ : state) {
      // Back and forth, so every turn lands on a page of the same chapter.
      const std::uint32_t before = r.current_page;
      reader::handle_reader_key(r, forward ? right : left, c.f.win.window(), cx);
      turns += r.current_page != before ? 1 : 0;
      forward = !forward;
    }
  });
  c.f.t.run_until_parked();
  state.counters["turned_share"] = static_cast<double>(turns) / static_cast<double>(state.iterations());
  state.counters["goal_us"] = 50;
}

void BM_PositionSave(benchmark::State& state) {
  OpenReaderFixture c;
  auto reader = c.open_at("/read?source=mangadex&manga=m1&chapter=c1&page=3");
  c.f.t.advance_clock(std::chrono::milliseconds(1600));
  c.f.t.run_until_parked();
  c.with(reader, [&](reader::Reader& r, fw::Context<reader::Reader>& cx) {
    for (auto _ : state) {
      // Another page each time, so that each save writes.
      r.current_page = r.current_page == 4 ? 5 : 4;
      reader::save_reading_progress(r, cx);
    }
    return 0;
  });
  c.f.t.run_until_parked();
  state.counters["goal_us"] = 1000;
}

void BM_LockedDatabase_LongestUiStall(benchmark::State& state) {
  using namespace std::chrono_literals;
  double save_ms = 0, bookmark_ms = 0, open_ms = 0;
  bool in_order = true;
  for (auto _ : state) {
    OpenReaderFixture c;
    auto reader = c.open_at("/read?source=mangadex&manga=m1&chapter=c1&page=3");
    c.f.t.advance_clock(1600ms);
    c.f.t.run_until_parked();
    // The UI thread's own time of `step`: the span less the background work run inside it.
    auto ui_time = [&](double& longest, auto&& step) {
      const auto background = c.f.t.dispatcher().background_busy();
      const auto start = std::chrono::steady_clock::now();
      step();
      const auto span = std::chrono::steady_clock::now() - start;
      const auto own = span - (c.f.t.dispatcher().background_busy() - background);
      longest = std::max(longest, std::chrono::duration<double, std::milli>(own).count());
    };
    auto act = [&](auto&& body) {
      c.with(reader, [&](reader::Reader& r, fw::Context<reader::Reader>& cx) {
        body(r, cx);
        return 0;
      });
    };
    std::latch held(1);
    std::jthread writer([&] {
      (void)c.f.database->with_connection(
          [&](velpra::storage::Connection&) -> std::expected<void, velpra::storage::StorageError> {
            held.count_down();
            std::this_thread::sleep_for(1500ms);
            return {};
          });
    });
    held.wait();
    ui_time(save_ms, [&] {
      act([](reader::Reader& r, fw::Context<reader::Reader>& cx) {
        reader::note_page_changed(r, 9, cx);
      });
      c.f.t.advance_clock(1600ms);  // the save's timer
    });
    ui_time(bookmark_ms, [&] {
      act([](reader::Reader& r, fw::Context<reader::Reader>& cx) {
        reader::toggle_page_bookmark(r, cx);
      });
    });
    // The open and the first frame that shows the new chapter.
    ui_time(open_ms, [&] {
      act([](reader::Reader& r, fw::Context<reader::Reader>& cx) {
        reader::open_chapter_at(r, 1, false, cx);
      });
      c.f.t.run_until_parked();
      act([](reader::Reader& r, fw::Context<reader::Reader>& cx) { reader::open_chapter(r, cx); });
    });
    writer.join();
    c.render(reader);
    act([](reader::Reader& r, fw::Context<reader::Reader>& cx) {
      reader::note_page_changed(r, 1, cx);
    });
    c.f.t.advance_clock(1600ms);
    c.f.t.run_until_parked();
    c.f.t.run_until([] { return false; }, 20ms);
    c.f.t.run_until_parked();
    const velpra::records::SeriesRef ref{velpra::records::SourceId{"mangadex"},
                                         velpra::records::MangaId{"m1"}};
    auto saved = velpra::storage::get_reading_progress(*c.f.database, ref);
    auto marks = velpra::storage::list_series_bookmarks(*c.f.database, ref);
    in_order = in_order && saved && *saved && (*saved)->chapter_id.text == "c2" && marks &&
               marks->size() == 1 && (*marks)[0].page == 9;
  }
  const double longest_ms = std::max(bookmark_ms, open_ms);
  state.counters["save_ms"] = save_ms;
  state.counters["bookmark_ms"] = bookmark_ms;
  state.counters["chapter_open_ms"] = open_ms;
  state.counters["longest_other_ui_stall_ms"] = longest_ms;
  state.counters["writes_in_order"] = in_order ? 1 : 0;
  state.counters["goal_ms"] = 1600;
}

BENCHMARK(BM_OpenChapter_NothingChanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SchedulePageLoads_500PageStrip)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ComputeSpreads_500Pages)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VisiblePageRange_Strip)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyTurn_Paged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PositionSave)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LockedDatabase_LongestUiStall)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace bench

BENCHMARK_MAIN();
