/*
 * Puts plain files and small CBZ archives on disk for tests, with write_cbz leaving the archive
 * format to write_zip.
 */
#include "src/testing/archives/local_files.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "src/testing/archives/zip_writer.h"

namespace velpra::archives::testing {

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Ends only this helper on failure; the calling test goes on.
  ASSERT_TRUE(out.good()) << path;
}

void write_cbz(const std::filesystem::path& path, int pages, std::string_view comic_info_body) {
  std::filesystem::create_directories(path.parent_path());
  std::vector<ZipEntry> entries;
  // Page 1 is "001.jpg" holding "page 1". The zero padding keeps name order equal to page order up
  // to 999.
  for (int k = 1; k <= pages; ++k) {
    entries.push_back({.name = fmt::format("{:03}.jpg", k), .bytes = fmt::format("page {}", k)});
  }
  if (!comic_info_body.empty()) {
    // The body is inserted unescaped, so it must already be valid XML.
    entries.push_back({.name = "ComicInfo.xml",
                       .bytes = fmt::format("<ComicInfo>{}</ComicInfo>", comic_info_body)});
  }
  write_zip(path, entries);
}

}  // namespace velpra::archives::testing
