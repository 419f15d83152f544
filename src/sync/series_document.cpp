#include "src/sync/series_document.h"

#include "base/json/codec.h"
#include "src/records/debug_text.h"
#include "src/sync/document_envelope.h"

namespace velpra::sync {
namespace {

using json::Absence;

constexpr json::Field kLibraryFields[] = {
    json::field<&LibraryRecord::status>("status", Absence::Default),
    json::field<&LibraryRecord::favorite>("favorite", Absence::Default),
    json::field<&LibraryRecord::pinned>("pinned", Absence::Default),
    json::field<&LibraryRecord::added_at>("added_at", Absence::Default),
};
constexpr json::Record<LibraryRecord> kLibrary{.name = "LibraryRecord", .fields = kLibraryFields};

constexpr json::Field kHistoryFields[] = {
    json::field<&HistoryRecord::chapter>("chapter", Absence::Default),
    json::field<&HistoryRecord::label>("label", Absence::Default),
    json::field<&HistoryRecord::pinned>("pinned", Absence::Default),
    json::field<&HistoryRecord::updated_at>("updated_at", Absence::Default),
};
constexpr json::Record<HistoryRecord> kHistory{.name = "HistoryRecord", .fields = kHistoryFields};

constexpr json::Field kProgressFields[] = {
    json::field<&ProgressRecord::chapter>("chapter", Absence::Default),
    json::field<&ProgressRecord::page>("page", Absence::Default),
    json::field<&ProgressRecord::pages>("pages", Absence::Default),
    json::field<&ProgressRecord::updated_at>("updated_at", Absence::Default),
    json::field<&ProgressRecord::device>("device", Absence::Default),
};
constexpr json::Record<ProgressRecord> kProgress{.name = "ProgressRecord",
                                                 .fields = kProgressFields};

constexpr json::Field kBookmarkFields[] = {
    json::field<&BookmarkRecord::chapter>("chapter", Absence::Default),
    json::field<&BookmarkRecord::page>("page", Absence::Default),
    json::field<&BookmarkRecord::created_at>("created_at", Absence::Default),
};
constexpr json::Record<BookmarkRecord> kBookmark{.name = "BookmarkRecord",
                                                 .fields = kBookmarkFields};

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

std::string write_series_document(const SeriesRecord& record) {
  return detail::write_document(record);
}

std::string write_series_record(const SeriesRecord& record) { return json::write(record); }

std::expected<Versioned<SeriesRecord>, json::Error> parse_series_document(std::string_view text) {
  return detail::read_document<SeriesRecord>(text);
}

std::expected<SeriesRecord, json::Error> parse_series_record(std::string_view text) {
  return json::read<SeriesRecord>(text);
}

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

VELPRA_JSON_DEFINE_CODEC(velpra::sync::LibraryRecord, velpra::sync::kLibrary)
VELPRA_JSON_DEFINE_CODEC(velpra::sync::HistoryRecord, velpra::sync::kHistory)
VELPRA_JSON_DEFINE_CODEC(velpra::sync::ProgressRecord, velpra::sync::kProgress)
VELPRA_JSON_DEFINE_CODEC(velpra::sync::BookmarkRecord, velpra::sync::kBookmark)
VELPRA_JSON_DEFINE_CODEC(velpra::sync::SeriesRecord, velpra::sync::kSeries)
