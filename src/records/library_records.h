#pragma once
// The library database's rows as the rest of Velpra sees them: saved positions, downloads,
// bookmarks, shelves and reading statistics. They live in memory only; the database keeps their
// contents in its own columns. Times are Unix seconds (time.h); page indexes count from 0.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "src/records/ids.h"
#include "src/records/library_status.h"
#include "src/records/manga.h"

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

// One series of the library.
struct LibraryEntry {
  Manga manga;  // as last stored with the library row
  LibraryStatus status = LibraryStatus::Reading;
  bool favorite = false;
  bool pinned = false;
  std::int64_t added_at_unix = 0;
  std::optional<std::int64_t> last_read_at_unix;  // absent when never read
  std::optional<LibraryProgress> progress;
  std::optional<ChapterCounts> chapters;
  std::optional<std::int64_t> last_update_unix;  // the newest time a new chapter was found
  friend bool operator==(const LibraryEntry&, const LibraryEntry&) = default;
};

// The next chapter to read after a history entry's: its id and number text.
struct NextChapter {
  ChapterId id;
  std::string number;
  friend bool operator==(const NextChapter&, const NextChapter&) = default;
};

// One series of the reading history with the chapter last opened.
struct HistoryEntry {
  Manga manga;
  ChapterId chapter_id;
  std::string chapter_label;  // as stored when the chapter was opened
  std::uint32_t page_index = 0;  // the saved position's, when it is in this chapter; else 0
  std::uint32_t page_count = 0;  // likewise
  bool chapter_read = false;
  std::optional<ChapterCounts> chapters;
  // The chapter whose number is the smallest above this one's; absent when there is none.
  std::optional<NextChapter> next_chapter;
  bool pinned = false;
  std::int64_t updated_at_unix = 0;
  friend bool operator==(const HistoryEntry&, const HistoryEntry&) = default;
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

// A bookmarked page in the list of all bookmarks.
struct BookmarkItem {
  Manga manga;  // from the series' stored manifest
  ChapterId chapter_id;
  std::string chapter;  // the chapter's label ("Ch. 12", …)
  std::uint32_t page = 0;  // shown as "p. " and page + 1
  std::int64_t created_at = 0;
  friend bool operator==(const BookmarkItem&, const BookmarkItem&) = default;
};

// A new chapter the background check found.
struct ChapterUpdate {
  Manga manga;  // from its library row
  ChapterId chapter_id;
  std::string number;
  std::int64_t found_at = 0;
  bool seen = false;  // seen on the updates page
  friend bool operator==(const ChapterUpdate&, const ChapterUpdate&) = default;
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

// Everything the series page shows about one series from the library database.
struct SeriesState {
  std::optional<LibraryEntry> entry;  // absent when the series is not in the library
  std::optional<ReadingProgress> progress;
  std::unordered_set<ChapterId> read;
  std::vector<DownloadRecord> downloads;
  std::vector<PageBookmark> bookmarks;  // newest first
  SeriesStats stats;
  std::vector<std::pair<std::string, std::int64_t>> found;  // new chapters: number text, time
  friend bool operator==(const SeriesState&, const SeriesState&) = default;
};

// One copy in a group of linked copies of a title on different sources.
struct LinkedSeries {
  SeriesRef key;
  std::optional<Manga> manga;  // as stored with the link
  bool preferred = false;      // the copy the user prefers to open
  friend bool operator==(const LinkedSeries&, const LinkedSeries&) = default;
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
std::string debug_text(const LibraryEntry& value);
std::string debug_text(const NextChapter& value);
std::string debug_text(const HistoryEntry& value);
std::string debug_text(const BookmarkItem& value);
std::string debug_text(const ChapterUpdate& value);
std::string debug_text(const SeriesState& value);
std::string debug_text(const LinkedSeries& value);
std::string debug_text(const LibraryProgress& value);
std::string debug_text(const ReadingProgress& value);
std::string debug_text(const DownloadRecord& value);
std::string debug_text(const PageBookmark& value);
std::string debug_text(const Shelf& value);
std::string debug_text(const SeriesStats& value);
std::string debug_text(const DeviceReading& value);
std::string debug_text(const ReadingOverview& value);

}  // namespace velpra::records
