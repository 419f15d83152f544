// Scanning a library folder, and saving a chapter as CBZ.
//
// Scanning: 2,000 series folders of 10 archives each (20,000 archives, never
// opened by the walk: they are chapters) and 200 archives lying in the library folder itself,
// each opened once per scan for its ComicInfo.xml (100 of them group into 10 series). The walk
// alone, and the scanner storing into a library database a first time (every series read and
// added) and a second time with nothing changed; side by side with a
// plain `find` over the same folder, which only lists it. (The UI thread's frames during the same
// scan in the program's window are measured by library_page_bench.)
//
// Saving a downloaded chapter of 200 pages of 1 MB as CBZ, side by side with `zip -0 -q` over
// the same files in the same run. Goal: within 1.5 times zip's time.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/library_folder_tree.h"
#include "src/archives/cbz_export.h"
#include "src/archives/folder_scanner.h"
#include "src/archives/library_scan.h"
#include "src/storage/database.h"

namespace {

namespace fs = std::filesystem;

const fs::path& library() { return velpra::bench::scan_library_folder_tree(); }

void BM_ScanLibraryFolder(benchmark::State& state) {
  const fs::path& root = library();
  std::size_t candidates = 0;
  for (auto _ : state) {
    auto found = velpra::archives::scan_library_folder(root);
    candidates = found ? found->size() : 0;
    benchmark::DoNotOptimize(candidates);
  }
  state.counters["candidates"] = static_cast<double>(candidates);
}
BENCHMARK(BM_ScanLibraryFolder)->Unit(benchmark::kMillisecond)->Iterations(5);

namespace archives = velpra::archives;

struct ScannerRun {
  velpra::storage::LibraryDatabase db;
  std::unique_ptr<archives::FolderScanner> scanner;
  int opens = 0;
};

std::unique_ptr<ScannerRun> new_scanner(const std::string& name) {
  const fs::path dir = library().parent_path() / name;
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  fs::create_directories(dir);
  auto db = velpra::storage::open_database_at(dir / "library.db");
  if (!db) return nullptr;
  auto run = std::make_unique<ScannerRun>(ScannerRun{*std::move(db), nullptr, 0});
  run->scanner = std::make_unique<archives::FolderScanner>(
      run->db, dir / "local", [opens = &run->opens](const fs::path& path) {
        ++*opens;
        return archives::open_local_archive(path);
      });
  return run;
}

void report(benchmark::State& state, const archives::FolderScanResult& status, int opens) {
  state.counters["found"] = static_cast<double>(status.found);
  state.counters["added"] = static_cast<double>(status.added);
  state.counters["updated"] = static_cast<double>(status.updated);
  state.counters["scan_archive_opens"] = opens;
}

// The scanner's first scan into an empty library: every series is read in full and stored.
void BM_ScannerFirstScan(benchmark::State& state) {
  archives::FolderScanResult status;
  int opens = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto run = new_scanner("first");
    if (!run) return state.SkipWithError("no database");
    state.ResumeTiming();
    status = run->scanner->save_library_folder_series(library(), false, 1000);
    opens = run->opens;
  }
  report(state, status, opens);
}
BENCHMARK(BM_ScannerFirstScan)->Unit(benchmark::kMillisecond)->Iterations(1);

// The scanner's second scan with nothing changed: the walk again, the stored chapter ids, no
// series read.
void BM_ScannerSecondScan(benchmark::State& state) {
  auto run = new_scanner("second");
  if (!run) return state.SkipWithError("no database");
  run->scanner->save_library_folder_series(library(), false, 1000);
  run->opens = 0;
  archives::FolderScanResult status;
  for (auto _ : state) status = run->scanner->save_library_folder_series(library(), false, 1000);
  report(state, status, run->opens);
}
BENCHMARK(BM_ScannerSecondScan)->Unit(benchmark::kMillisecond)->Iterations(5);

// The yardstick: find listing every file of the same folder, process start included.
void BM_FindSameFolder(benchmark::State& state) {
  const fs::path& root = library();
  if (std::system("command -v find >/dev/null 2>&1") != 0) {
    state.SkipWithError("find is not installed");
    return;
  }
  const std::string command = fmt::format("find '{}' >/dev/null", root.string());
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("find failed");
  }
}
BENCHMARK(BM_FindSameFolder)->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- CBZ export ----

struct Chapter {
  std::vector<fs::path> pages;
  fs::path out;
};

// 200 page files of 1 MB that do not compress (as JPEGs), in a chapter folder of their own.
const Chapter& chapter() {
  static const Chapter made = [] {
    Chapter c;
    const fs::path dir = library().parent_path() / "chapter";
    fs::create_directories(dir);
    std::mt19937_64 random(7);
    std::string bytes(1 << 20, '\0');
    for (int p = 1; p <= 200; ++p) {
      for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
        const std::uint64_t v = random();
        std::memcpy(bytes.data() + i, &v, 8);
      }
      c.pages.push_back(dir / fmt::format("{:04}.jpg", p));
      velpra::bench::folder_tree::write_bytes(c.pages.back(), bytes);
    }
    c.out = library().parent_path() / "export";
    fs::create_directories(c.out);
    return c;
  }();
  return made;
}

void BM_CbzExport200Pages(benchmark::State& state) {
  const Chapter& c = chapter();
  const fs::path destination = c.out / "Series - Chapter 1.cbz";
  for (auto _ : state) {
    if (!archives::write_cbz(c.pages, destination)) {
      return state.SkipWithError("the export failed");
    }
    state.PauseTiming();
    fs::remove(destination);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * 200 * (1 << 20));
}
BENCHMARK(BM_CbzExport200Pages)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The yardstick: zip storing the same files (process start included), run from their folder.
void BM_ZipStoredSamePages(benchmark::State& state) {
  const Chapter& c = chapter();
  if (std::system("command -v zip >/dev/null 2>&1") != 0) {
    return state.SkipWithError("zip is not installed");
  }
  const fs::path destination = c.out / "zip.cbz";
  const std::string command =
      fmt::format("cd '{}' && zip -0 -q '{}' *.jpg", c.pages.front().parent_path().string(),
                  destination.string());
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) return state.SkipWithError("zip failed");
    state.PauseTiming();
    fs::remove(destination);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * 200 * (1 << 20));
}
BENCHMARK(BM_ZipStoredSamePages)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
