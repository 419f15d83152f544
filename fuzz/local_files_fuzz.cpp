// Feeds arbitrary bytes to the readers of a user's own files: as a ComicInfo document, as page
// names, and as a ZIP archive that is opened, listed and copied page by page, imported as a
// series and extracted as a chapter. None may crash, trip a sanitizer or hang.
// Build (see cmake/fuzz.cmake) and run:
//   cmake -S . -B build-fuzz -G Ninja -DVELPRA_BUILD_FUZZ=ON -DVELPRA_BUILD_TESTS=OFF
//   cmake --build build-fuzz --target local_files_fuzz
//   build-fuzz/fuzz/local_files_fuzz -max_total_time=300 corpus/

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "src/archives/archive_pages.h"
#include "src/archives/comic_info.h"
#include "src/archives/local_pages.h"
#include "src/archives/local_series.h"
#include "src/archives/page_names.h"

namespace {

const std::filesystem::path& scratch() {
  static const std::filesystem::path dir = [] {
    std::string templ = (std::filesystem::temp_directory_path() / "velpra-fuzz-XXXXXX").string();
    return std::filesystem::path(mkdtemp(templ.data()));
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)velpra::archives::parse_comic_info(bytes);
  (void)velpra::archives::natural_compare(bytes.substr(0, size / 2), bytes.substr(size / 2));
  (void)velpra::archives::chapter_title_from_name(bytes);
  (void)velpra::archives::chapter_number_from_name(bytes);

  const auto zip = scratch() / "series" / "input.cbz";
  std::filesystem::create_directories(zip.parent_path());
  std::ofstream(zip, std::ios::binary | std::ios::trunc).write(bytes.data(),
                                                               static_cast<std::streamsize>(size));
  (void)velpra::archives::read_archive_comic_info(zip);
  const velpra::archives::LocalSource source{velpra::archives::LocalSource::Series{zip}};
  (void)velpra::archives::read_local_source(source, scratch() / "local");
  (void)velpra::archives::local_chapter_pages(source, "input.cbz", scratch() / "local");
  std::error_code ignored;
  std::filesystem::remove_all(scratch() / "local", ignored);
  auto archive = velpra::archives::open_local_archive(zip);
  if (!archive) return 0;
  auto pages = velpra::archives::list_archive_pages(*archive);
  if (!pages) return 0;
  for (const auto& page : *pages) {
    auto stream = velpra::archives::open_archive_entry(*archive, page.index);
    if (stream) (void)velpra::archives::copy_page_capped(*stream, scratch() / "page");
  }
  return 0;
}
