#pragma once
// The library database's rows as the rest of Velpra sees them: saved positions, downloads,
// bookmarks, shelves and reading statistics. They live in memory only; the database keeps their
// contents in its own columns. Times are Unix seconds (time.h); page indexes count from 0.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "src/records/ids.h"
#include "src/records/library_status.h"

namespace velpra::records {

// A series' stored chapter list counted: how many chapters it holds and how many of them are
// marked read (reads on linked copies included). Absent where the series has no stored list.
struct ChapterCounts {
  std::uint32_t read = 0;
  std::uint32_t total = 0;
  friend bool operator==(const ChapterCounts&, const ChapterCounts&) = default;
};

// A saved position as the library list carries it.
struct LibraryProgress {
  ChapterId chapter_id;
  std::uint32_t page_index = 0;
  std::uint32_t page_count = 0;  // 0 when none was stored
  friend bool operator==(const LibraryProgress&, const LibraryProgress&) = default;
};

// A saved position with its series and time; a position never replaces a later one.
struct ReadingProgress {
  SourceId source_id;
  MangaId manga_id;
  ChapterId chapter_id;
  std::uint32_t page_index = 0;
  std::uint32_t page_count = 0;
  std::int64_t updated_at_unix = 0;
  friend bool operator==(const ReadingProgress&, const ReadingProgress&) = default;
};

// One chapter download.
struct DownloadRecord {
  SourceId source_id;
  MangaId manga_id;
  ChapterId chapter_id;
  std::string manga_title;
  std::string chapter_title;  // queued_chapter_title when queued
  DownloadStatus status = DownloadStatus::Queued;
  std::uint32_t downloaded_pages = 0;
  std::uint32_t page_count = 0;
  std::optional<std::string> error;  // the last error's message
  std::int64_t updated_at_unix = 0;
  std::optional<std::string> directory;  // the chapter's folder, once one is assigned
  friend bool operator==(const DownloadRecord&, const DownloadRecord&) = default;
};

// The line a queued download shows: "Chapter " and the number text, then " · " and the title
// when there is one.
std::string queued_chapter_title(std::string_view number, std::string_view title);

// A bookmarked page of one series.
struct PageBookmark {
  ChapterId chapter_id;
  std::uint32_t page = 0;
  std::int64_t created_at = 0;
  friend bool operator==(const PageBookmark&, const PageBookmark&) = default;
};

// A user-made shelf.
struct Shelf {
  std::int64_t id = 0;
  std::string name;  // unique among shelves
  std::uint64_t count = 0;  // library series on it
  friend bool operator==(const Shelf&, const Shelf&) = default;
};

// Reading statistics of one series for its page.
struct SeriesStats {
  std::uint64_t seconds = 0;  // on all devices
  std::uint64_t pages = 0;
  std::uint32_t days = 0;  // distinct days with reading time
  float chapters_per_week = 0;  // distinct read-mark times in the last 28 days, times 0.25
  std::optional<std::uint32_t> unread;  // absent without a stored chapter list
  // The other device that saved the position ("another device" without a name on record).
  std::optional<std::string> last_device;
  friend bool operator==(const SeriesStats&, const SeriesStats&) = default;
};

// Reading time of one device in the reading overview.
struct DeviceReading {
  std::string name;  // "Another device" for another device without a name on record
  bool this_device = false;  // recorded here (kept under the empty device id)
  std::uint64_t seconds = 0;
  friend bool operator==(const DeviceReading&, const DeviceReading&) = default;
};

// Reading statistics over the whole library.
struct ReadingOverview {
  std::uint64_t seconds = 0;
  std::uint64_t pages = 0;
  std::uint32_t chapters = 0;  // the sum of the chapter counts kept with the reading time
  std::uint32_t series = 0;    // distinct series with reading time
  std::uint32_t streak = 0;    // 0 unless the run's last day is today or yesterday
  std::uint32_t best_streak = 0;
  std::int64_t first_day = 0;  // today − 181
  std::vector<std::uint64_t> daily;  // seconds per day from first_day to today (182 entries)
  std::vector<std::uint32_t> weekly_chapters;  // last 12 weeks, oldest first
  std::vector<std::pair<SeriesRef, std::uint64_t>> top;  // most read first, at most 8
  std::vector<DeviceReading> devices;  // most first
  friend bool operator==(const ReadingOverview&, const ReadingOverview&) = default;
};

std::string debug_text(const ChapterCounts& value);
std::string debug_text(const LibraryProgress& value);
std::string debug_text(const ReadingProgress& value);
std::string debug_text(const DownloadRecord& value);
std::string debug_text(const PageBookmark& value);
std::string debug_text(const Shelf& value);
std::string debug_text(const SeriesStats& value);
std::string debug_text(const DeviceReading& value);
std::string debug_text(const ReadingOverview& value);

}  // namespace velpra::records
