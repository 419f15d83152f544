// Scanning a library folder: 2,000 series folders of 10 archives each (20,000 archives, never
// opened by the walk: they are chapters) and 200 archives lying in the library folder itself,
// each opened once for its ComicInfo.xml (100 of them group into 10 series). The walk alone, the
// walk a second time with its memory, and the scanner storing into a library database a first
// time (every series read and added) and a second time with nothing changed; side by side with a
// plain `find` over the same folder, which only lists it.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <stdlib.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "src/archives/folder_scanner.h"
#include "src/archives/library_scan.h"
#include "src/storage/database.h"

namespace {

namespace fs = std::filesystem;

struct TempLibrary {
  fs::path dir;
  ~TempLibrary() {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
};

// A small archive with one page and, when `series` is not empty, a ComicInfo.xml naming it.
std::string small_archive(const fs::path& scratch, const std::string& series) {
  const fs::path file = scratch / "one.cbz";
  int code = 0;
  zip_t* za = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  static const std::string page(2000, 'p');
  zip_file_add(za, "001.jpg", zip_source_buffer(za, page.data(), page.size(), 0), 0);
  const std::string info = fmt::format("<ComicInfo><Series>{}</Series></ComicInfo>", series);
  if (!series.empty()) {
    zip_file_add(za, "ComicInfo.xml", zip_source_buffer(za, info.data(), info.size(), 0), 0);
  }
  zip_close(za);
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write_bytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

const fs::path& library() {
  static const TempLibrary lib = [] {
    std::string templ = (fs::temp_directory_path() / "velpra-bench-XXXXXX").string();
    const fs::path dir = mkdtemp(templ.data());
    const fs::path root = dir / "Library";
    fs::create_directories(root);
    const std::string plain = small_archive(dir, "");
    for (int s = 1; s <= 2000; ++s) {
      const fs::path series = root / fmt::format("Series {}", s);
      fs::create_directory(series);
      for (int c = 1; c <= 10; ++c) write_bytes(series / fmt::format("Ch {}.cbz", c), plain);
    }
    for (int i = 1; i <= 200; ++i) {
      const std::string series = i <= 100 ? fmt::format("Group {}", i % 10) : "";
      write_bytes(root / fmt::format("Loose {}.cbz", i), small_archive(dir, series));
    }
    return TempLibrary{dir};
  }();
  static const fs::path root = lib.dir / "Library";
  return root;
}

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

// The walk with memory, a second time: only stamps are compared, no archive is opened.
void BM_RememberedScanSecondTime(benchmark::State& state) {
  const fs::path& root = library();
  int opens = 0;
  const archives::ArchiveOpener opener = [&opens](const fs::path& path) {
    ++opens;
    return archives::open_local_archive(path);
  };
  archives::LibraryScanMemory memory;
  if (!archives::scan_library_folder(root, memory, opener)) state.SkipWithError("scan failed");
  opens = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(archives::scan_library_folder(root, memory, opener));
  state.counters["archive_opens"] = opens;
}
BENCHMARK(BM_RememberedScanSecondTime)->Unit(benchmark::kMillisecond)->Iterations(5);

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

void report(benchmark::State& state, const archives::FolderStatus& status, int opens) {
  state.counters["found"] = static_cast<double>(status.found);
  state.counters["added"] = static_cast<double>(status.added);
  state.counters["updated"] = static_cast<double>(status.updated);
  state.counters["scan_archive_opens"] = opens;
}

// The scanner's first scan into an empty library: every series is read in full and stored.
void BM_ScannerFirstScan(benchmark::State& state) {
  archives::FolderStatus status;
  int opens = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto run = new_scanner("first");
    if (!run) return state.SkipWithError("no database");
    state.ResumeTiming();
    status = run->scanner->scan_folder(library(), false, 1000);
    opens = run->opens;
  }
  report(state, status, opens);
}
BENCHMARK(BM_ScannerFirstScan)->Unit(benchmark::kMillisecond)->Iterations(1);

// The scanner's second scan with nothing changed: stamps, the stored chapter ids, nothing read.
void BM_ScannerSecondScan(benchmark::State& state) {
  auto run = new_scanner("second");
  if (!run) return state.SkipWithError("no database");
  run->scanner->scan_folder(library(), false, 1000);
  run->opens = 0;
  archives::FolderStatus status;
  for (auto _ : state) status = run->scanner->scan_folder(library(), false, 1000);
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

}  // namespace

BENCHMARK_MAIN();
