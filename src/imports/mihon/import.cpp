/*
 * Turns a parsed backup into library writes, one favourite at a time. For each, prepare_series
 * first works out the record, read keys, visit, status and dates without touching the database,
 * and write_series then stores them. A series that maps to no record is listed as left out and
 * writes nothing. ImportRun carries the counts and the shelf ids from one series to the next, so a
 * category's shelf is asked for once per import.
 */
#include "src/imports/mihon/import.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <string_view>
#include <system_error>

#include "base/text/case_mapping.h"
#include "base/url/url.h"
#include "src/storage/history.h"
#include "src/storage/library.h"
#include "src/storage/read_marks.h"
#include "src/storage/shelves.h"
#include "src/storage/try.h"

namespace velpra::imports::mihon {
namespace {

using records::ChapterId;
using records::SeriesRef;
using storage::StorageError;

// Relative addresses, as Mihon keeps them, resolve against a host that never resolves.
constexpr std::string_view kPlaceholderBase = "https://mihon-import.invalid/";

// A series of the backup as it will be written.
struct MappedSeries {
  records::Manga manga;
  // Decides whether the series' chapter keys start with "ch-".
  bool mangadex = false;
};

// The backup's source name kept to ASCII letters and digits, lower-cased.
std::string normalized_source_name(const MihonBackup& backup, std::int64_t source) {
  std::string out;
  // "Weeb Central" gives "weebcentral" and "Manga-Katana" gives "mangakatana". A source id without
  // a name gives an empty string, which map_series matches to no source.
  if (auto found = backup.source_names.find(source); found != backup.source_names.end()) {
    for (const char c : found->second) {
      if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out.push_back(c);
      else if (c >= 'A' && c <= 'Z') out.push_back(static_cast<char>(c - 'A' + 'a'));
    }
  }
  return out;
}

std::string source_label(const MihonBackup& backup, std::int64_t source) {
  if (auto found = backup.source_names.find(source);
      found != backup.source_names.end() && !found->second.empty())
    return found->second;
  return "Source " + std::to_string(source);
}

// Splits at each slash and keeps empty pieces: "/manga/x" gives "", "manga" and "x". The pieces
// are views into the caller's text, which has to outlive them.
std::vector<std::string_view> path_segments(std::string_view path) {
  std::vector<std::string_view> segments;
  for (;;) {
    const std::size_t slash = path.find('/');
    segments.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) return segments;
    path.remove_prefix(slash + 1);
  }
}

// The segment after the first one equal to `keyword`; none when no segment pair starts with it.
std::optional<std::string_view> segment_after(const std::vector<std::string_view>& segments,
                                              std::string_view keyword) {
  // Written as i + 1 so that the keyword as the last segment is no match and an empty list does
  // not underflow.
  for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
    if (segments[i] == keyword) return segments[i + 1];
  }
  return std::nullopt;
}

// Checks the length and the alphabet, not where the hyphens stand.
bool is_mangadex_id(std::string_view id) {
  return id.size() == 36 && std::ranges::all_of(id, [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') ||
                  c == '-';
         });
}

// A cover that does not parse or is not https becomes none; the series itself is still imported
// without it.
std::optional<url::Url> https_cover(std::string_view text) {
  auto parsed = url::parse(text);
  if (!parsed || parsed->scheme() != "https") return std::nullopt;
  return *std::move(parsed);
}

// The series as Velpra's record, or none when it is left out.
std::optional<MappedSeries> map_series(const MihonBackup& backup, const MihonSeries& series,
                                       const ImportOptions& options) {
  static const auto base = url::parse(kPlaceholderBase);
  // An absolute address is taken as it is. One such as "/manga/x" does not parse alone and is
  // resolved against the placeholder, whose host does not matter because only the path is read
  // below.
  auto address = url::parse(series.url);
  if (!address) address = url::parse(series.url, &*base);
  if (!address || series.title.empty()) return std::nullopt;
  const auto segments = path_segments(address->pathname());
  if (segments.size() < 2) return std::nullopt;

  // The backup's name for the source picks the branch, not the host in the address.
  const std::string source = normalized_source_name(backup, series.source);
  std::optional<records::Manga> manga;
  bool mangadex = false;
  if (source == "mangadex") {
    // "title" is tried only when no segment follows "manga". A bad id after "manga" leaves the
    // series out even if a good one follows "title".
    auto id = segment_after(segments, "manga");
    if (!id) id = segment_after(segments, "title");
    if (!id || !is_mangadex_id(*id)) return std::nullopt;
    auto page = url::parse(options.mangadex_hosts.site + "/title/" + text::ascii_lowercase(*id));
    if (!page) return std::nullopt;
    manga.emplace();
    // Lower-cased so that the same series written in either case gets one library key.
    manga->id = records::MangaId{text::ascii_lowercase(*id)};
    manga->title = series.title;
    manga->cover = https_cover(series.cover_url);
    manga->attribution = {records::SourceId{"mangadex"}, "MangaDex", *std::move(page)};
    mangadex = true;
  } else if (source == "weebcentral") {
    const auto id = segment_after(segments, "series");
    if (!id) return std::nullopt;
    manga = catalog::weebcentral_series(*id, series.title, series.cover_url,
                                        options.catalog_hosts);
  } else if (source == "mangakatana") {
    const auto slug = segment_after(segments, "manga");
    if (!slug) return std::nullopt;
    manga = catalog::mangakatana_series(*slug, series.title, series.cover_url,
                                        options.catalog_hosts);
  }
  // Still empty when the source name matched none of the branches.
  if (!manga) return std::nullopt;
  // From here the backup's own details replace whatever the branch set, for all three sources
  // alike.
  manga->description = series.description;
  manga->authors = series.authors;
  manga->artists.clear();
  manga->format.reset();
  return MappedSeries{*std::move(manga), mangadex};
}

// The visit the history takes: the latest one, not in the future, later ones winning ties.
const MihonVisit* latest_visit(const MihonSeries& series, std::int64_t now) {
  const MihonVisit* best = nullptr;
  for (const MihonVisit& visit : series.visits) {
    if (visit.last_read_ms <= 0) continue;
    const std::int64_t seconds = visit.last_read_ms / 1000;
    if (seconds > now) continue;
    // Compared in whole seconds, the unit the library stores: visits at 5000 ms and 5999 ms tie,
    // and >= lets the later one in the list win.
    if (!best || seconds >= best->last_read_ms / 1000) best = &visit;
  }
  return best;
}

bool all_read(const MihonSeries& series) {
  // all_of is true for an empty list, so a series without chapters has to be ruled out first.
  return !series.chapters.empty() &&
         std::ranges::all_of(series.chapters, [](const MihonChapter& c) { return c.read; });
}

// A series as it will be written, made before any of its writes.
struct PreparedSeries {
  // When none, the other fields keep their defaults and write_series must not be called.
  std::optional<MappedSeries> mapped;  // none: left out
  std::vector<ChapterId> read_keys;
  std::optional<std::int64_t> read_time;  // the latest visit's
  // Set only together with read_time, which write_series relies on when it dereferences both.
  std::optional<ChapterId> visited;       // the latest visit's chapter, when it has a key
  std::string visited_label;
  records::LibraryStatus status = records::LibraryStatus::Reading;
  std::int64_t added_at = 0;
};

PreparedSeries prepare_series(const MihonBackup& backup, const MihonSeries& series,
                              std::int64_t now, const ImportOptions& options) {
  PreparedSeries out;
  out.mapped = map_series(backup, series, options);
  if (!out.mapped) return out;
  const bool mangadex = out.mapped->mangadex;
  for (const MihonChapter& chapter : series.chapters) {
    if (!chapter.read) continue;
    if (auto id = chapter_key_from_number(chapter.number, mangadex))
      out.read_keys.push_back(ChapterId{*std::move(id)});
  }
  if (const MihonVisit* visit = latest_visit(series, now)) {
    out.read_time = visit->last_read_ms / 1000;
    // The visit names its chapter by address. Without a match read_time stays set, but no history
    // row is written.
    const auto chapter = std::ranges::find(series.chapters, visit->chapter_url, &MihonChapter::url);
    if (chapter != series.chapters.end()) {
      if (auto id = chapter_key_from_number(chapter->number, mangadex)) {
        // Skips the three characters of "ch-", so "ch-10.5" reads "Chapter 10.5". It has to come
        // before the next line, which moves the id away.
        out.visited_label = "Chapter " + id->substr(mangadex ? 3 : 0);
        out.visited = ChapterId{*std::move(id)};
      }
    }
  }
  // One unread chapter is enough to keep the series at Reading, whatever the backup's status.
  out.status = (series.status == 2 || series.status == 4) && all_read(series)
                   ? records::LibraryStatus::Completed
                   : records::LibraryStatus::Reading;
  // A missing date becomes now, and a future one is cut back to now.
  out.added_at = series.date_added_ms > 0 ? std::min(series.date_added_ms / 1000, now) : now;
  return out;
}

// The state one import keeps from series to series.
struct ImportRun {
  // Held by reference, so the backup must outlive the run.
  const MihonBackup& backup;
  std::int64_t now;
  MihonImportSummary summary;
  // From a category's order to the id of its shelf.
  std::map<std::int64_t, std::int64_t> shelf_of_order;
  // Shelf ids, so a shelf shared by several series counts once.
  std::set<std::int64_t> shelves_used;
};

// Writes one prepared series, each database operation taking the lock for itself.
std::expected<void, StorageError> write_series(storage::LibraryDatabase& db, ImportRun& run,
                                               const MihonSeries& series,
                                               const PreparedSeries& prepared) {
  const records::Manga& manga = prepared.mapped->manga;
  const SeriesRef key = records::series_ref(manga);

  // Looked up before any write, because the answer decides whether the entry and history may be
  // touched.
  VELPRA_TRY_ASSIGN(const auto stored, storage::get_library_entry(db, key));
  if (stored) {
    ++run.summary.already_in_library;
  } else {
    records::LibraryEntry entry;
    entry.manga = manga;
    entry.status = prepared.status;
    entry.added_at_unix = prepared.added_at;
    entry.last_read_at_unix = prepared.read_time;
    VELPRA_TRY(storage::add_to_library(db, entry));
    if (prepared.visited) {
      // The series was not in the library: a history row left from before it is the backup's
      // place now, even when that place is older.
      VELPRA_TRY(storage::record_history_visit(db, manga, *prepared.visited,
                                               prepared.visited_label, *prepared.read_time));
    }
    ++run.summary.imported;
  }

  if (!prepared.read_keys.empty()) {
    // Runs for stored series too. All keys share one time: the latest visit's, or now without one.
    VELPRA_TRY(storage::set_chapter_read(db, key, prepared.read_keys, true,
                                         prepared.read_time.value_or(run.now)));
    run.summary.chapters_read += prepared.read_keys.size();
  }

  for (const std::int64_t order : series.categories) {
    // The first category with this order wins; an order the backup does not define is skipped.
    const auto category = std::ranges::find(run.backup.categories, order, &MihonCategory::order);
    if (category == run.backup.categories.end()) continue;
    auto shelf = run.shelf_of_order.find(order);
    if (shelf == run.shelf_of_order.end()) {
      VELPRA_TRY_ASSIGN(const std::int64_t id, storage::create_shelf(db, category->name));
      shelf = run.shelf_of_order.emplace(order, id).first;
    }
    VELPRA_TRY(storage::set_series_shelves(db, shelf->second, std::span(&key, 1), true));
    run.shelves_used.insert(shelf->second);
  }
  return {};
}

}  // namespace

std::optional<std::string> chapter_key_from_number(float number, bool prefixed) {
  if (!std::isfinite(number) || number < 0.0f) return std::nullopt;
  // -0.0f passes the check above, since it is not below zero, and equals 0.0f here.
  if (number == 0.0f) number = 0.0f;  // no "-0"
  char first[64];
  const auto written = std::to_chars(first, first + sizeof first, number, std::chars_format::fixed);
  if (written.ec != std::errc()) return std::nullopt;
  // Going through text drops the float's rounding error: 0.1f widened directly would print as
  // 0.10000000149011612, while its text "0.1" reads back as the double 0.1.
  double wide = 0;
  if (std::from_chars(first, written.ptr, wide, std::chars_format::fixed).ec != std::errc())
    return std::nullopt;
  char second[400];
  const auto again = std::to_chars(second, second + sizeof second, wide, std::chars_format::fixed);
  if (again.ec != std::errc()) return std::nullopt;
  std::string key(second, again.ptr);
  return prefixed ? "ch-" + key : key;
}

std::expected<MihonImportSummary, storage::StorageError> import_mihon_backup(
    storage::LibraryDatabase& db, const MihonBackup& backup, std::int64_t now,
    const ImportOptions& options) {
  ImportRun run{backup, now, {}, {}, {}};
  for (const MihonSeries& series : backup.series) {
    // Not counted and not listed as left out.
    if (!series.favorite) continue;
    const PreparedSeries prepared = prepare_series(backup, series, now, options);
    if (!prepared.mapped) {
      run.summary.left_out.push_back({series.title, source_label(backup, series.source)});
      continue;
    }
    // On an error the function returns here, and the counts gathered so far are not handed back.
    VELPRA_TRY(write_series(db, run, series, prepared));
  }
  run.summary.shelves_used = run.shelves_used.size();
  return std::move(run.summary);
}

}  // namespace velpra::imports::mihon
