#include "src/records/manga.h"

#include "src/records/debug_text.h"

namespace velpra::records {

const url::Url& blank_url() {
  static const url::Url blank = *url::parse("about:blank");
  return blank;
}

SeriesRef series_ref(const Manga& manga) { return {manga.attribution.source, manga.id}; }

std::string debug_text(const Attribution& a) {
  std::string out;
  DebugStruct(out, "Attribution")
      .field("source", a.source)
      .field("source_name", a.source_name)
      .field("original_url", a.original_url)
      .finish();
  return out;
}

std::string debug_text(const Manga& m) {
  std::string out;
  DebugStruct(out, "Manga")
      .field("id", m.id)
      .field("title", m.title)
      .field("description", m.description)
      .field("authors", m.authors)
      .field("artists", m.artists)
      .field("cover", m.cover)
      .field("format", m.format)
      .field("attribution", m.attribution)
      .finish();
  return out;
}

}  // namespace velpra::records
