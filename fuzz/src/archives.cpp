// A user's own archive: read as a series for import and as a chapter through the extraction
// cache, then opened, listed and copied page by page; the page-name readers take the same bytes
// as names. The scratch folder goes when the program ends.

#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/scratch_folder.h"
#include "fuzz/targets.h"
#include "src/archives/archive_pages.h"
#include "src/archives/local_pages.h"
#include "src/archives/local_series.h"
#include "src/archives/page_names.h"

namespace velpra::fuzz {
namespace {

namespace fs = std::filesystem;
namespace ar = velpra::archives;

}  // namespace

void archives(Bytes data) {
  static const ScratchFolder scratch;
  const std::string_view bytes = text_of(data);
  (void)ar::natural_compare(bytes.substr(0, bytes.size() / 2), bytes.substr(bytes.size() / 2));
  (void)ar::chapter_title_from_name(bytes);
  (void)ar::chapter_number_from_name(bytes);

  const fs::path zip = scratch.path() / "series" / "input.cbz";
  const fs::path cache = scratch.path() / "local";
  fs::create_directories(zip.parent_path());
  std::ofstream(zip, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  const ar::LocalSource source{ar::LocalSource::Series{zip}};
  (void)ar::read_local_source(source, cache);
  (void)ar::local_chapter_pages(source, "input.cbz", cache);
  std::error_code ignored;
  fs::remove_all(cache, ignored);

  auto archive = ar::open_local_archive(zip);
  if (!archive) return;
  auto pages = ar::list_archive_pages(*archive);
  if (!pages) return;
  for (const auto& page : *pages) {
    auto stream = ar::open_archive_entry(*archive, page.index);
    if (stream) (void)ar::copy_page_capped(*stream, scratch.path() / "page");
  }
  fs::remove(scratch.path() / "page", ignored);
}

}  // namespace velpra::fuzz
