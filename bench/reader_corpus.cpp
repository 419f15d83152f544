// Writes the side-by-side comparison's corpus under a home folder (scripts/compare-readers):
// - comics/Harbour/Harbour c001.cbz: 200 busy 1500 × 2200 JPEG pages, deflated as `zip` makes
//   it, each with the marker band of bench/comic_archive.h;
// - comics/Strips/Strips c001.cbz: 60 strips of 800 × 12,000, stored;
// both imported into the library of Velpra's data folder (home/data/velpra, as XDG_DATA_HOME =
// home/data gives it), with reader defaults for paged and for webtoon reading beside it. Prints,
// one per line and tab-separated: "paged", archive, deep link; "webtoon", archive, deep link.
// Usage: reader_corpus HOME

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>

#include "app/notify/deep_link.h"
#include "bench/comic_archive.h"
#include "src/archives/local_library.h"
#include "src/records/library_records.h"
#include "src/settings/reader_settings.h"
#include "src/storage/database.h"
#include "src/storage/library.h"

namespace {

namespace fs = std::filesystem;
using namespace velpra;

// The ids that a deep link needs, kept as text so that they outlast the import result they are
// taken from.
struct Imported {
  std::string manga, chapter;
};

// Imports the series folder with `data`/local as the importer's working folder, then adds its
// manga to the library and returns the ids of the manga and of the first chapter in the result.
// Gives nullopt when the import fails, finds no chapter, or the library entry cannot be added.
std::optional<Imported> import_series(storage::LibraryDatabase& db, const fs::path& series,
                                      const fs::path& data) {
  // One reading of the clock serves both the import and the entry, so the two carry the same time.
  const auto now = static_cast<std::int64_t>(std::time(nullptr));
  const archives::LocalSource source{archives::LocalSource::Series{series}};
  auto imported = archives::import_local_source(db, source, data / "local", now);
  // The emptiness test must come before `chapters.front()` below, which is undefined on an empty
  // list.
  if (!imported || imported->chapters.empty()) return std::nullopt;
  records::LibraryEntry entry;
  entry.manga = imported->manga;
  entry.added_at_unix = now;
  if (!storage::add_to_library(db, entry)) return std::nullopt;
  return Imported{imported->manga.id.text, imported->chapters.front().id.text};
}

std::string deep_link(const Imported& at) {
  const std::pair<std::string, std::string> pairs[] = {
      {"source", "local"}, {"manga", at.manga}, {"chapter", at.chapter}};
  return ui::notify::app_link("/read", pairs);
}

// Writes one whole settings file: what is not set here keeps the default of `ReaderSettings`, and
// so does `fit` when the caller leaves it out.
bool write_settings(const fs::path& file, settings::ReaderMode mode,
                    settings::PageFit fit = settings::ReaderSettings{}.fit) {
  settings::ReaderSettings defaults;
  defaults.mode = mode;
  defaults.fit = fit;
  defaults.auto_hide_controls = false;
  // False for Paged, true for any other mode, so both webtoon files get true.
  defaults.arrows_turn_in_strip = mode != settings::ReaderMode::Paged;
  std::string text;
  settings::write_reader_settings_pretty(defaults, text);
  std::ofstream out(file);
  out << text;
  // Also false when the file could not be opened, since a failed open leaves the stream in a
  // failed state.
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  // A wrong call exits with 2, a failure later on with 1, so a script can tell them apart.
  if (argc != 2) {
    std::fprintf(stderr, "usage: reader_corpus HOME\n");
    return 2;
  }
  const fs::path home = argv[1];
  const fs::path data = home / "data" / "velpra";
  const fs::path harbour = home / "comics" / "Harbour";
  const fs::path strips = home / "comics" / "Strips";
  std::error_code made;
  // The folders come first because the output streams below create files but not their parent
  // folders.
  for (const fs::path& folder : {data, harbour, strips}) fs::create_directories(folder, made);
  if (made) {
    std::fprintf(stderr, "reader_corpus: %s\n", made.message().c_str());
    return 1;
  }
  const fs::path pages = harbour / "Harbour c001.cbz";
  const fs::path strip = strips / "Strips c001.cbz";
  if (!bench::write_cbz(pages, bench::marked_page_jpegs(200), true) ||
      !bench::write_cbz(strip, bench::marked_page_jpegs(60, 800, 12'000), false)) {
    std::fprintf(stderr, "reader_corpus: the archives were not written\n");
    return 1;
  }
  auto db = storage::open_library_database(data / "velpra.sqlite3");
  if (!db) {
    std::fprintf(stderr, "reader_corpus: the library could not be opened\n");
    return 1;
  }
  // Both archives must be in place by now, as the import reads the series folders.
  const auto paged = import_series(*db, harbour, data);
  const auto webtoon = import_series(*db, strips, data);
  // The chain stops at the first failure, so no settings are written unless both imports gave a
  // chapter. The stretched file differs from the webtoon one only in its fit.
  if (!paged || !webtoon || !write_settings(home / "reader-settings-paged.json",
                                            settings::ReaderMode::Paged) ||
      !write_settings(home / "reader-settings-webtoon.json", settings::ReaderMode::Webtoon) ||
      !write_settings(home / "reader-settings-stretched.json", settings::ReaderMode::Webtoon,
                      settings::PageFit::StretchWidth)) {
    std::fprintf(stderr, "reader_corpus: the chapters were not imported\n");
    return 1;
  }
  std::ofstream placement(data / "main-window.json");
  placement << R"({"last":{"bounds":{"origin":{"x":0,"y":0},"size":{"width":1280,"height":1024}}}})";
  if (!placement) {
    std::fprintf(stderr, "reader_corpus: the window's placement was not written\n");
    return 1;
  }
  // Closed here so that the buffered text is handed over before the result lines are printed.
  placement.close();
  // Standard output carries only these two lines, and errors go to stderr, so a caller can split
  // each line at its tabs into three fields.
  std::printf("paged\t%s\t%s\n", pages.c_str(), deep_link(*paged).c_str());
  std::printf("webtoon\t%s\t%s\n", strip.c_str(), deep_link(*webtoon).c_str());
  return 0;
}
