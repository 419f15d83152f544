/*
 * Builds the line shown for a queued download and the diagnostic texts of the library rows. Each
 * debug_text fills a local string through one DebugStruct chain; append_debug picks the form of
 * each value and calls back into the debug_text of nested records, so a library entry also prints
 * its manga, progress and counts. The names are plain strings, so a member that is added or
 * renamed reaches the text only when its chain is changed too.
 */
#include "src/records/library_records.h"

#include "src/records/debug_text.h"

namespace velpra::records {

std::string queued_chapter_title(std::string_view number, std::string_view title) {
  std::string line = "Chapter ";
  line += number;
  // Without a title the separator is left out as well: "12" and "Dawn" give "Chapter 12 · Dawn",
  // while "12" alone gives "Chapter 12".
  if (!title.empty()) {
    line += " \u00b7 ";
    line += title;
  }
  return line;
}

std::string debug_text(const ChapterCounts& v) {
  std::string out;
  // DebugStruct holds a reference to `out`, so the string is declared first; finish() adds the
  // closing brace, giving ChapterCounts { read: 3, total: 12 }.
  DebugStruct(out, "ChapterCounts").field("read", v.read).field("total", v.total).finish();
  return out;
}

std::string debug_text(const LibraryEntry& v) {
  // Optional members show their presence: a series never read prints last_read_at_unix: None, and
  // one with a stored list prints chapters: Some(ChapterCounts { … }).
  std::string out;
  DebugStruct(out, "LibraryEntry")
      .field("manga", v.manga)
      .field("status", v.status)
      .field("favorite", v.favorite)
      .field("pinned", v.pinned)
      .field("added_at_unix", v.added_at_unix)
      .field("last_read_at_unix", v.last_read_at_unix)
      .field("progress", v.progress)
      .field("chapters", v.chapters)
      .field("last_update_unix", v.last_update_unix)
      .finish();
  return out;
}

std::string debug_text(const NextChapter& v) {
  std::string out;
  DebugStruct(out, "NextChapter").field("id", v.id).field("number", v.number).finish();
  return out;
}

std::string debug_text(const HistoryEntry& v) {
  // The next chapter nests two levels deep, as in Some(NextChapter { id: ChapterId("c13"), number:
  // "13" }).
  std::string out;
  DebugStruct(out, "HistoryEntry")
      .field("manga", v.manga)
      .field("chapter_id", v.chapter_id)
      .field("chapter_label", v.chapter_label)
      .field("page_index", v.page_index)
      .field("page_count", v.page_count)
      .field("chapter_read", v.chapter_read)
      .field("chapters", v.chapters)
      .field("next_chapter", v.next_chapter)
      .field("pinned", v.pinned)
      .field("updated_at_unix", v.updated_at_unix)
      .finish();
  return out;
}

std::string debug_text(const BookmarkItem& v) {
  // The page prints as stored, counted from 0, so the bookmark shown to the user as "p. 5" reads
  // page: 4 here.
  std::string out;
  DebugStruct(out, "BookmarkItem")
      .field("manga", v.manga)
      .field("chapter_id", v.chapter_id)
      .field("chapter", v.chapter)
      .field("page", v.page)
      .field("created_at", v.created_at)
      .finish();
  return out;
}

std::string debug_text(const ChapterUpdate& v) {
  // The chapter number is text and prints in quotes, such as "10.5", unlike the bare Unix time in
  // found_at.
  std::string out;
  DebugStruct(out, "ChapterUpdate")
      .field("manga", v.manga)
      .field("chapter_id", v.chapter_id)
      .field("number", v.number)
      .field("found_at", v.found_at)
      .field("seen", v.seen)
      .finish();
  return out;
}

std::string debug_text(const SeriesState& v) {
  // `read` is an unordered set, so its items print in no fixed order and two equal states may give
  // different texts. `found` is a list of pairs and keeps its order, each item reading like ("12",
  // 1700000000).
  std::string out;
  DebugStruct(out, "SeriesState")
      .field("entry", v.entry)
      .field("progress", v.progress)
      .field("read", v.read)
      .field("downloads", v.downloads)
      .field("bookmarks", v.bookmarks)
      .field("stats", v.stats)
      .field("found", v.found)
      .finish();
  return out;
}

std::string debug_text(const LinkedSeries& v) {
  // The key is a pair and prints in parentheses with both identifiers named, such as
  // (SourceId("local"), MangaId("x")).
  std::string out;
  DebugStruct(out, "LinkedSeries")
      .field("key", v.key)
      .field("manga", v.manga)
      .field("preferred", v.preferred)
      .finish();
  return out;
}

std::string debug_text(const LibraryProgress& v) {
  std::string out;
  DebugStruct(out, "LibraryProgress")
      .field("chapter_id", v.chapter_id)
      .field("page_index", v.page_index)
      .field("page_count", v.page_count)
      .finish();
  return out;
}

std::string debug_text(const ReadingProgress& v) {
  // Unlike the position nested in a library entry, this one names its series and its time, so it
  // can be read alone.
  std::string out;
  DebugStruct(out, "ReadingProgress")
      .field("source_id", v.source_id)
      .field("manga_id", v.manga_id)
      .field("chapter_id", v.chapter_id)
      .field("page_index", v.page_index)
      .field("page_count", v.page_count)
      .field("updated_at_unix", v.updated_at_unix)
      .finish();
  return out;
}

std::string debug_text(const DownloadRecord& v) {
  // The status is an enumeration and prints through its own debug_text; error and directory tell
  // an absent value, None, from an empty one, Some("").
  std::string out;
  DebugStruct(out, "DownloadRecord")
      .field("source_id", v.source_id)
      .field("manga_id", v.manga_id)
      .field("chapter_id", v.chapter_id)
      .field("manga_title", v.manga_title)
      .field("chapter_title", v.chapter_title)
      .field("status", v.status)
      .field("downloaded_pages", v.downloaded_pages)
      .field("page_count", v.page_count)
      .field("error", v.error)
      .field("updated_at_unix", v.updated_at_unix)
      .field("directory", v.directory)
      .finish();
  return out;
}

std::string debug_text(const PageBookmark& v) {
  std::string out;
  DebugStruct(out, "PageBookmark")
      .field("chapter_id", v.chapter_id)
      .field("page", v.page)
      .field("created_at", v.created_at)
      .finish();
  return out;
}

std::string debug_text(const Shelf& v) {
  std::string out;
  DebugStruct(out, "Shelf").field("id", v.id).field("name", v.name).field("count", v.count).finish();
  return out;
}

std::string debug_text(const SeriesStats& v) {
  // The weekly rate goes through the float overload: three read marks times 0.25 print as 0.75.
  // For `unread`, None means no stored list, while Some(0) means nothing is left to read.
  std::string out;
  DebugStruct(out, "SeriesStats")
      .field("seconds", v.seconds)
      .field("pages", v.pages)
      .field("days", v.days)
      .field("chapters_per_week", v.chapters_per_week)
      .field("unread", v.unread)
      .field("last_device", v.last_device)
      .finish();
  return out;
}

std::string debug_text(const DeviceReading& v) {
  // `this` is a C++ keyword and cannot name a member, so the printed name differs from
  // this_device.
  std::string out;
  DebugStruct(out, "DeviceReading")
      .field("name", v.name)
      .field("this", v.this_device)
      .field("seconds", v.seconds)
      .finish();
  return out;
}

std::string debug_text(const ReadingOverview& v) {
  // Lists print in full, so `daily` alone adds an entry for each of its days. Each item of `top`
  // is a series key paired with its seconds, which gives nested parentheses: ((SourceId("a"),
  // MangaId("b")), 3600).
  std::string out;
  DebugStruct(out, "ReadingOverview")
      .field("seconds", v.seconds)
      .field("pages", v.pages)
      .field("chapters", v.chapters)
      .field("series", v.series)
      .field("streak", v.streak)
      .field("best_streak", v.best_streak)
      .field("first_day", v.first_day)
      .field("daily", v.daily)
      .field("weekly_chapters", v.weekly_chapters)
      .field("top", v.top)
      .field("devices", v.devices)
      .finish();
  return out;
}

}  // namespace velpra::records
