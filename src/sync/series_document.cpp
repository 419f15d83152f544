/*
 * Turns series records into JSON text and back. Each record has a constexpr table that ties its
 * keys to its members. The four nested records are read and written from their tables, while the
 * series body is read from its table but written key by key through the field writers. The parse
 * functions lead into the codec of SeriesRecord, and nested objects reach the named readers
 * through the codecs at the end. Nothing here keeps state between calls.
 */
#include "src/sync/series_document.h"

#include "base/json/codec.h"
#include "src/records/debug_text.h"
#include "src/sync/document_envelope.h"

namespace velpra::sync {
namespace {

using json::Absence;

// Absence::Default lets a short object read: {"status":"reading"} gives favorite and pinned false
// and added_at 0. The codec writes from this table too, so a renamed key changes the written text,
// and values stored under the former key would be dropped as unknown on reading.
constexpr json::Field kLibraryFields[] = {
    json::field<&LibraryRecord::status>("status", Absence::Default),
    json::field<&LibraryRecord::favorite>("favorite", Absence::Default),
    json::field<&LibraryRecord::pinned>("pinned", Absence::Default),
    json::field<&LibraryRecord::added_at>("added_at", Absence::Default),
};
constexpr json::Record<LibraryRecord> kLibrary{.name = "LibraryRecord", .fields = kLibraryFields};

// "pinned" is this record's own flag; the library record has a separate one under the same key in
// its own object.
constexpr json::Field kHistoryFields[] = {
    json::field<&HistoryRecord::chapter>("chapter", Absence::Default),
    json::field<&HistoryRecord::label>("label", Absence::Default),
    json::field<&HistoryRecord::pinned>("pinned", Absence::Default),
    json::field<&HistoryRecord::updated_at>("updated_at", Absence::Default),
};
constexpr json::Record<HistoryRecord> kHistory{.name = "HistoryRecord", .fields = kHistoryFields};

// An absent "page" reads as 0, which is also the first page, so the record cannot tell the two
// apart.
constexpr json::Field kProgressFields[] = {
    json::field<&ProgressRecord::chapter>("chapter", Absence::Default),
    json::field<&ProgressRecord::page>("page", Absence::Default),
    json::field<&ProgressRecord::pages>("pages", Absence::Default),
    json::field<&ProgressRecord::updated_at>("updated_at", Absence::Default),
    json::field<&ProgressRecord::device>("device", Absence::Default),
};
constexpr json::Record<ProgressRecord> kProgress{.name = "ProgressRecord",
                                                 .fields = kProgressFields};

// The object {} reads as well, as page 0 with created_at 0 and no chapter id, so a caller that
// needs a chapter has to check for it.
constexpr json::Field kBookmarkFields[] = {
    json::field<&BookmarkRecord::chapter>("chapter", Absence::Default),
    json::field<&BookmarkRecord::page>("page", Absence::Default),
    json::field<&BookmarkRecord::created_at>("created_at", Absence::Default),
};
constexpr json::Record<BookmarkRecord> kBookmark{.name = "BookmarkRecord",
                                                 .fields = kBookmarkFields};

// In this file the table serves reading; the codec's write lists the keys by hand. A new key
// belongs in both places: in the table alone it would be read but not written, in the writer alone
// it would be written and then dropped on reading.
constexpr json::Field kSeriesFields[] = {
    json::field<&SeriesRecord::source>("source", Absence::Default),
    json::field<&SeriesRecord::manga>("manga", Absence::Default),
    json::field<&SeriesRecord::series>("series", Absence::Default),
    json::field<&SeriesRecord::library>("library", Absence::Default),
    json::field<&SeriesRecord::history>("history", Absence::Default),
    json::field<&SeriesRecord::progress>("progress", Absence::Default),
    json::field<&SeriesRecord::read>("read", Absence::Default),
    json::field<&SeriesRecord::bookmarks>("bookmarks", Absence::Default),
    json::field<&SeriesRecord::shelves>("shelves", Absence::Default),
};
constexpr json::Record<SeriesRecord> kSeries{.name = "SeriesRecord", .fields = kSeriesFields};

}  // namespace

namespace {

// The key goes out before the value is looked at, so an empty optional still gives its key, as in
// "library":null. Skipping the key instead would break the rule that a document carries all its
// keys.
template <class T>
void write_optional_field(json::Writer& out, std::string_view key, const std::optional<T>& value) {
  out.key(key);
  json::Codec<std::optional<T>>::write(out, value);
}

}  // namespace

void write_series_field(json::Writer& out, const std::optional<records::Manga>& series) {
  write_optional_field(out, "series", series);
}

void write_library_record(json::Writer& out, const std::optional<LibraryRecord>& library) {
  write_optional_field(out, "library", library);
}

void write_history_record(json::Writer& out, const std::optional<HistoryRecord>& history) {
  write_optional_field(out, "history", history);
}

void write_progress_record(json::Writer& out, const std::optional<ProgressRecord>& progress) {
  write_optional_field(out, "progress", progress);
}

// A std::map runs through its entries by ascending chapter id, so the text does not depend on the
// order in which chapters were marked.
void write_read_chapters(json::Writer& out, const std::map<std::string, std::int64_t>& read) {
  out.key("read");
  json::Codec<std::map<std::string, std::int64_t>>::write(out, read);
}

// Unlike the read marks and shelves, bookmarks are a vector: nothing here sorts them or removes
// repeats, so equal sets in another order are different records.
void write_bookmark_records(json::Writer& out, const std::vector<BookmarkRecord>& bookmarks) {
  out.key("bookmarks");
  json::Codec<std::vector<BookmarkRecord>>::write(out, bookmarks);
}

// The set is ordered by name, so the user's shelf order is not kept here; the shelf-list document
// carries that.
void write_shelves_field(json::Writer& out, const std::set<std::string>& shelves) {
  out.key("shelves");
  json::Codec<std::set<std::string>>::write(out, shelves);
}

// These readers must go to the tables directly. The codecs at the end call them, so going through
// json::read or the codec from here would recurse without end.
bool parse_library_record(json::Reader& in, LibraryRecord& out) { return kLibrary.read(in, out); }
bool parse_history_record(json::Reader& in, HistoryRecord& out) { return kHistory.read(in, out); }
bool parse_progress_record(json::Reader& in, ProgressRecord& out) {
  return kProgress.read(in, out);
}
bool parse_bookmark_record(json::Reader& in, BookmarkRecord& out) {
  return kBookmark.read(in, out);
}

// Starts from a value already parsed. json::read uses the record's codec, which comes back to
// parse_library_record, so a value and a text are held to the same table.
std::expected<LibraryRecord, json::Error> library_record_from_value(const json::Value& value) {
  return json::read<LibraryRecord>(value);
}
std::expected<HistoryRecord, json::Error> history_record_from_value(const json::Value& value) {
  return json::read<HistoryRecord>(value);
}
std::expected<ProgressRecord, json::Error> progress_record_from_value(const json::Value& value) {
  return json::read<ProgressRecord>(value);
}
std::expected<BookmarkRecord, json::Error> bookmark_record_from_value(const json::Value& value) {
  return json::read<BookmarkRecord>(value);
}

// The envelope adds "v" in front of the body's keys, so the record itself has no version member to
// fill in.
std::string write_series_document(const SeriesRecord& record) {
  return detail::write_document(record);
}

std::string write_series_record(const SeriesRecord& record) { return json::write(record); }

// A version other than 1 is no failure: {"v":2} gives a result whose version is 2. The caller has
// to ask applies() before using the body.
std::expected<Versioned<SeriesRecord>, json::Error> parse_series_document(std::string_view text) {
  return detail::read_document<SeriesRecord>(text);
}

// Returns the bare body, so nothing is left to tell which format version the text had; use it for
// local copies, not for fetched documents.
std::expected<SeriesRecord, json::Error> parse_series_record(std::string_view text) {
  return json::read<SeriesRecord>(text);
}

// DebugStruct is given out to write into, so finish() has to run before out is returned. The names
// are typed by hand: a new member needs a line here, and the compiler does not notice when it is
// missing.
std::string debug_text(const LibraryRecord& v) {
  std::string out;
  records::DebugStruct(out, "LibraryRecord")
      .field("status", v.status)
      .field("favorite", v.favorite)
      .field("pinned", v.pinned)
      .field("added_at", v.added_at)
      .finish();
  return out;
}

std::string debug_text(const HistoryRecord& v) {
  std::string out;
  records::DebugStruct(out, "HistoryRecord")
      .field("chapter", v.chapter)
      .field("label", v.label)
      .field("pinned", v.pinned)
      .field("updated_at", v.updated_at)
      .finish();
  return out;
}

std::string debug_text(const ProgressRecord& v) {
  std::string out;
  records::DebugStruct(out, "ProgressRecord")
      .field("chapter", v.chapter)
      .field("page", v.page)
      .field("pages", v.pages)
      .field("updated_at", v.updated_at)
      .field("device", v.device)
      .finish();
  return out;
}

std::string debug_text(const BookmarkRecord& v) {
  std::string out;
  records::DebugStruct(out, "BookmarkRecord")
      .field("chapter", v.chapter)
      .field("page", v.page)
      .field("created_at", v.created_at)
      .finish();
  return out;
}

// No member is skipped when empty, so a record without history still shows the field.
std::string debug_text(const SeriesRecord& v) {
  std::string out;
  records::DebugStruct(out, "SeriesRecord")
      .field("source", v.source)
      .field("manga", v.manga)
      .field("series", v.series)
      .field("library", v.library)
      .field("history", v.history)
      .field("progress", v.progress)
      .field("read", v.read)
      .field("bookmarks", v.bookmarks)
      .field("shelves", v.shelves)
      .finish();
  return out;
}

}  // namespace velpra::sync

// The nested records are read through their named readers, and the body is written through
// the field writers.
#define VELPRA_SYNC_RECORD_CODEC(Type, descriptor, reader)                          \
  static_assert(::velpra::json::detail::belongs(descriptor));                        \
  bool velpra::json::Codec<Type>::read(Reader& in, Type& out) { return reader(in, out); } \
  void velpra::json::Codec<Type>::write(Writer& out, const Type& value) {           \
    (descriptor).write(out, value);                                                  \
  }
// These definitions stand at global scope because members of velpra::json::Codec cannot be defined
// inside velpra::sync, which does not enclose that namespace. SeriesRecord is not in this list
// because its write does not go through its table.
VELPRA_SYNC_RECORD_CODEC(velpra::sync::LibraryRecord, velpra::sync::kLibrary,
                         velpra::sync::parse_library_record)
VELPRA_SYNC_RECORD_CODEC(velpra::sync::HistoryRecord, velpra::sync::kHistory,
                         velpra::sync::parse_history_record)
VELPRA_SYNC_RECORD_CODEC(velpra::sync::ProgressRecord, velpra::sync::kProgress,
                         velpra::sync::parse_progress_record)
VELPRA_SYNC_RECORD_CODEC(velpra::sync::BookmarkRecord, velpra::sync::kBookmark,
                         velpra::sync::parse_bookmark_record)
#undef VELPRA_SYNC_RECORD_CODEC

static_assert(velpra::json::detail::belongs(velpra::sync::kSeries));
// Reading follows the table, so the keys may come in an order other than the one written below.
bool velpra::json::Codec<velpra::sync::SeriesRecord>::read(Reader& in, sync::SeriesRecord& out) {
  return sync::kSeries.read(in, out);
}
// Writes the body for the local copy. The order of the calls is the order of the keys in the text,
// and stays in step with SeriesRecord's members.
void velpra::json::Codec<velpra::sync::SeriesRecord>::write(Writer& out,
                                                            const sync::SeriesRecord& value) {
  out.begin_object();
  out.key("source");
  out.string(value.source);
  out.key("manga");
  out.string(value.manga);
  // From here on each call writes a key together with its value, so none may be made conditional:
  // a record with only source and manga set still gets "series":null, "library":null and the rest.
  sync::write_series_field(out, value.series);
  sync::write_library_record(out, value.library);
  sync::write_history_record(out, value.history);
  sync::write_progress_record(out, value.progress);
  sync::write_read_chapters(out, value.read);
  sync::write_bookmark_records(out, value.bookmarks);
  sync::write_shelves_field(out, value.shelves);
  // Closes the object only after the last key; a field writer called later would write outside it.
  out.end_object();
}
