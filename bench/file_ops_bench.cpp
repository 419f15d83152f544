// File browser: the natural sort of 100,000 mixed names (under 40 ms), copying a tree of 10,000
// files of 4 KiB beside `cp -r` of the same tree (within 1.5 times), one 1 GiB file beside `cp`
// (within 1.1 times), and moving 1,000 files to the Trash and back (each under 2 s). The Trash is
// a private one (HOME and XDG_DATA_HOME point into the scratch folder).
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

#include "bench/scratch_folder.h"
#include "framework/platform/trash.h"
#include "ui-library/components/files/explorer/name_order.h"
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

}  // namespace
BENCHMARK_MAIN();
