#pragma once
// The payloads the query cache holds for the application's keys (query_keys.h): what each
// loader of the data service yields. Plain values: the cache shares one copy among the pages
// that observe a key, and no page changes it.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "src/records/cadence.h"
#include "src/records/duplicate_records.h"
#include "src/records/ids.h"
#include "src/records/library_records.h"
#include "src/records/manga.h"
#include "src/records/manifest.h"
#include "base/url/url.h"

namespace velpra::records {

// SeriesKey: a series as its page shows it.
struct Series {
  ParsedManifest manifest;
  // Absent when just fetched from the source; otherwise the source's error message, and the
  // manifest is the copy the library database kept.
  std::optional<std::string> offline_reason;
  friend bool operator==(const Series&, const Series&) = default;
};

// Where a page image is read from.
struct PageImage {
  struct Local {  // a downloaded page or a page of the user's own files
    std::filesystem::path path;
    friend bool operator==(const Local&, const Local&) = default;
  };
  struct Remote {  // a page to fetch over the network
    url::Url url = blank_url();
    friend bool operator==(const Remote&, const Remote&) = default;
  };
  std::variant<Local, Remote> value;
  friend bool operator==(const PageImage&, const PageImage&) = default;
};

struct ReaderPage {
  PageImage image;
  std::optional<std::string> description;
  friend bool operator==(const ReaderPage&, const ReaderPage&) = default;
};

// PagesKey: the pages of one chapter in one group.
struct ChapterPages {
  std::vector<ReaderPage> pages;  // in reading order
  bool downloaded = false;        // from the chapter's finished download rather than the source
  friend bool operator==(const ChapterPages&, const ChapterPages&) = default;
};

// One page of search results.
struct SearchPage {
  std::vector<Manga> items;
  std::optional<std::string> next_cursor;  // absent on the last page
  friend bool operator==(const SearchPage&, const SearchPage&) = default;
};

// The pages of a query that loads further pages on demand, each with the parameter it was
// loaded with (for search a cursor; absent for the first page).
template <class PageT>
struct InfiniteData {
  std::vector<PageT> pages;
  std::vector<std::optional<std::string>> page_params;
  friend bool operator==(const InfiniteData&, const InfiniteData&) = default;
};
// SearchKey's payload.
using SearchPages = InfiniteData<SearchPage>;

// The release rhythm of a series.
struct Rhythm {
  Cadence cadence;
  std::int64_t interval = 0;  // seconds between releases
  std::int64_t last_release = 0;
  std::int64_t next_expected = 0;
  bool stalled = false;  // overdue by its rhythm
  friend bool operator==(const Rhythm&, const Rhythm&) = default;
};

struct SeriesRhythm {
  Manga manga;
  Rhythm rhythm;
  friend bool operator==(const SeriesRhythm&, const SeriesRhythm&) = default;
};

// RhythmsKey.
struct Rhythms {
  std::vector<SeriesRhythm> series;
  std::vector<SeriesRef> stalled;
  friend bool operator==(const Rhythms&, const Rhythms&) = default;
};

// ShelvesKey: the shelves and, per shelf id, the series on it.
struct Shelves {
  std::vector<Shelf> shelves;
  std::map<std::int64_t, std::set<SeriesRef>> members;
  friend bool operator==(const Shelves&, const Shelves&) = default;
};

// StatsKey: the overview with its most-read series resolved to their stored records.
struct Stats {
  ReadingOverview overview;
  std::vector<std::pair<Manga, std::uint64_t>> top;  // most first
  friend bool operator==(const Stats&, const Stats&) = default;
};

// DuplicatesKey: the duplicate finder's result.
struct Duplicates {
  std::vector<std::vector<LibraryEntry>> groups;  // series that look like the same title
  std::vector<std::pair<LibraryEntry, duplicates::Series>> entries;  // what was compared
  duplicates::DuplicateFacts facts;
  std::vector<SeriesRef> grouped;  // the series in some group
  friend bool operator==(const Duplicates&, const Duplicates&) = default;
};

std::string debug_text(const Series& value);
// Local("…") or Remote("…").
std::string debug_text(const PageImage& value);
std::string debug_text(const ReaderPage& value);
std::string debug_text(const ChapterPages& value);
std::string debug_text(const SearchPage& value);
std::string debug_text(const SearchPages& value);
std::string debug_text(const Rhythm& value);
std::string debug_text(const SeriesRhythm& value);
std::string debug_text(const Rhythms& value);
std::string debug_text(const Shelves& value);
std::string debug_text(const Stats& value);
std::string debug_text(const Duplicates& value);

}  // namespace velpra::records
