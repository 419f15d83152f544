#pragma once
// The library folder of the scan benchmarks: 2,000 series folders of 10 archives each (20,000
// archives, never opened by the walk: they are chapters) and 200 archives lying in the library
// folder itself, each opened once for its ComicInfo.xml (100 of them group into 10 series). Made
// once per process in a temporary folder, removed at exit.

#include <fmt/format.h>
#include <stdlib.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace velpra::bench {

namespace folder_tree {

struct TempFolder {
  std::filesystem::path dir;
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
};

// A small archive with one page and, when `series` is not empty, a ComicInfo.xml naming it.
inline std::string small_archive(const std::filesystem::path& scratch, const std::string& series) {
  const std::filesystem::path file = scratch / "one.cbz";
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

inline void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace folder_tree

// The library folder ("…/Library"); its parent is a scratch folder of the process.
inline const std::filesystem::path& scan_library_folder_tree() {
  namespace fs = std::filesystem;
  using namespace folder_tree;
  static const TempFolder made = [] {
    std::string templ = (fs::temp_directory_path() / "velpra-bench-XXXXXX").string();
    const fs::path dir = ::mkdtemp(templ.data());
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
    return TempFolder{dir};
  }();
  static const fs::path root = made.dir / "Library";
  return root;
}

}  // namespace velpra::bench
