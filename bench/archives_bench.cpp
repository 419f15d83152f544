// Opening a user's archive and listing its pages must not depend on the pages' bytes: only the
// central directory is read. Side by side with Info-ZIP's zipinfo on the same file. The pages of
// a 3,000-page archive stored out of order are listed in natural order under 5 ms.
// Extracting a never-opened chapter (its 200 busy JPEG pages deflated as `zip` makes them, 97 MB,
// the paged chapter of bench/reader_corpus) into a fresh extraction folder is what the reader's
// page list waits for on a first opening: goal under 60 ms, half the first page's budget.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <stdlib.h>
#include <unistd.h>
#include <zip.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "bench/comic_archive.h"
#include "src/archives/archive_pages.h"
#include "src/archives/local_pages.h"

// jemalloc's control entry, where jemalloc serves the heap.
extern "C" int mallctl(const char* name, void* old_value, std::size_t* old_size, void* new_value,
                       std::size_t new_size) __attribute__((weak));

namespace {

using velpra::archives::ArchivePage;

// The bytes the heap has handed out and not had back; 0 without jemalloc.
double allocated_mb() {
  if (mallctl == nullptr) return 0;
  std::uint64_t epoch = 1;
  std::size_t size = sizeof epoch;
  mallctl("epoch", &epoch, &size, &epoch, size);
  std::size_t allocated = 0;
  size = sizeof allocated;
  if (mallctl("stats.allocated", &allocated, &size, nullptr, 0) != 0) return 0;
  return static_cast<double>(allocated) / 1e6;
}

// A 200-page CBZ of incompressible 350 KB pages (about the size of 1500×2200 JPEG pages),
// stored as JPEG pages usually are; made once per run.
struct TempArchive {
  std::filesystem::path dir;
  std::filesystem::path file;
  ~TempArchive() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
};

const std::filesystem::path& big_archive() {
  static const TempArchive archive = [] {
    std::string templ = (std::filesystem::temp_directory_path() / "velpra-bench-XXXXXX").string();
    const std::filesystem::path dir = mkdtemp(templ.data());
    const std::filesystem::path file = dir / "200 pages.cbz";
    int code = 0;
    zip_t* za = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    static std::vector<std::string> pages;
    std::uint64_t x = 88172645463325252ull;
    for (int i = 1; i <= 200; ++i) {
      std::string bytes(350'000, '\0');
      for (char& c : bytes) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        c = static_cast<char>(x);
      }
      pages.push_back(std::move(bytes));
      zip_source_t* src = zip_source_buffer(za, pages.back().data(), pages.back().size(), 0);
      const zip_int64_t index =
          zip_file_add(za, fmt::format("Chapter 1/{}.jpg", i).c_str(), src, ZIP_FL_ENC_UTF_8);
      zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    zip_close(za);
    pages.clear();
    return TempArchive{dir, file};
  }();
  return archive.file;
}

void BM_OpenAndListArchivePages_200(benchmark::State& state) {
  const auto& path = big_archive();
  for (auto _ : state) {
    auto archive = velpra::archives::open_local_archive(path);
    auto entries = velpra::archives::list_archive_entries(*archive);
    auto pages = velpra::archives::list_archive_pages(*archive);
    std::uint64_t bytes = 0;
    for (const ArchivePage& p : *pages) bytes += (*entries)[p.index].declared_size;
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["archive_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
}
BENCHMARK(BM_OpenAndListArchivePages_200)->Unit(benchmark::kMillisecond);

// 3,000 empty pages stored in a shuffled order, numbered without leading zeros so that only the
// natural order puts them right; made once per run.
const std::filesystem::path& shuffled_archive() {
  static const TempArchive archive = [] {
    std::string templ = (std::filesystem::temp_directory_path() / "velpra-bench-XXXXXX").string();
    const std::filesystem::path dir = mkdtemp(templ.data());
    const std::filesystem::path file = dir / "3000 pages.cbz";
    int code = 0;
    zip_t* za = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    std::vector<int> order(3000);
    for (int i = 0; i < 3000; ++i) order[static_cast<std::size_t>(i)] = i + 1;
    std::uint64_t x = 88172645463325252ull;
    for (std::size_t i = order.size() - 1; i > 0; --i) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      std::swap(order[i], order[x % (i + 1)]);
    }
    for (const int n : order) {
      zip_source_t* src = zip_source_buffer(za, nullptr, 0, 0);
      zip_file_add(za, fmt::format("Volume {}/Page {}.jpg", (n - 1) / 300 + 1, n).c_str(), src,
                   ZIP_FL_ENC_UTF_8);
    }
    zip_close(za);
    return TempArchive{dir, file};
  }();
  return archive.file;
}

void BM_ListArchivePages_3000Shuffled(benchmark::State& state) {
  auto archive = velpra::archives::open_local_archive(shuffled_archive());
  if (!archive) {
    state.SkipWithError("the archive could not be made");
    return;
  }
  std::size_t pages = 0;
  for (auto _ : state) {
    auto listed = velpra::archives::list_archive_pages(*archive);
    pages = listed ? listed->size() : 0;
    benchmark::DoNotOptimize(listed);
  }
  state.counters["pages"] = static_cast<double>(pages);
}
BENCHMARK(BM_ListArchivePages_3000Shuffled)->Unit(benchmark::kMillisecond);

// Two pages among 100,000 empty text entries, the way a scan's notes or a dump of metadata comes:
// their central directory is what opening and listing cost. The memory counter is what the heap
// holds for the open archive and its entry list, which bounds kMaxArchiveEntries.
const std::filesystem::path& notes_archive() {
  static const TempArchive archive = [] {
    std::string templ = (std::filesystem::temp_directory_path() / "velpra-bench-XXXXXX").string();
    const std::filesystem::path dir = mkdtemp(templ.data());
    const std::filesystem::path file = dir / "notes.cbz";
    int code = 0;
    zip_t* za = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    for (int i = 0; i < 100'002; ++i) {
      zip_source_t* src = zip_source_buffer(za, nullptr, 0, 0);
      const std::string name = i < 2 ? fmt::format("{}.jpg", i) : fmt::format("notes/{}.txt", i);
      zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_UTF_8);
    }
    zip_close(za);
    return TempArchive{dir, file};
  }();
  return archive.file;
}

void BM_OpenAndListArchivePages_100000OtherEntries(benchmark::State& state) {
  const auto& path = notes_archive();
  std::size_t pages = 0;
  double held_mb = 0;
  for (auto _ : state) {
    const double before = allocated_mb();
    auto archive = velpra::archives::open_local_archive(path);
    if (!archive) {
      state.SkipWithError("the archive could not be opened");
      return;
    }
    auto entries = velpra::archives::list_archive_entries(*archive);
    held_mb = allocated_mb() - before;
    entries = {};
    auto listed = velpra::archives::list_archive_pages(*archive);
    pages = listed ? listed->size() : 0;
    benchmark::DoNotOptimize(listed);
  }
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["held_MB"] = held_mb;
}
BENCHMARK(BM_OpenAndListArchivePages_100000OtherEntries)->Unit(benchmark::kMillisecond);

// The paged chapter of the reader's corpus, in a series folder of its own; made once per run.
const TempArchive& deflated_chapter() {
  static const TempArchive archive = [] {
    std::string templ = (std::filesystem::temp_directory_path() / "velpra-bench-XXXXXX").string();
    const std::filesystem::path dir = mkdtemp(templ.data());
    const std::filesystem::path file = dir / "Harbour" / "Harbour c001.cbz";
    std::filesystem::create_directories(file.parent_path());
    velpra::bench::write_deflated_cbz(file, velpra::bench::marked_page_jpegs(200));
    return TempArchive{dir, file};
  }();
  return archive;
}

void BM_ExtractDeflatedChapter_200(benchmark::State& state) {
  const TempArchive& chapter = deflated_chapter();
  const velpra::archives::LocalSource source{
      velpra::archives::LocalSource::Series{chapter.file.parent_path()}};
  const std::filesystem::path root = chapter.dir / "local";
  std::size_t pages = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    state.ResumeTiming();
    auto listed = velpra::archives::local_chapter_pages(source, "Harbour c001.cbz", root);
    if (!listed) {
      state.SkipWithError(velpra::archives::display(listed.error()).c_str());
      return;
    }
    pages = listed->size();
  }
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["archive_MB"] =
      static_cast<double>(std::filesystem::file_size(chapter.file)) / 1e6;
}
BENCHMARK(BM_ExtractDeflatedChapter_200)->Unit(benchmark::kMillisecond)->UseRealTime();

// The yardstick: Info-ZIP's listing of the same file, process start included.
void BM_Zipinfo_200(benchmark::State& state) {
  const auto& path = big_archive();
  if (std::system("command -v zipinfo >/dev/null 2>&1") != 0) {
    state.SkipWithError("zipinfo is not installed");
    return;
  }
  const std::string command = fmt::format("zipinfo '{}' >/dev/null", path.string());
  for (auto _ : state) benchmark::DoNotOptimize(std::system(command.c_str()));
}
BENCHMARK(BM_Zipinfo_200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
