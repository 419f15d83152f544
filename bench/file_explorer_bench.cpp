// The file explorer over a real folder of 100,000 files on the local disk (page cache warm), in
// the off-screen Qt window at 1280 × 800 (the real scene renderer):
// - from creating the explorer to the first painted frame showing its rows (listing with one
//   fstatat per entry, the natural sort, the rows, the frame); goal under 150 ms;
// - scrolling through it 20 rows a frame, whole frames at the 99th percentile; goal under 4 ms;
// - opening a subfolder of 10,000 entries inside it, to the frame that shows them; under 30 ms;
// - `rebuild_rows` over 100,000 shown rows (under 10 ms), and whether a re-read whose entries
//   are unchanged copies them ("copied" 0 is the goal);
// - a type-ahead key in 100,000 rows, the key alone and with its frame; under 2 ms;
// - 200 changes a second in a shown folder of 10,000 entries for 10 s: re-reads a second (at
//   most 4), the UI thread's busy share (under 5 %) and how long after the last change the
//   listing shows it (within 300 ms).
// Sorting 100,000 names is in file_ops_bench.

#include <benchmark/benchmark.h>

#include <atomic>

#include "bench/file_browser_bench.h"
#include "framework/async/blocking_io.h"
#include "framework/window/keymap.h"
#include "ui-library/components/files/explorer/explorer.h"
#include "ui-library/components/files/explorer/explorer_view.h"
#include "ui-library/components/files/fs/local_file_system.h"
#include "ui-library/components/scroll_spring.h"

namespace {

using namespace file_bench;
using namespace vorl::components;

constexpr std::size_t kFiles = 100'000;
constexpr std::size_t kSubfolder = 10'000;

// 100,000 files and a folder "a-sub" of 10,000 more (a folder: it sorts first).
const fs::path& big_folder() {
  static Scratch scratch;
  static const fs::path root = [] {
    const fs::path dir = scratch.path() / "big";
    fill_folder(dir, kFiles - 1);
    fill_folder(dir / "a-sub", kSubfolder);
    return dir;
  }();
  return root;
}

// A read-only explorer of `root` on a file system of its own (so no listing is cached yet).
struct Shown {
  std::optional<fw::Entity<FileExplorer>> explorer;
  fw::Subscription events;
  std::shared_ptr<FileSystem> fs;

  Shown(Frames& frames, const fs::path& root, std::shared_ptr<FileSystem> file_system = nullptr) {
    fs = file_system ? std::move(file_system)
                     : std::make_shared<LocalFileSystem>(fw::blocking_io_executor());
    offscreen().app->update([&](fw::App& a) {
      auto ops = a.new_entity<FileOperations>(FileOperations(fs));
      auto made = new_file_explorer(FileBrowserOptions{}, ops, root, "", a,
                                    [](const FileExplorerEvent&, fw::App&) {});
      explorer = std::move(made.explorer);
      events = std::move(made.events);
    });
    frames.show([e = *explorer](fw::Window&, fw::App&) { return fw::AnyView(e).into_element(); });
  }
  const FileExplorer& read() { return explorer->read(*offscreen().app); }
  // The root's rows are shown and its read has ended (the rows may show before it ends).
  bool listed(std::size_t rows) {
    const ListingSlot* slot = listing_slot(read(), read().root);
    return read().rows.size() == rows && slot != nullptr && slot->settled && !slot->busy;
  }
  template <class F>
  void with(F f) {
    offscreen().app->update([&](fw::App& a) {
      explorer->update(a, [&](FileExplorer& e, ExplorerCx& cx) { f(e, cx); });
    });
  }
};

void BM_ExplorerOpen100kToFirstFrame(benchmark::State& state) {
  const fs::path& root = big_folder();
  Frames frames;
  {
    Shown warm(frames, root);
    frames.pump_until([&] { return warm.listed(kFiles); });
  }
  for (auto _ : state) {
    const auto start = Clock::now();
    Shown shown(frames, root);
    frames.pump_until([&] { return shown.read().rows.size() == kFiles; });
    state.SetIterationTime(ms_since(start) / 1000);
    // The next opening starts with this one's read over, as the first did.
    frames.pump_until([&] { return shown.listed(kFiles); });
  }
}
BENCHMARK(BM_ExplorerOpen100kToFirstFrame)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_ExplorerScroll20RowsAFrame(benchmark::State& state) {
  Frames frames;
  Shown shown(frames, big_folder());
  frames.pump_until([&] { return shown.listed(kFiles); });
  const fw::ScrollHandle scroll = shown.read().scroll;
  const float row = explorer_row_metrics(shown.read().size).row_height;
  scroll_20_rows_a_frame(state, frames, scroll, row, shown.explorer->id());
}
BENCHMARK(BM_ExplorerScroll20RowsAFrame)->Iterations(600)->Unit(benchmark::kMillisecond);

void BM_ExplorerOpenSubfolder10k(benchmark::State& state) {
  Frames frames;
  Shown shown(frames, big_folder());
  frames.pump_until([&] { return shown.listed(kFiles); });
  const fs::path sub = big_folder() / "a-sub";
  for (auto _ : state) {
    shown.with([&](FileExplorer& e, ExplorerCx& cx) { set_expanded(e, cx, sub, false); });
    frames.pump_until([&] { return shown.read().rows.size() == kFiles; });
    // A new file system each time, so the subfolder is listed afresh.
    state.PauseTiming();
    Shown fresh(frames, big_folder());
    frames.pump_until([&] { return fresh.listed(kFiles); });
    state.ResumeTiming();
    const auto start = Clock::now();
    fresh.with([&](FileExplorer& e, ExplorerCx& cx) { set_expanded(e, cx, sub, true); });
    frames.pump_until([&] { return fresh.read().rows.size() == kFiles + kSubfolder; });
    state.SetIterationTime(ms_since(start) / 1000);
  }
}
BENCHMARK(BM_ExplorerOpenSubfolder10k)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_ExplorerRebuildRows100k(benchmark::State& state) {
  Frames frames;
  Shown shown(frames, big_folder());
  frames.pump_until([&] { return shown.listed(kFiles); });
  for (auto _ : state) {
    shown.with([](FileExplorer& e, ExplorerCx& cx) {
      e.rows_dirty = true;
      rebuild_rows(e, cx);
    });
  }
  // A re-read that finds the same entries keeps the shared list it had.
  const auto* before = listing_slot(shown.read(), big_folder())->entries.get();
  shown.with([](FileExplorer& e, ExplorerCx& cx) { refresh_all(e, cx); });
  frames.pump_until([&] {
    const ListingSlot* slot = listing_slot(shown.read(), big_folder());
    return slot && slot->settled && !slot->busy;
  });
  frames.pump_for(std::chrono::milliseconds(50));
  frames.frame();
  state.counters["copied"] =
      listing_slot(shown.read(), big_folder())->entries.get() == before ? 0 : 1;
}
BENCHMARK(BM_ExplorerRebuildRows100k)->Unit(benchmark::kMillisecond);

void BM_ExplorerTypeAheadKey100k(benchmark::State& state) {
  Frames frames;
  Shown shown(frames, big_folder());
  frames.pump_until([&] { return shown.listed(kFiles); });
  // Type-ahead is the tree's own key listener; no bindings are needed.
  frames.window->focus(shown.read().focus_handle);
  frames.frame();
  // Keys a second apart on the animation clock would restart the search; these cycle.
  std::vector<fw::Keystroke> keys;
  for (const char* key : {"v", "n", "c", "i", "e"}) {
    fw::Keystroke stroke = *fw::parse_keystroke(key);
    stroke.key_char = stroke.key;
    keys.push_back(std::move(stroke));
  }
  std::size_t k = 0;
  FrameTimes with_frame;
  for (auto _ : state) {
    const auto start = Clock::now();
    offscreen().app->update([&](fw::App& a) {
      frames.window->dispatch_event(fw::KeyDownEvent{keys[k++ % 5], false}, a);
    });
    state.PauseTiming();
    frames.frame();
    with_frame.ms.push_back(ms_since(start));
    state.ResumeTiming();
  }
  state.counters["with_frame_p99_ms"] = with_frame.p99();
}
BENCHMARK(BM_ExplorerTypeAheadKey100k)->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_Explorer200ChangesASecondFor10s(benchmark::State& state) {
  Scratch scratch;
  const fs::path dir = scratch.path() / "busy";
  fill_folder(dir, kSubfolder);
  for (auto _ : state) {
    Frames frames;
    auto counting = std::make_shared<CountingFileSystem>(
        std::make_shared<LocalFileSystem>(fw::blocking_io_executor()));
    Shown shown(frames, dir, counting);
    frames.pump_until([&] { return shown.read().rows.size() == kSubfolder; });
    const int listed_before = counting->listings;
    // A writer thread: 200 new files a second for 10 s.
    std::atomic<bool> writing{true};
    std::thread writer([&] {
      auto next = Clock::now();
      for (int i = 0; i < 2000; ++i) {
        next += std::chrono::milliseconds(5);
        std::this_thread::sleep_until(next);
        const int fd = ::open((dir / fmt::format("new {:04}.txt", i)).c_str(),
                              O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0) ::close(fd);
      }
      writing = false;
    });
    // The UI thread: the event loop and a frame when asked, on a 60 Hz beat; busy time summed.
    double busy_ms = 0;
    const auto start = Clock::now();
    auto beat = start;
    std::optional<Clock::time_point> last_change;
    double current_after_ms = -1;
    while (true) {
      beat += std::chrono::microseconds(16667);
      const auto work = Clock::now();
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      if (frames.window->needs_draw()) {
        offscreen().app->update([&](fw::App& a) { frames.window->draw(a); });
        offscreen().paint(*frames.window);
      }
      busy_ms += ms_since(work);
      if (!writing && !last_change) last_change = Clock::now();
      if (last_change && shown.read().rows.size() == kSubfolder + 2000) {
        current_after_ms = ms_since(*last_change);
        break;
      }
      if (last_change && ms_since(*last_change) > 5000) break;
      std::this_thread::sleep_until(beat);
    }
    writer.join();
    const double seconds = ms_since(start) / 1000;
    state.counters["rereads_per_s"] = (counting->listings - listed_before) / seconds;
    state.counters["ui_busy_pct"] = 100 * busy_ms / (seconds * 1000);
    state.counters["current_after_ms"] = current_after_ms;
  }
}
BENCHMARK(BM_Explorer200ChangesASecondFor10s)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
