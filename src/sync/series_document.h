#pragma once
// The series documents of the own sync payload ("series/" and a digest, own_documents.h): all
// one device knows of one series. Every key of the body may be absent and then takes the default
// given here; the local copy of a document is its body without "v".

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/json.h"
#include "src/records/manga.h"
#include "src/sync/own_documents.h"

namespace velpra::sync {

// A row of the library.
struct LibraryRecord {
  std::string status;  // the stored status text ("reading", …); any text is carried unchanged
  bool favorite = false;
  bool pinned = false;
  std::int64_t added_at = 0;
  friend bool operator==(const LibraryRecord&, const LibraryRecord&) = default;
};

// A row of the history.
struct HistoryRecord {
  std::string chapter;
  std::string label;  // the chapter's label as the history shows it
  bool pinned = false;
  std::int64_t updated_at = 0;
  friend bool operator==(const HistoryRecord&, const HistoryRecord&) = default;
};

// The saved reading position.
struct ProgressRecord {
  std::string chapter;
  std::uint32_t page = 0;   // from 0
  std::uint32_t pages = 0;
  std::int64_t updated_at = 0;
  std::string device;  // the id of the device that saved it
  friend bool operator==(const ProgressRecord&, const ProgressRecord&) = default;
};

// A page bookmark.
struct BookmarkRecord {
  std::string chapter;
  std::uint32_t page = 0;
  std::int64_t created_at = 0;
  friend bool operator==(const BookmarkRecord&, const BookmarkRecord&) = default;
};

// The body of a series document, keys written in field order.
struct SeriesRecord {
  std::string source;
  std::string manga;
  std::optional<records::Manga> series;  // null when the writing device knows none
  std::optional<LibraryRecord> library;  // null when not in the library
  std::optional<HistoryRecord> history;
  std::optional<ProgressRecord> progress;
  std::map<std::string, std::int64_t> read;  // chapter id → when marked read; a repeat keeps the later
  std::vector<BookmarkRecord> bookmarks;
  std::set<std::string> shelves;  // shelf names; a repeat counts once
  friend bool operator==(const SeriesRecord&, const SeriesRecord&) = default;
};

// The document's text: "v" with 1, then the nine keys, every key always written, no whitespace.
std::string write_series_document(const SeriesRecord& record);
// The local copy: the same text without "v".
std::string write_series_record(const SeriesRecord& record);
// A fetched document: "v" and the body.
std::expected<Versioned<SeriesRecord>, json::Error> parse_series_document(std::string_view text);
// A local copy; a "v" in it is skipped like any key the body does not know.
std::expected<SeriesRecord, json::Error> parse_series_record(std::string_view text);

// The field writers the two writers are built from: each writes its key and value into the
// object being written (the writer puts the comma before every key but the first).
void write_series_field(json::Writer& out, const std::optional<records::Manga>& series);
void write_library_record(json::Writer& out, const std::optional<LibraryRecord>& library);
void write_history_record(json::Writer& out, const std::optional<HistoryRecord>& history);
void write_progress_record(json::Writer& out, const std::optional<ProgressRecord>& progress);
void write_read_chapters(json::Writer& out, const std::map<std::string, std::int64_t>& read);
void write_bookmark_records(json::Writer& out, const std::vector<BookmarkRecord>& bookmarks);
void write_shelves_field(json::Writer& out, const std::set<std::string>& shelves);

// The nested records' readers: from where `in` stands (text or a parsed value; false on a
// failure, which `in` then holds), and from a parsed value. The body readers go through them.
bool parse_library_record(json::Reader& in, LibraryRecord& out);
bool parse_history_record(json::Reader& in, HistoryRecord& out);
bool parse_progress_record(json::Reader& in, ProgressRecord& out);
bool parse_bookmark_record(json::Reader& in, BookmarkRecord& out);
std::expected<LibraryRecord, json::Error> library_record_from_value(const json::Value& value);
std::expected<HistoryRecord, json::Error> history_record_from_value(const json::Value& value);
std::expected<ProgressRecord, json::Error> progress_record_from_value(const json::Value& value);
std::expected<BookmarkRecord, json::Error> bookmark_record_from_value(const json::Value& value);

std::string debug_text(const LibraryRecord& value);
std::string debug_text(const HistoryRecord& value);
std::string debug_text(const ProgressRecord& value);
std::string debug_text(const BookmarkRecord& value);
std::string debug_text(const SeriesRecord& value);

}  // namespace velpra::sync

VELPRA_JSON_CODEC(velpra::sync::LibraryRecord);
VELPRA_JSON_CODEC(velpra::sync::HistoryRecord);
VELPRA_JSON_CODEC(velpra::sync::ProgressRecord);
VELPRA_JSON_CODEC(velpra::sync::BookmarkRecord);
VELPRA_JSON_CODEC(velpra::sync::SeriesRecord);
