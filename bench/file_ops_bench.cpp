// File browser: the natural sort of 100,000 mixed names (under 40 ms), copying a tree of 10,000
// files of 4 KiB beside `cp -r` of the same tree (within 1.5 times), one 1 GiB file beside `cp`
// (within 1.1 times), and moving 1,000 files to the Trash and back (each under 2 s). The Trash is
// a private one (HOME and XDG_DATA_HOME point into the scratch folder).
// The same copies, the move to the Trash and its undo also run as the program runs them: started
// from a writable explorer over the folder, its jobs and listings on the program's threads, the
// explorer drawn in the off-screen Qt window at 1280 × 800 on the display's beat. Their counters:
// the wall time beside `cp` (`vs_cp`), and the UI thread's longest stretches: a turn of the event
// loop (`turn_max_ms`, goal under 2 ms) and a frame drawn and presented (`frame_max_ms`, beside
// `idle_frame_ms`, the median of the explorer drawn anew and painted whole with nothing running),
// each also in processor time (`*_cpu_ms`), which a loaded machine does not stretch. The Select
// All before the move to the Trash is timed with its frame (`select_all_frame_ms`).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/file_browser_bench.h"
#include "bench/scratch_folder.h"
#include "framework/async/blocking_io.h"
#include "framework/platform/trash.h"
#include "ui-library/components/files/explorer/explorer.h"
#include "ui-library/components/files/explorer/name_order.h"
#include "ui-library/components/files/fs/local_file_system.h"
#include "ui-library/components/files/fs/local_ops.h"
#include "ui-library/components/files/fs/trash_store.h"

namespace {

namespace fs = std::filesystem;
using vorl::components::DirEntry;
using vorl::components::EntryKind;

struct Scratch {
  fs::path dir;
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "velpra-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    dir = pattern;
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
};

std::vector<DirEntry> mixed_names(std::size_t count) {
  std::mt19937 rng(7);
  const char* forms[] = {"IMG_{:05}.jpg", "chapter {}.cbz", "Notes ({}).txt",
                         "\xC3\xA9t\xC3\xA9 {}.png", "Vol.{} Ch.{}.zip"};
  std::vector<DirEntry> entries;
  entries.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::string name = fmt::format(fmt::runtime(forms[rng() % 5]), rng() % 100000, rng() % 300);
    entries.push_back(DirEntry{.path = name, .name = name, .kind = EntryKind::File});
  }
  return entries;
}

void BM_SortNaturally100k(benchmark::State& state) {
  const auto names = mixed_names(100'000);
  std::vector<DirEntry> copy;
  for (auto _ : state) {
    state.PauseTiming();
    copy = names;
    state.ResumeTiming();
    vorl::components::sort_entries(copy);
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BM_SortNaturally100k)->Unit(benchmark::kMillisecond);

void make_tree(const fs::path& root, int files) {
  const std::string page(4096, 'p');
  for (int i = 0; i < files; ++i) {
    fs::path folder = root / fmt::format("d{}", i / 100);
    fs::create_directories(folder);
    std::ofstream(folder / fmt::format("f{}", i), std::ios::binary) << page;
  }
}

constexpr int kTreeFiles = 10'000;

using velpra::bench::settle_disk;

void BM_CopyTree10000Files(benchmark::State& state) {
  Scratch s;
  make_tree(s.dir / "src", kTreeFiles);
  settle_disk(s.dir);
  int n = 0;
  for (auto _ : state) {
    auto to = s.dir / fmt::format("copy{}", n++);
    if (!vorl::components::local_fs::copy(s.dir / "src", to)) state.SkipWithError("copy failed");
    state.PauseTiming();
    fs::remove_all(to);
    settle_disk(s.dir);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CopyTree10000Files)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CpRTree10000Files(benchmark::State& state) {
  Scratch s;
  make_tree(s.dir / "src", kTreeFiles);
  settle_disk(s.dir);
  for (auto _ : state) {
    auto command =
        fmt::format("cp -r '{}' '{}'", (s.dir / "src").string(), (s.dir / "cp").string());
    if (std::system(command.c_str()) != 0) state.SkipWithError("cp failed");
    state.PauseTiming();
    fs::remove_all(s.dir / "cp");
    settle_disk(s.dir);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CpRTree10000Files)->Unit(benchmark::kMillisecond)->UseRealTime();

void big_file(const fs::path& p) {
  std::ofstream out(p, std::ios::binary);
  std::string block(1 << 20, 'b');
  for (int i = 0; i < 1024; ++i) out << block;
}

void BM_CopyFile1GiB(benchmark::State& state) {
  Scratch s;
  big_file(s.dir / "big");
  settle_disk(s.dir);
  for (auto _ : state) {
    if (!vorl::components::local_fs::copy(s.dir / "big", s.dir / "copy")) {
      state.SkipWithError("copy failed");
    }
    state.PauseTiming();
    fs::remove(s.dir / "copy");
    settle_disk(s.dir);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CopyFile1GiB)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CpFile1GiB(benchmark::State& state) {
  Scratch s;
  big_file(s.dir / "big");
  settle_disk(s.dir);
  for (auto _ : state) {
    auto command = fmt::format("cp '{}' '{}'", (s.dir / "big").string(), (s.dir / "cp").string());
    if (std::system(command.c_str()) != 0) state.SkipWithError("cp failed");
    state.PauseTiming();
    fs::remove(s.dir / "cp");
    settle_disk(s.dir);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CpFile1GiB)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Moving 1,000 files to the Trash, then putting them back; each half's time is a counter.
void BM_Trash1000FilesAndRestore(benchmark::State& state) {
  constexpr int kFiles = 1000;
  Scratch s;
  fs::create_directories(s.dir / "home/.local/share");
  ::setenv("HOME", (s.dir / "home").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (s.dir / "home/.local/share").c_str(), 1);
  fs::create_directories(s.dir / "work");
  for (int i = 0; i < kFiles; ++i) std::ofstream(s.dir / "work" / fmt::format("f{}", i)) << i;
  using Clock = std::chrono::steady_clock;
  double trash_ms = 0, restore_ms = 0;
  for (auto _ : state) {
    std::vector<std::string> items;
    const auto start = Clock::now();
    for (int i = 0; i < kFiles; ++i) {
      auto moved = fw::platform::move_to_trash((s.dir / "work" / fmt::format("f{}", i)).string());
      if (!moved) state.SkipWithError("trash refused");
      items.push_back(*moved);
    }
    const auto trashed = Clock::now();
    for (int i = kFiles - 1; i >= 0; --i) {
      auto restored = vorl::components::trash_store::restore(
          s.dir / "work" / fmt::format("f{}", i),
          vorl::components::TrashedItem{items[static_cast<std::size_t>(i)]});
      if (!restored) state.SkipWithError("restore failed");
    }
    trash_ms =
        std::max(trash_ms, std::chrono::duration<double, std::milli>(trashed - start).count());
    restore_ms = std::max(
        restore_ms, std::chrono::duration<double, std::milli>(Clock::now() - trashed).count());
  }
  state.counters["trash_ms"] = trash_ms;
  state.counters["restore_ms"] = restore_ms;
}
BENCHMARK(BM_Trash1000FilesAndRestore)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- As the program runs them ----

// The private Trash of the scratch folder `home`.
void use_private_trash(const fs::path& home) {
  fs::create_directories(home / ".local/share");
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
}

double median_of(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// A writable explorer of `root` shown in the off-screen window, over the local file system on
// the blocking-I/O executor, with its file operations.
struct LiveExplorer {
  file_bench::Frames frames;
  std::shared_ptr<vorl::components::FileSystem> fs =
      std::make_shared<vorl::components::LocalFileSystem>(fw::blocking_io_executor());
  std::optional<fw::Entity<vorl::components::FileOperations>> ops;
  std::optional<fw::Entity<vorl::components::FileExplorer>> explorer;
  fw::Subscription events;

  explicit LiveExplorer(const fs::path& root) {
    using namespace vorl::components;
    file_bench::offscreen().app->update([&](fw::App& a) {
      ops = a.new_entity<FileOperations>(FileOperations(fs));
      auto made = new_writable_file_explorer_for_tests(FileBrowserOptions{}, *ops, root, a,
                                                       [](const FileExplorerEvent&, fw::App&) {});
      explorer = std::move(made.explorer);
      events = std::move(made.events);
    });
    frames.show([e = *explorer](fw::Window&, fw::App&) { return fw::AnyView(e).into_element(); });
  }
  ~LiveExplorer() {
    frames.show(nullptr);
    file_bench::offscreen().app->update([&](fw::App&) {
      events = {};
      explorer.reset();
      ops.reset();
    });
  }
  const vorl::components::FileExplorer& read() {
    return explorer->read(*file_bench::offscreen().app);
  }
  const vorl::components::FileOperations& read_ops() {
    return ops->read(*file_bench::offscreen().app);
  }
  template <class F>
  void with(F f) {
    file_bench::offscreen().app->update([&](fw::App& a) {
      explorer->update(a, [&](vorl::components::FileExplorer& e, vorl::components::ExplorerCx& cx) {
        f(e, cx);
      });
    });
  }
  // The root's listing has settled with `rows` rows.
  bool listed(std::size_t rows) {
    const auto* slot = vorl::components::listing_slot(read(), read().root);
    return read().rows.size() == rows && slot != nullptr && slot->settled && !slot->busy;
  }
  // The explorer drawn anew and painted whole `n` times with nothing running, as a frame is when
  // every row it shows has changed: what the frames during a job are set against. The median, in
  // ms.
  double idle_frame_ms(int n = 60) {
    file_bench::FrameTimes times;
    auto& off = file_bench::offscreen();
    for (int i = 0; i < n; ++i) {
      const auto start = std::chrono::steady_clock::now();
      off.app->update([&](fw::App& a) {
        frames.window->mark_view_dirty(explorer->id());
        frames.window->draw(a);
      });
      off.paint(*frames.window);
      times.ms.push_back(file_bench::ms_since(start));
    }
    // Painted whole, the window is presented whole next; that is done here, untimed.
    off.app->update([&](fw::App&) { frames.window->mark_view_dirty(explorer->id()); });
    frames.frame();
    return median_of(times.ms);
  }
  // No job runs and the root shows `rows` rows, read after the jobs ended.
  bool done(std::size_t rows) { return read_ops().running == 0 && listed(rows); }
  bool settle(std::size_t rows) {
    file_bench::UiStretches ignored;
    return file_bench::pump_measured(
        frames, [&] { return done(rows); }, ignored);
  }
};

double cp_ms(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) return -1;
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// The UI thread's longest turn of the event loop (the work the job and the explorer put on it)
// and its longest frame, each by the wall clock and by processor time, under `prefix`.
void ui_counters(benchmark::State& state, const std::string& prefix,
                 const file_bench::UiStretches& ui) {
  state.counters[prefix + "turn_max_ms"] = ui.turn_max_ms;
  state.counters[prefix + "turn_max_cpu_ms"] = ui.turn_max_cpu_ms;
  state.counters[prefix + "frame_max_ms"] = ui.frame_max_ms;
  state.counters[prefix + "frame_max_cpu_ms"] = ui.frame_max_cpu_ms;
}

// Copies `source` into the explorer's root from the explorer, as a paste does, each run beside
// `cp` of the same source on the same disk; both copies are removed and the disk flushed
// untimed between runs.
void copy_from_explorer(benchmark::State& state, const fs::path& root, const fs::path& source,
                        const std::string& cp_flags) {
  LiveExplorer live(root);
  if (!live.settle(1)) state.SkipWithError("the folder was not listed");
  state.counters["idle_frame_ms"] = live.idle_frame_ms();
  const fs::path copy = root / (source.filename().string() + " copy");
  const fs::path by_cp = source.parent_path() / "by-cp";
  const std::string command =
      fmt::format("cp {} '{}' '{}'", cp_flags, source.string(), by_cp.string());
  file_bench::UiStretches ui;
  std::vector<double> ours, theirs;
  for (auto _ : state) {
    state.PauseTiming();
    theirs.push_back(cp_ms(command));
    fs::remove_all(by_cp);
    settle_disk(root);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    ui.turn([&] {
      live.with([&](vorl::components::FileExplorer& e, vorl::components::ExplorerCx& cx) {
        vorl::components::transfer_entries(e, cx, {source}, root, false);
      });
    });
    if (!file_bench::pump_measured(
            live.frames, [&] { return live.done(2); }, ui)) {
      state.SkipWithError("the copy did not end");
      return;
    }
    ours.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
    state.PauseTiming();
    if (!fs::exists(copy)) state.SkipWithError("no copy was made");
    fs::remove_all(copy);
    live.settle(1);
    settle_disk(root);
    state.ResumeTiming();
  }
  ui_counters(state, "", ui);
  state.counters["frames"] = ui.frames;
  state.counters["ours_ms"] = median_of(ours);
  state.counters["cp_ms"] = median_of(theirs);
  state.counters["vs_cp"] = median_of(ours) / median_of(theirs);
}

void BM_ExplorerCopyTree10000Files(benchmark::State& state) {
  Scratch s;
  fs::create_directories(s.dir / "shown");
  make_tree(s.dir / "shown/src", kTreeFiles);
  settle_disk(s.dir);
  copy_from_explorer(state, s.dir / "shown", s.dir / "shown/src", "-r");
}
BENCHMARK(BM_ExplorerCopyTree10000Files)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ExplorerCopyFile1GiB(benchmark::State& state) {
  Scratch s;
  fs::create_directories(s.dir / "shown");
  big_file(s.dir / "shown/big");
  settle_disk(s.dir);
  copy_from_explorer(state, s.dir / "shown", s.dir / "shown/big", "");
}
BENCHMARK(BM_ExplorerCopyFile1GiB)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// 1,000 files of a shown folder, all selected, moved to the Trash with the Delete command, then
// put back with Undo; each half's wall time and the UI thread's longest stretch in each.
void BM_ExplorerTrash1000FilesAndUndo(benchmark::State& state) {
  constexpr std::size_t kFiles = 1000;
  Scratch s;
  use_private_trash(s.dir / "home");
  const fs::path root = s.dir / "work";
  fs::create_directories(root);
  for (std::size_t i = 0; i < kFiles; ++i) std::ofstream(root / fmt::format("f{}", i)) << i;
  LiveExplorer live(root);
  if (!live.settle(kFiles)) state.SkipWithError("the folder was not listed");
  state.counters["idle_frame_ms"] = live.idle_frame_ms();
  file_bench::UiStretches trash_ui, undo_ui;
  std::vector<double> trash_ms, undo_ms, select_ms;
  using vorl::components::ExplorerCx;
  using vorl::components::FileExplorer;
  for (auto _ : state) {
    // Select All and the frame that shows it, timed apart: the selection comes before the move.
    const auto selecting = std::chrono::steady_clock::now();
    live.with([](FileExplorer& e, ExplorerCx& cx) { vorl::components::select_all(e, cx); });
    live.frames.frame();
    select_ms.push_back(file_bench::ms_since(selecting));
    auto start = std::chrono::steady_clock::now();
    trash_ui.turn([&] {
      live.with(
          [](FileExplorer& e, ExplorerCx& cx) { vorl::components::delete_selected(e, cx, false); });
    });
    if (!file_bench::pump_measured(
            live.frames, [&] { return live.done(0); }, trash_ui)) {
      state.SkipWithError("the move to the Trash did not end");
      return;
    }
    trash_ms.push_back(file_bench::ms_since(start));
    start = std::chrono::steady_clock::now();
    undo_ui.turn([&] {
      live.with([](FileExplorer& e, ExplorerCx& cx) { vorl::components::on_undo_action(e, cx); });
    });
    if (!file_bench::pump_measured(
            live.frames, [&] { return live.done(kFiles); }, undo_ui)) {
      state.SkipWithError("the undo did not end");
      return;
    }
    undo_ms.push_back(file_bench::ms_since(start));
  }
  state.counters["select_all_frame_ms"] = median_of(select_ms);
  state.counters["trash_ms"] = median_of(trash_ms);
  state.counters["undo_ms"] = median_of(undo_ms);
  ui_counters(state, "trash_", trash_ui);
  ui_counters(state, "undo_", undo_ui);
}
BENCHMARK(BM_ExplorerTrash1000FilesAndUndo)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
BENCHMARK_MAIN();
