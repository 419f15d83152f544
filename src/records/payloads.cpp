/*
 * Renders the cached payloads as diagnostic text of the form Name { field: value }. The struct
 * overloads hand a local string to a temporary DebugStruct, which appends the type name and then
 * the fields in the order of the field calls, until finish ends the text. PageImage instead names
 * the variant alternative it holds. The payload is only read, so a copy shared through the cache
 * stays unchanged.
 */
#include "src/records/payloads.h"

#include "src/records/debug_text.h"

namespace velpra::records {

std::string debug_text(const Series& v) {
  std::string out;
  DebugStruct(out, "Series")
      .field("manifest", v.manifest)
      .field("offline_reason", v.offline_reason)
      .finish();
  return out;
}

// Which alternative is held matters as much as its value, so the text is built by hand as a name
// around one value, without field names: the path /d/1.png gives Local("/d/1.png").
std::string debug_text(const PageImage& v) {
  std::string out;
  if (const auto* local = std::get_if<PageImage::Local>(&v.value)) {
    out = "Local(";
    append_debug(out, local->path);
  } else {
    out = "Remote(";
    // The variant has two alternatives, so once get_if has found no Local, this get finds a
    // Remote.
    append_debug(out, std::get<PageImage::Remote>(v.value).url);
  }
  out += ')';
  return out;
}

std::string debug_text(const ReaderPage& v) {
  std::string out;
  DebugStruct(out, "ReaderPage")
      .field("image", v.image)
      .field("description", v.description)
      .finish();
  return out;
}

std::string debug_text(const ChapterPages& v) {
  std::string out;
  DebugStruct(out, "ChapterPages")
      .field("pages", v.pages)
      .field("downloaded", v.downloaded)
      .finish();
  return out;
}

std::string debug_text(const SearchPage& v) {
  std::string out;
  DebugStruct(out, "SearchPage")
      .field("items", v.items)
      .field("next_cursor", v.next_cursor)
      .finish();
  return out;
}

std::string debug_text(const SearchPages& v) {
  std::string out;
  // SearchPages is an alias, so the text carries the template's name and not the alias.
  DebugStruct(out, "InfiniteData")
      .field("pages", v.pages)
      .field("page_params", v.page_params)
      .finish();
  return out;
}

// The interval and both times go out as plain integers, so a ten-day interval reads 864000.
std::string debug_text(const Rhythm& v) {
  std::string out;
  DebugStruct(out, "Rhythm")
      .field("cadence", v.cadence)
      .field("interval", v.interval)
      .field("last_release", v.last_release)
      .field("next_expected", v.next_expected)
      .field("stalled", v.stalled)
      .finish();
  return out;
}

std::string debug_text(const SeriesRhythm& v) {
  std::string out;
  DebugStruct(out, "SeriesRhythm").field("manga", v.manga).field("rhythm", v.rhythm).finish();
  return out;
}

std::string debug_text(const Rhythms& v) {
  std::string out;
  DebugStruct(out, "Rhythms").field("series", v.series).field("stalled", v.stalled).finish();
  return out;
}

std::string debug_text(const Shelves& v) {
  std::string out;
  DebugStruct(out, "Shelves").field("shelves", v.shelves).field("members", v.members).finish();
  return out;
}

std::string debug_text(const Stats& v) {
  std::string out;
  DebugStruct(out, "Stats").field("overview", v.overview).field("top", v.top).finish();
  return out;
}

std::string debug_text(const Duplicates& v) {
  std::string out;
  DebugStruct(out, "Duplicates")
      .field("groups", v.groups)
      .field("entries", v.entries)
      .field("facts", v.facts)
      .field("grouped", v.grouped)
      .finish();
  return out;
}

}  // namespace velpra::records
